/*
 * Text is cut into RDN parts, the parts are reversed into encoding order, and each recognised one
 * becomes an RDN with a single value. On that path split_part separates keyword from value, the
 * keyword table picks attribute and encoding, and encoded_value produces the bytes. Values are
 * converted from code page 949 only when they become UTF8String; other types receive the bytes as
 * they stand. The result is gathered in a local Name and moved to the caller only when the whole
 * text has succeeded.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/cp949.h"
#include "foundation/x509/dn_internal.h"
#include "foundation/x509/dn_text.h"

namespace {

using tk::x509::Attr;

// How the parser encodes a value.
enum class Encoding {
  kUtf8,                // UTF8String of the UTF-8 conversion
  kCountry,             // PrintableString of the first two characters
  kPrintableWhenItCan,  // PrintableString when printable, else UTF8String
  kPrintable,           // PrintableString as it is
  kIa5,                 // IA5String as it is
};

// One row of the keyword table. With any_case set, "CN" matches "cn"; without it, "ST" does not
// match "st". The OID is looked up from attr.
struct Keyword {
  const char* prefix;
  bool any_case;
  Attr attr;
  Encoding encoding;
};

// Matched by their leading characters, in this order: "commonName" is a
// country (c), "street" a state (st).
constexpr std::array<Keyword, 16> kKeywords = {{
    {"cn", true, Attr::kCommonName, Encoding::kUtf8},
    {"ou", true, Attr::kOrgUnit, Encoding::kUtf8},
    {"o", true, Attr::kOrganization, Encoding::kUtf8},
    {"c", true, Attr::kCountry, Encoding::kCountry},
    {"sn", false, Attr::kSurname, Encoding::kPrintableWhenItCan},
    {"serialNumber", false, Attr::kSerialNumber, Encoding::kPrintable},
    {"l", false, Attr::kLocality, Encoding::kPrintableWhenItCan},
    {"st", false, Attr::kState, Encoding::kPrintableWhenItCan},
    {"title", false, Attr::kTitle, Encoding::kPrintableWhenItCan},
    {"businessCategory", false, Attr::kBusinessCategory, Encoding::kPrintableWhenItCan},
    {"givenName", false, Attr::kGivenName, Encoding::kPrintableWhenItCan},
    {"initials", false, Attr::kInitials, Encoding::kPrintableWhenItCan},
    {"generationQualifier", false, Attr::kGenerationQualifier, Encoding::kPrintableWhenItCan},
    {"dnQualifier", false, Attr::kDnQualifier, Encoding::kPrintable},
    {"emailAddress", false, Attr::kEmail, Encoding::kIa5},
    {"dc", false, Attr::kDomainComponent, Encoding::kIa5},
}};

bool starts_with(std::string_view word, std::string_view prefix, bool any_case) {
  if (word.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = word[i];
    char b = prefix[i];
    // Folds ASCII letters only, on both sides, independent of the locale.
    if (any_case) {
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    }
    if (a != b) return false;
  }
  return true;
}

// The first matching row wins, so a longer prefix must stand before a shorter one that begins it:
// "ou" before "o", "cn" before "c". A row for "street" placed after "st" would never be reached.
const Keyword* find_keyword(std::string_view word) {
  for (const Keyword& k : kKeywords)
    if (starts_with(word, k.prefix, k.any_case)) return &k;
  return nullptr;
}

// Both members are views into the caller's DN text and must not outlive it.
struct Part {
  std::string_view keyword;
  std::string_view value;
};

// Keyword and value of one RDN text: leading blanks, tabs and backslashes
// are skipped, the keyword ends at a blank, "=" or tab, and every blank,
// "=" and tab after it is skipped; trailing blanks stay in the value.
Part split_part(std::string_view rdn) {
  // The std::min calls turn npos into the remaining length, so remove_prefix never goes past the
  // end. " cn = Hong " gives keyword "cn" and value "Hong "; a part without any content gives an
  // empty keyword.
  const std::size_t start = std::min(rdn.find_first_not_of(" \t\\"), rdn.size());
  rdn.remove_prefix(start);
  const std::size_t end = std::min(rdn.find_first_of(" =\t"), rdn.size());
  const std::string_view keyword = rdn.substr(0, end);
  rdn.remove_prefix(end);
  rdn.remove_prefix(std::min(rdn.find_first_not_of(" =\t"), rdn.size()));
  return {keyword, rdn};
}

int to_utf8(T_CONTEXT* ctx, const std::string& value, std::string& out) {
  CSSM_DATA utf8{0, nullptr};
  const int rc = T_Cp949ToUtf8(ctx, value.c_str(), &utf8);
  // Only running out of memory keeps its code; any other conversion failure counts as a value that
  // cannot be encoded.
  if (rc != T_OK) return rc == T_ERR_MEMORY ? rc : T_ERR_ASN1_ENCODE;
  out.assign(reinterpret_cast<const char*>(utf8.Data), utf8.Length);
  T_Free(ctx, utf8.Data);
  return T_OK;
}

// The codec's diagnostic goes into the world, the caller sees just the code.
template <class T>
int encode_into(T_ASN1_WORLD* world, const T& value, asn1::Any& out) {
  std::string diag;
  if (asn1::encode(value, out.encoding, false, nullptr, &diag)) return T_OK;
  tk::x509::set_world_diag(world, diag);
  return T_ERR_ASN1_ENCODE;
}

int directory_value(T_CONTEXT* ctx, T_ASN1_WORLD* world, const std::string& value, bool printable,
                    asn1::Any& out) {
  asn1::DirectoryString ds;
  // The caller must have checked the characters. Printable ones are ASCII and have the same bytes
  // in code page 949 and UTF-8, so they need no conversion.
  if (printable) {
    ds.value.emplace<asn1::DirectoryString::kPrintableString>().value = value;
  } else {
    std::string utf8;
    if (const int rc = to_utf8(ctx, value, utf8); rc != T_OK) return rc;
    ds.value.emplace<asn1::DirectoryString::kUtf8String>().value = std::move(utf8);
  }
  return encode_into(world, ds, out);
}

int encoded_value(T_CONTEXT* ctx, T_ASN1_WORLD* world, Encoding how, const std::string& value,
                  asn1::Any& out) {
  switch (how) {
    case Encoding::kUtf8:
      return directory_value(ctx, world, value, false, out);
    case Encoding::kPrintableWhenItCan:
      // "Seoul" becomes a PrintableString, "Seoul_1" a UTF8String because of the underscore. An
      // empty value counts as printable.
      return directory_value(ctx, world, value, T_IsPrintableString(ctx, value.c_str()) == 1, out);
    case Encoding::kCountry:
      // "KOREA" is cut to "KO"; a shorter value stays as it is.
      return encode_into(world, asn1::PrintableString{value.substr(0, 2)}, out);
    case Encoding::kPrintable:
      return encode_into(world, asn1::PrintableString{value}, out);
    case Encoding::kIa5:
      return encode_into(world, asn1::IA5String{value}, out);
  }
  return T_ERR_ASN1_ENCODE;
}

// Parses the RDN texts (in encoding order) into the name; -1 when none is
// recognised.
int parse_rdns(T_CONTEXT* ctx, T_ASN1_WORLD* world, const std::vector<std::string_view>& rdns,
               asn1::Name& name) {
  for (std::string_view rdn : rdns) {
    const Part part = split_part(rdn);
    // A part such as "=x" has no keyword. Like an unknown keyword, it is passed over and does not
    // fail the parse.
    if (part.keyword.empty()) continue;
    const Keyword* k = find_keyword(part.keyword);
    if (k == nullptr) continue;
    asn1::AttributeTypeAndValue atv;
    atv.type = tk::x509::dn_attribute(k->attr).oid;
    if (const int rc = encoded_value(ctx, world, k->encoding, std::string(part.value), atv.value);
        rc != T_OK)
      return rc;
    // Each part gets an RDN of its own, and a plus sign does not split it: "ou=A+cn=B" becomes one
    // ou value, "A+cn=B".
    name.rdnSequence.emplace_back().push_back(std::move(atv));
  }
  return name.rdnSequence.empty() ? -1 : T_OK;
}

}  // namespace

int T_DNTextToName(T_CONTEXT* ctx, asn1::Name* out, const char* text) try {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  // strnlen looks at no more than 512 bytes, so an over-long text is rejected without being read
  // to its end.
  if (out == nullptr || text == nullptr || strnlen(text, T_DN_AREA_SIZE) > T_DN_TEXT_MAX)
    return TI_SetResult(ctx, T_ERR_BAD_INPUT);
  // From here on a failure leaves *out empty; the argument errors above leave it as it was.
  out->rdnSequence.clear();
  tk::x509::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  auto rdns = tk::x509::dn_rdn_parts(text);
  // "cn=Hong,c=KR" is encoded with c first and cn second.
  std::reverse(rdns.begin(), rdns.end());
  asn1::Name name;
  const int rc = parse_rdns(ctx, world.get(), rdns, name);
  if (rc == -1) return -1;
  if (rc != T_OK) return TI_SetResult(ctx, rc);
  *out = std::move(name);
  return TI_SetResult(ctx, T_OK);
} catch (const std::bad_alloc&) {
  return TI_SetResult(ctx, T_ERR_MEMORY);
}
