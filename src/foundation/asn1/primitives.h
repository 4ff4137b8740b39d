// The primitive types of the codec and their Codec specialisations.
// Values keep what was encoded where DER leaves a choice to real encoders
// or where real encoders break DER (the octet of a BOOLEAN, the octets of
// an INTEGER, the unused bits of a BIT STRING, a string's bytes), so that
// a value decoded from DER is written back byte for byte. Their bytes are
// Octets: views into the decoded input, or a block of their own when built.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/asn1/codec.h"
#include "foundation/asn1/octets.h"
#include "foundation/asn1/oid.h"
#include "foundation/asn1/secret.h"
#include "foundation/text/asn1_time.h"

namespace asn1 {

// ---- BOOLEAN

struct Boolean {
  uint8_t octet = 0;  // as encoded; every nonzero octet is TRUE

  Boolean() = default;
  Boolean(bool v) : octet(v ? 0xFF : 0) {}  // NOLINT: a bool is a BOOLEAN
  bool value() const { return octet != 0; }
  friend bool operator==(Boolean a, Boolean b) { return a.value() == b.value(); }
};

template <>
struct Codec<Boolean> {
  static constexpr Tag kTag = kTagBoolean;
  static constexpr const char* kName = "BOOLEAN";
  static bool matches(Tag t) { return same_tag(t, kTag); }
  static bool decode(const Element& e, Boolean& v, DecodeState& st);
  static void encode(Writer& w, const Boolean& v, Tag tag);
  static void print(Printer& p, const Boolean& v) { p.text(v.value() ? "TRUE" : "FALSE"); }
};

// ---- INTEGER and ENUMERATED

template <Tag kOwnTag>
struct BasicInteger {
  Octets bytes;  // two's complement, big-endian, as encoded

  static BasicInteger from_int64(int64_t v);
  // From a big-endian magnitude: a zero octet is put in front when the top
  // bit is set, leading zero octets are dropped.
  static BasicInteger from_unsigned(std::span<const uint8_t> magnitude);
  // The value when it fits.
  std::optional<int64_t> to_int64() const;
  bool negative() const { return !bytes.empty() && (bytes[0] & 0x80) != 0; }
  bool operator==(const BasicInteger&) const = default;
};
using Integer = BasicInteger<kTagInteger>;
using Enumerated = BasicInteger<kTagEnumerated>;

// Shared by INTEGER and ENUMERATED.
bool decode_integer_content(const Element& e, Octets& bytes, DecodeState& st);
void encode_integer_content(Writer& w, std::span<const uint8_t> bytes, Tag tag);
void print_integer(Printer& p, std::span<const uint8_t> bytes);
Octets integer_bytes_from_int64(int64_t v);
Octets integer_bytes_from_unsigned(std::span<const uint8_t> magnitude);
std::optional<int64_t> integer_bytes_to_int64(std::span<const uint8_t> bytes);

template <Tag kOwnTag>
BasicInteger<kOwnTag> BasicInteger<kOwnTag>::from_int64(int64_t v) {
  return {integer_bytes_from_int64(v)};
}
template <Tag kOwnTag>
BasicInteger<kOwnTag> BasicInteger<kOwnTag>::from_unsigned(std::span<const uint8_t> magnitude) {
  return {integer_bytes_from_unsigned(magnitude)};
}
template <Tag kOwnTag>
std::optional<int64_t> BasicInteger<kOwnTag>::to_int64() const {
  return integer_bytes_to_int64(bytes);
}

template <Tag kOwnTag>
struct Codec<BasicInteger<kOwnTag>> {
  static constexpr Tag kTag = kOwnTag;
  static constexpr const char* kName = kOwnTag == kTagInteger ? "INTEGER" : "ENUMERATED";
  static bool matches(Tag t) { return same_tag(t, kTag); }
  static bool decode(const Element& e, BasicInteger<kOwnTag>& v, DecodeState& st) {
    return decode_integer_content(e, v.bytes, st);
  }
  static void encode(Writer& w, const BasicInteger<kOwnTag>& v, Tag tag) {
    encode_integer_content(w, v.bytes, tag);
  }
  static void print(Printer& p, const BasicInteger<kOwnTag>& v) { print_integer(p, v.bytes); }
};

// ---- NULL

struct Null {
  bool operator==(const Null&) const = default;
};

template <>
struct Codec<Null> {
  static constexpr Tag kTag = kTagNull;
  static constexpr const char* kName = "NULL";
  static bool matches(Tag t) { return same_tag(t, kTag); }
  static bool decode(const Element& e, Null& v, DecodeState& st);
  static void encode(Writer& w, const Null&, Tag tag) { w.primitive(tag, {}); }
  static void print(Printer& p, const Null&) { p.text("NULL"); }
};

// ---- BIT STRING

struct BitString {
  Octets bytes;
  uint8_t unusedBits = 0;  // in the last octet, 0 to 7

