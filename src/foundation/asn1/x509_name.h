// Names, attributes and algorithm identifiers of X.509 (RFC 5280), and the
// directory string types of the attribute values.
#pragma once

#include <variant>

#include "foundation/asn1/schema.h"

namespace asn1 {

struct AlgorithmIdentifier {
  Oid algorithm;
  std::optional<Any> parameters;

  bool operator==(const AlgorithmIdentifier&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<AlgorithmIdentifier>("AlgorithmIdentifier",
                                         field("algorithm", &AlgorithmIdentifier::algorithm),
                                         field("parameters", &AlgorithmIdentifier::parameters));
  }
};

// The value stays encoded: its type depends on the attribute, and the DN
// conversion decodes it under the matching directory string type.
struct AttributeTypeAndValue {
  Oid type;
  Any value;

  bool operator==(const AttributeTypeAndValue&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<AttributeTypeAndValue>("AttributeTypeAndValue",
                                           field("type", &AttributeTypeAndValue::type),
                                           field("value", &AttributeTypeAndValue::value));
  }
};

// Kept in the order encoded (real CAs do not always sort it); sorted when
// written under the DER rules.
using RelativeDistinguishedName = SetOf<AttributeTypeAndValue>;
using RDNSequence = SequenceOf<RelativeDistinguishedName>;

// Name ::= CHOICE { rdnSequence RDNSequence }
struct Name {
  RDNSequence rdnSequence;

  bool operator==(const Name&) const = default;
  static constexpr auto asn1_schema() { return single("Name", "rdnSequence", &Name::rdnSequence); }
};

struct Attribute {
  Oid type;
  SetOf<Any> values;

  bool operator==(const Attribute&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<Attribute>("Attribute", field("type", &Attribute::type),
                               field("values", &Attribute::values));
  }
};

// X520name and its kin (common name, locality, state, organization,
// organizational unit, title, and the -WITH-SYNTAX attributes).
struct DirectoryString {
  enum : std::size_t {
    kTeletexString,
    kPrintableString,
    kUniversalString,
    kUtf8String,
    kBmpString
  };
  std::variant<TeletexString, PrintableString, UniversalString, Utf8String, BMPString> value;

  bool operator==(const DirectoryString&) const = default;
  static constexpr auto asn1_schema() {
    return choice("DirectoryString", &DirectoryString::value, alt("teletexString"),
                  alt("printableString"), alt("universalString"), alt("utf8String"),
                  alt("bmpString"));
  }
};

using X520countryName = PrintableString;
using X520dnQualifier = PrintableString;
using X520SerialNumber = PrintableString;
using DomainComponent = IA5String;
using Pkcs9email = IA5String;

struct Time {
  enum : std::size_t { kUtcTime, kGeneralTime };
  std::variant<UTCTime, GeneralizedTime> value;

  // The time as written, whichever alternative holds it (UTCTime: two-digit year).
  std::optional<T_ASN1_TIME> fields() const {
    return value.index() == kUtcTime ? std::get<kUtcTime>(value).fields()
                                     : std::get<kGeneralTime>(value).fields();
  }
  bool operator==(const Time&) const = default;
  static constexpr auto asn1_schema() {
    return choice("Time", &Time::value, alt("utcTime"), alt("generalTime"));
  }
};

}  // namespace asn1
