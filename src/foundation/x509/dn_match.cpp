/*
 * Names are matched on the encoded bytes, without a context or an ASN.1 world. A value passes
 * through content_of, which strips tag and length, then to_utf8 and fold, and the resulting
 * strings are compared. RDNs are compared by position, attributes inside an RDN in any order. A
 * value that cannot be read is not an error: it just matches nothing but an identical encoding.
 */
#include "foundation/x509/dn_match.h"

#include <cstdint>
#include <span>
#include <string>

namespace {

// These are whole identifier octets, class bits included: a context tag such as 0x8C reaches the
// default case of to_utf8 and is not taken for a UTF8String.
constexpr uint8_t kTagUtf8 = 0x0C;
constexpr uint8_t kTagPrintable = 0x13;
constexpr uint8_t kTagTeletex = 0x14;
constexpr uint8_t kTagIa5 = 0x16;
constexpr uint8_t kTagVisible = 0x1A;
constexpr uint8_t kTagUniversal = 0x1C;
constexpr uint8_t kTagBmp = 0x1E;

// Appends one to four bytes by the size of cp. U+AC00 takes the three-byte branch and gives EA B0
// 80.
void append_utf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The content octets of a primitive, definite-length element with a
// one-octet tag; false for anything else.
bool content_of(std::span<const uint8_t> e, uint8_t* tag, const uint8_t** data, std::size_t* size) {
  // Bit 0x20 marks a constructed element; five low bits all set mean that the tag continues in
  // further octets.
  if (e.size() < 2 || (e[0] & 0x20) != 0 || (e[0] & 0x1F) == 0x1F) return false;
  std::size_t len = e[1];
  std::size_t header = 2;
  if (len & 0x80) {
    const std::size_t n = len & 0x7F;
    // n of 0 is the indefinite form. The size check must come before the loop reads e[2 + i]. With
    // length octets 82 01 00, n is 2, len becomes 256 and header 4.
    if (n == 0 || n > 4 || e.size() < 2 + n) return false;
    len = 0;
    for (std::size_t i = 0; i < n; ++i) len = (len << 8) | e[2 + i];
    header += n;
  }
  // Equality rejects truncated content as well as bytes after the element. The outputs are set
  // only once this holds.
  if (e.size() != header + len) return false;
  *tag = e[0];
  *data = e.data() + header;
  *size = len;
  return true;
}

// The value as UTF-8: the single-octet types as Latin-1 where they are
// not ASCII, BMP and universal strings from their code units.
bool to_utf8(uint8_t tag, const uint8_t* d, std::size_t n, std::string* out) {
  switch (tag) {
    case kTagUtf8:
      out->assign(reinterpret_cast<const char*>(d), n);
      return true;
    case kTagPrintable:
    case kTagTeletex:
    case kTagIa5:
    case kTagVisible:
      // Octets are appended, so out must come in empty. Octet E9 becomes C3 A9.
      for (std::size_t i = 0; i < n; ++i) append_utf8(d[i], out);
      return true;
    case kTagBmp:
      // An odd length is no whole number of two-octet units, and d[i + 1] would run past the end.
      if (n % 2 != 0) return false;
      for (std::size_t i = 0; i < n; i += 2) append_utf8((uint32_t{d[i]} << 8) | d[i + 1], out);
      return true;
    case kTagUniversal:
      if (n % 4 != 0) return false;
      for (std::size_t i = 0; i < n; i += 4)
        append_utf8((uint32_t{d[i]} << 24) | (uint32_t{d[i + 1]} << 16) |
                        (uint32_t{d[i + 2]} << 8) | d[i + 3],
                    out);
      return true;
    default:
      return false;
  }
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Leading and trailing white space dropped, inner runs made one space,
// ASCII letters lower-cased.
std::string fold(const std::string& text) {
  std::string out;
  bool pendingSpace = false;
  // Going byte by byte works on UTF-8, as bytes of multi-byte characters are 0x80 or above and are
  // neither white space nor ASCII letters here.
  for (char c : text) {
    if (is_space(c)) {
      // The space is owed, not written: none is owed before the first character, and one owed at
      // the end is never paid.
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

bool values_match(const asn1::Any& a, const asn1::Any& b) {
  // Identical encodings match first, which is the one way for non-string types. Otherwise both
  // must fold: PrintableString "ACME Corp" matches UTF8String "acme  corp".
  if (a.encoding == b.encoding) return true;
  std::string fa, fb;
  return tk::x509::folded_string_value(a, &fa) && tk::x509::folded_string_value(b, &fb) && fa == fb;
}

bool attributes_match(const asn1::AttributeTypeAndValue& a, const asn1::AttributeTypeAndValue& b) {
  return a.type == b.type && values_match(a.value, b.value);
}

// RDNs are sets: every attribute of one has its match in the other.
bool rdns_match(const asn1::RelativeDistinguishedName& a,
                const asn1::RelativeDistinguishedName& b) {
  // The search runs from a to b only, so without this check an additional attribute in b would go
  // unnoticed.
  if (a.size() != b.size()) return false;
  for (const auto& x : a) {
    bool found = false;
    for (const auto& y : b)
      if (attributes_match(x, y)) {
        found = true;
        break;
      }
    if (!found) return false;
  }
  return true;
}

}  // namespace

namespace tk::x509 {

bool folded_string_value(const asn1::Any& value, std::string* out) {
  uint8_t tag = 0;
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  std::string text;
  // Text is built in a local string, so *out stays untouched on failure.
  if (!content_of(value.encoding, &tag, &data, &size) || !to_utf8(tag, data, size, &text))
    return false;
  *out = fold(text);
  return true;
}

bool names_match(const asn1::Name& a, const asn1::Name& b) {
  const auto& x = a.rdnSequence;
  const auto& y = b.rdnSequence;
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (!rdns_match(x[i], y[i])) return false;
  return true;
}

bool name_in_subtree(const asn1::Name& name, const asn1::Name& base) {
  const auto& x = name.rdnSequence;
  const auto& y = base.rdnSequence;
  // Also keeps x[i] in range below. Base (c, o) holds name (c, o, cn), but not the other way
  // round.
  if (y.size() > x.size()) return false;
  for (std::size_t i = 0; i < y.size(); ++i)
    if (!rdns_match(x[i], y[i])) return false;
  return true;
}

}  // namespace tk::x509