  std::size_t bit_count() const { return bytes.size() * 8 - unusedBits; }
  // Named bit i (bit 0 is the top bit of the first octet); false beyond the end.
  bool bit(std::size_t i) const {
    return i < bit_count() && (bytes[i / 8] & (0x80 >> (i % 8))) != 0;
  }
  bool operator==(const BitString&) const = default;
};

template <>
struct Codec<BitString> {
  static constexpr Tag kTag = kTagBitString;
  static constexpr const char* kName = "BIT STRING";
  static bool matches(Tag t) { return same_tag(t, kTag); }
  static bool decode(const Element& e, BitString& v, DecodeState& st) {
    return read_bit_string_content(e, st, v.unusedBits, v.bytes);
  }
  static void encode(Writer& w, const BitString& v, Tag tag);
  static void print(Printer& p, const BitString& v);
};

// ---- OCTET STRING: Octets, or any byte vector, so that key material can
// live in SecretBytes (copied out of the input, which is then wiped when it
// goes).

using OctetString = Octets;

template <>
struct Codec<Octets> {
  static constexpr Tag kTag = kTagOctetString;
  static constexpr const char* kName = "OCTET STRING";
  static bool matches(Tag t) { return same_tag(t, kTag); }
  static bool decode(const Element& e, Octets& v, DecodeState& st) {
    return read_octets_content(e, kTagOctetString, st, v);
  }
  static void encode(Writer& w, const Octets& v, Tag tag) { w.primitive(tag, v); }
  static void print(Printer& p, const Octets& v) { p.hex(v); }
};

template <class Alloc>
struct Codec<std::vector<uint8_t, Alloc>> {
  static constexpr Tag kTag = kTagOctetString;
  static constexpr const char* kName = "OCTET STRING";
  static bool matches(Tag t) { return same_tag(t, kTag); }
  static bool decode(const Element& e, std::vector<uint8_t, Alloc>& v, DecodeState& st) {
    if constexpr (std::is_same_v<Alloc, WipingAllocator<uint8_t>>) st.mark_secret();
    return read_string_content(e, kTagOctetString, st, v);
  }
  static void encode(Writer& w, const std::vector<uint8_t, Alloc>& v, Tag tag) {
    w.primitive(tag, v);
  }
  static void print(Printer& p, const std::vector<uint8_t, Alloc>& v) {
    if constexpr (std::is_same_v<Alloc, WipingAllocator<uint8_t>>) {
      p.text("-- " + std::to_string(v.size()) +
             " secret octets, not shown --");  // traces end up in files
    } else {
      p.hex(v);
    }
  }
};

// ---- OBJECT IDENTIFIER

template <>
struct Codec<Oid> {
  static constexpr Tag kTag = kTagOid;
  static constexpr const char* kName = "OBJECT IDENTIFIER";
  static bool matches(Tag t) { return same_tag(t, kTag); }
  static bool decode(const Element& e, Oid& v, DecodeState& st);
  static void encode(Writer& w, const Oid& v, Tag tag);
  static void print(Printer& p, const Oid& v);
};

// ---- Character strings: the content octets as encoded (UTF-16BE for a
// BMPString, UCS-4 for a UniversalString); no conversion, no check of the
// character set, since real certificates break them.

// The octets of a text as it is held (strings and times keep their content
// octets in a std::string).
inline ByteView text_bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

template <Tag kOwnTag>
struct CharString {
  std::string value;
  bool operator==(const CharString&) const = default;
};
using Utf8String = CharString<kTagUtf8String>;
using NumericString = CharString<kTagNumericString>;
using PrintableString = CharString<kTagPrintableString>;
using TeletexString = CharString<kTagTeletexString>;
using VideotexString = CharString<kTagVideotexString>;
using IA5String = CharString<kTagIa5String>;
using GraphicString = CharString<kTagGraphicString>;
using VisibleString = CharString<kTagVisibleString>;
using GeneralString = CharString<kTagGeneralString>;
using UniversalString = CharString<kTagUniversalString>;
using BMPString = CharString<kTagBmpString>;

constexpr const char* char_string_name(Tag tag) {
  switch (tag) {
    case kTagUtf8String:
      return "UTF8String";
    case kTagNumericString:
      return "NumericString";
    case kTagPrintableString:
      return "PrintableString";
    case kTagTeletexString:
      return "TeletexString";
    case kTagVideotexString:
      return "VideotexString";
    case kTagIa5String:
      return "IA5String";
    case kTagGraphicString:
      return "GraphicString";
    case kTagVisibleString:
      return "VisibleString";
    case kTagGeneralString:
      return "GeneralString";
    case kTagUniversalString:
      return "UniversalString";
    case kTagBmpString:
      return "BMPString";
    default:
      return "a character string";
  }
}
void print_char_string(Printer& p, std::string_view value, Tag tag);

template <Tag kOwnTag>
struct Codec<CharString<kOwnTag>> {
  static constexpr Tag kTag = kOwnTag;
  static constexpr const char* kName = char_string_name(kOwnTag);
  static bool matches(Tag t) { return same_tag(t, kTag); }
  static bool decode(const Element& e, CharString<kOwnTag>& v, DecodeState& st) {
    return read_string_content(e, kOwnTag, st, v.value);
  }
  static void encode(Writer& w, const CharString<kOwnTag>& v, Tag tag) {
    w.primitive(tag, text_bytes(v.value));
  }
  static void print(Printer& p, const CharString<kOwnTag>& v) {
    print_char_string(p, v.value, kOwnTag);
  }
};

// ---- UTCTime and GeneralizedTime: the text as encoded, checked on decoding.

// The fields of a time text, in the toolkit's time record. Both accept the
// BER forms (seconds may be left out; "Z", a difference from UTC, or for
// GeneralizedTime local time and a fraction of a second).
bool parse_utc_time(std::string_view text, T_ASN1_TIME& out);
bool parse_generalized_time(std::string_view text, T_ASN1_TIME& out);

// The text as encoded ("YYMMDDHHMMSSZ", "YYYYMMDDHHMMSSZ").
template <Tag kOwnTag>
struct BasicTime {
  TextOctets text;

