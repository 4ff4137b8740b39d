/*
 * Holds the table of distinguished-name attributes and turns one encoded attribute value into
 * display text. A caller finds the table row by OID or by Attr and passes it to format_dn_value,
 * where the row's kind selects the path. Country and fixed kinds are decoded as a single string
 * type, while the others are decoded as a DirectoryString whose alternative selects the
 * conversion. The outcome has two parts: a code, and an optional text that stays empty, with
 * success, when the attribute does not offer the alternative found.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/registry.h"
#include "foundation/text/cp949.h"
#include "foundation/text/strings.h"
#include "foundation/x509/dn_internal.h"
#include "foundation/x509/dn_text.h"

namespace tk::x509 {

namespace {

using asn1::oid_literal;
using K = ValueKind;

// In the order the formatter looks an attribute up.
constexpr std::array<DnAttribute, 17> kAttributes = {{
    {Attr::kCountry, oid_literal("2.5.4.6"), "c", "c", K::kCountry, "countryName"},
    {Attr::kStreet, oid_literal("2.5.4.9"), "st", "s", K::kStreet, "StreetAddress_WITH_SYNTAX"},
    {Attr::kOrganization, oid_literal("2.5.4.10"), "o", "o", K::kOrganization,
     "X520OrganizationName"},
    {Attr::kOrgUnit, oid_literal("2.5.4.11"), "ou", "ou", K::kOrganization,
     "X520OrganizationalUnitName"},
    {Attr::kCommonName, oid_literal("2.5.4.3"), "cn", "cn", K::kCommonName, "X520CommonName"},
    {Attr::kEmail, oid_literal("1.2.840.113549.1.9.1"), "e", "e", K::kFixed, "Pkcs9email"},
    {Attr::kSurname, oid_literal("2.5.4.4"), "sn", "sn", K::kPlainDirectory, "Surname_WITH_SYNTAX"},
    {Attr::kSerialNumber, oid_literal("2.5.4.5"), "serialNumber", "serialNumber", K::kFixed,
     "serialNumber"},
    {Attr::kLocality, oid_literal("2.5.4.7"), "l", "l", K::kPlainDirectory, "X520LocalityName"},
    {Attr::kState, oid_literal("2.5.4.8"), "s", "s", K::kPlainDirectory, "X520StateOrProvinceName"},
    {Attr::kTitle, oid_literal("2.5.4.12"), "title", "title", K::kPlainDirectory, "X520Title"},
    {Attr::kBusinessCategory, oid_literal("2.5.4.15"), "businessCategory", "businessCategory",
     K::kPlainDirectory, "BusinessCategory_WITH_SYNTAX"},
    {Attr::kGivenName, oid_literal("2.5.4.42"), "givenName", "givenName", K::kPlainDirectory,
     "GivenName_WITH_SYNTAX"},
    {Attr::kInitials, oid_literal("2.5.4.43"), "initials", "initials", K::kPlainDirectory,
     "Initials_WITH_SYNTAX"},
    {Attr::kGenerationQualifier, oid_literal("2.5.4.44"), "generationQualifier",
     "generationQualifier", K::kPlainDirectory, "GenerationQualifier_WITH_SYNTAX"},
    {Attr::kDnQualifier, oid_literal("2.5.4.46"), "dnQualifier", "dnQualifier", K::kFixed,
     "dnQualifier"},
    {Attr::kDomainComponent, oid_literal("0.9.2342.19200300.100.1.25"), "dc", "dc", K::kFixed,
     "dc"},
}};

using DS = asn1::DirectoryString;

// How the formatter writes a value of one alternative.
enum class Shown { kLeftOut, kAsIs, kTrimmed, kFromUtf8, kFromUtf8Escaped, kFromBmp };

Shown shown_as(const DnAttribute& a, std::size_t alternative) {
  // The gate comes first, so a surname in a TeletexString is left out although the switch below
  // has a case for that alternative.
  if (offered_alternative(a.kind, alternative) == nullptr) return Shown::kLeftOut;
  switch (alternative) {
    case DS::kTeletexString:
      return Shown::kAsIs;
    case DS::kPrintableString:
      // Street values keep their outer blanks; the other kinds that reach this case are trimmed.
      return a.kind == K::kStreet ? Shown::kAsIs : Shown::kTrimmed;
    case DS::kUtf8String:
      // Only the common name is escaped after conversion, and only when it came as a UTF8String.
      return a.kind == K::kCommonName ? Shown::kFromUtf8Escaped : Shown::kFromUtf8;
    // Only the BMPString gets this far, since offered_alternative gives null for alternatives it
    // does not list.
    default:
      return Shown::kFromBmp;
  }
}

int from_utf8(T_CONTEXT* ctx, const std::string& utf8, bool escape, std::string& out) {
  // Any failure of the conversion or of the escaping is reported as a memory error, whatever its
  // own code was.
  if (utf8_to_cp949(ctx, utf8, out) != T_OK) return T_ERR_MEMORY;
  if (!escape) return T_OK;
  char* escaped = nullptr;
  // Escaping works on the converted text, not on the UTF-8 input, so the order of the two steps
  // matters.
  if (TI_EscapeDNValue(ctx, out.c_str(), &escaped) != T_OK) return T_ERR_MEMORY;
  out = take_block(ctx, escaped);
  return T_OK;
}

int shown_text(T_CONTEXT* ctx, Shown how, const std::string& value, std::string& out) {
  // A value ends at a NUL, as texts do, so that it cannot cut the DN short.
  const std::string v = value.substr(0, value.find('\0'));
  switch (how) {
    case Shown::kTrimmed:
      out = v;
      T_TrimSpaces(ctx, out.data());
      // The trim changes the characters in place but not the string's size, so the size is set
      // again from the new terminator. Otherwise old bytes would stay behind the NUL.
      out.resize(std::strlen(out.c_str()));
      return T_OK;
    case Shown::kFromUtf8:
    case Shown::kFromUtf8Escaped:
      return from_utf8(ctx, v, how == Shown::kFromUtf8Escaped, out);
    case Shown::kFromBmp:
      // Takes the uncut value: BMP characters are two bytes each, and "A" is 00 41, so cutting at
      // the first zero byte would leave nothing.
      return bmp_to_cp949(ctx, value, out);
    default:
      out = v;
      return T_OK;
  }
}

bool decode_in(T_ASN1_WORLD* world, int pdu, asn1::ByteView bytes, auto& out) {
  // The registry only supplies a name here. A number it does not know falls back to "value" and
  // decoding is still tried.
  const asn1::PduEntry* entry = asn1::find_pdu(pdu);
  return decode_in_world(world, entry != nullptr ? entry->name : "value", bytes, out);
}

// Gives the PDU number under which an attribute's value is decoded. Each attribute in the table
// has a case; a new one needs a case as well, or it falls through to 0.
int pdu_of(const DnAttribute& a) {
  using namespace asn1::pdu;
  switch (a.attr) {
    case Attr::kCountry:
      return kX520countryName;
    case Attr::kStreet:
      return kStreetAddress;
    case Attr::kOrganization:
      return kX520OrganizationName;
    case Attr::kOrgUnit:
      return kX520OrganizationalUnitName;
    case Attr::kCommonName:
      return kX520CommonName;
    case Attr::kEmail:
      return kPkcs9email;
    case Attr::kSurname:
      return kSurname;
    case Attr::kSerialNumber:
      return kSerialNumber;
    case Attr::kLocality:
      return kX520LocalityName;
    case Attr::kState:
      return kX520StateOrProvinceName;
    case Attr::kTitle:
      return kX520Title;
    case Attr::kBusinessCategory:
      return kBusinessCategory;
    case Attr::kGivenName:
      return kGivenName;
    case Attr::kInitials:
      return kInitials;
    case Attr::kGenerationQualifier:
      return kGenerationQualifier;
    case Attr::kDnQualifier:
      return kX520dnQualifier;
    case Attr::kDomainComponent:
      return kDomainComponent;
  }
  return 0;
}

// The value of a string type, whichever string tag it carries; the
// country may be read from a UTF8String as if it were printable.
int fixed_text(T_CONTEXT* ctx, T_ASN1_WORLD* world, const DnAttribute& a, const asn1::Any& value,
               bool as_printable, std::optional<std::string>& text) {
  asn1::ByteView bytes = value.encoding;
  // Declared outside the branch because bytes may become a view of it and is read by the decoding
  // further down.
  std::vector<uint8_t> substituted;
  // 0x0C is the UTF8String tag and 0x13 the PrintableString tag. Only the tag is swapped, in a
  // copy: 0C 02 4B 52 becomes 13 02 4B 52 and decodes as "KR". Length and content stay as they
  // were.
  if (a.kind == K::kCountry && as_printable && !bytes.empty() && bytes[0] == 0x0C) {
    substituted.assign(bytes.begin(), bytes.end());
    substituted[0] = 0x13;
    bytes = substituted;
  }
  std::string raw;
  bool ok = false;
  // E-mail and domain component are IA5String; the country, serial number and DN qualifier take
  // the PrintableString branch.
  if (a.attr == Attr::kEmail || a.attr == Attr::kDomainComponent) {
    asn1::IA5String s;
    ok = decode_in(world, pdu_of(a), bytes, s);
    raw = std::move(s.value);
  } else {
    asn1::PrintableString s;
    ok = decode_in(world, pdu_of(a), bytes, s);
    raw = std::move(s.value);
  }
  if (!ok) return T_ERR_ASN1_DECODE;
  std::string out;
  // The country is trimmed; the other attributes of this path are cut at a NUL but otherwise
  // unchanged.
  const int rc = shown_text(ctx, a.kind == K::kCountry ? Shown::kTrimmed : Shown::kAsIs, raw, out);
  if (rc == T_OK) text = std::move(out);
  return rc;
}

}  // namespace

// The pointer refers to the static table, so the caller does not own it and it stays valid. Null
// means the OID has no row.
const DnAttribute* find_dn_attribute(const asn1::Oid& oid) {
  for (const DnAttribute& a : kAttributes)
    if (oid == a.oid) return &a;
  return nullptr;
}

// The search result is dereferenced directly, so each Attr passed in must have a row in
// kAttributes.
const DnAttribute& dn_attribute(Attr attr) {
  return *std::find_if(kAttributes.begin(), kAttributes.end(),
                       [attr](const DnAttribute& a) { return a.attr == attr; });
}

// Names the DirectoryString alternative if the kind offers it, and gives null if not. Common names
// and organizations offer all four, streets all but bmpString, other directory strings only
// printableString and utf8String, and country and fixed kinds none. shown_as uses it as its
// filter, so a change here also changes which values are displayed.
const char* offered_alternative(ValueKind kind, std::size_t alternative) {
  const bool wide = kind == K::kCommonName || kind == K::kOrganization;
  const bool teletex = wide || kind == K::kStreet;
  switch (alternative) {
    case DS::kTeletexString:
      return teletex ? "teletexString" : nullptr;
    case DS::kPrintableString:
      return kind != K::kCountry && kind != K::kFixed ? "printableString" : nullptr;
    case DS::kUtf8String:
      return kind != K::kCountry && kind != K::kFixed ? "utf8String" : nullptr;
    case DS::kBmpString:
      return wide ? "bmpString" : nullptr;
    default:
      return nullptr;
  }
}

int format_dn_value(T_CONTEXT* ctx, T_ASN1_WORLD* world, const DnAttribute& attribute,
                    const asn1::Any& value, bool as_printable,
                    std::optional<std::string>& text) try {
  // Cleared first and set only after a successful conversion, so a failure, including an exhausted
  // memory, does not leave an earlier text behind.
  text.reset();
  if (attribute.kind == K::kCountry || attribute.kind == K::kFixed)
    return fixed_text(ctx, world, attribute, value, as_printable, text);
  DS ds;
  if (!decode_in(world, pdu_of(attribute), value.encoding, ds)) return T_ERR_ASN1_DECODE;
  const Shown how = shown_as(attribute, ds.value.index());
  // Success with an empty optional: the caller has to test the text as well as the code.
  if (how == Shown::kLeftOut) return T_OK;
  // The explicit return type makes the visitor hand back a reference into ds instead of a copy, so
  // ds must outlive raw. It also requires each alternative to keep its value in a std::string.
  const std::string& raw =
      std::visit([](const auto& s) -> const std::string& { return s.value; }, ds.value);
  std::string out;
  const int rc = shown_text(ctx, how, raw, out);
  if (rc == T_OK) text = std::move(out);
  return rc;
} catch (const std::bad_alloc&) {
  return T_ERR_MEMORY;
}

}  // namespace tk::x509