  // The fields as written; null when the text is malformed.
  std::optional<T_ASN1_TIME> fields() const;
  // The text of a UTC time: a UTCTime takes the year modulo 100, a
  // GeneralizedTime ".fff" when there are milliseconds.
  static BasicTime from_fields(const T_ASN1_TIME& f);
  bool operator==(const BasicTime&) const = default;
};
using UTCTime = BasicTime<kTagUtcTime>;
using GeneralizedTime = BasicTime<kTagGeneralizedTime>;
extern template struct BasicTime<kTagUtcTime>;
extern template struct BasicTime<kTagGeneralizedTime>;

bool decode_time_text(const Element& e, Tag tag, TextOctets& text, DecodeState& st);

template <Tag kOwnTag>
struct Codec<BasicTime<kOwnTag>> {
  static constexpr Tag kTag = kOwnTag;
  static constexpr const char* kName = kOwnTag == kTagUtcTime ? "UTCTime" : "GeneralizedTime";
  static bool matches(Tag t) { return same_tag(t, kTag); }
  static bool decode(const Element& e, BasicTime<kOwnTag>& v, DecodeState& st) {
    return decode_time_text(e, kTag, v.text, st);
  }
  static void encode(Writer& w, const BasicTime<kOwnTag>& v, Tag tag) {
    w.primitive(tag, text_bytes(v.text));
  }
  static void print(Printer& p, const BasicTime<kOwnTag>& v) {
    print_char_string(p, v.text.view(), kTag);
  }
};

// ---- Open types (ANY, ANY DEFINED BY): one whole element, kept as it came
// and written back as it is; decoded later by whoever knows its type.

struct Any {
  Octets encoding;  // identifier, length and content octets

  static Any of_null() { return Any{Octets{0x05, 0x00}}; }
  bool operator==(const Any&) const = default;
};

template <>
struct Codec<Any> {
  static constexpr Tag kTag = kNoTag;
  static constexpr const char* kName = "any value";
  static bool matches(Tag) { return true; }
  static bool decode(const Element& e, Any& v, DecodeState& st) {
    v.encoding = st.view(e.whole);
    return true;
  }
  static void encode(Writer& w, const Any& v, Tag);
  static void print(Printer& p, const Any& v) { p.hex(v.encoding); }
};

}  // namespace asn1
