/*
 * Holds the shared text helpers: bounded writers that fill fixed character fields, and converters
 * that turn octets, IP addresses and general names into strings. The writers always end the field
 * with a zero byte and shorten what does not fit without reporting it. The name converters build
 * one name at a time and join the results with commas.
 */
#include <cstdio>
#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/hex.h"
#include "foundation/x509/cert_text_internal.h"
#include "foundation/x509/dn_text.h"
#include "foundation/x509/x509_internal.h"

namespace tk::x509 {

namespace {

// The range of first bytes of a double-byte character in code page 949.
bool is_lead_byte(uint8_t b) { return b >= 0x81 && b <= 0xFE; }

// The longest prefix of at most limit bytes that does not split a
// double-byte character.
std::size_t whole_characters(std::string_view text, std::size_t limit) {
  // With a limit of 3, two ASCII letters and one double-byte character give 2: the last step would
  // reach 4, so the whole character is left out.
  std::size_t i = 0;
  while (i < text.size()) {
    // A lead byte at the very end has no partner and counts as a single byte, which keeps the
    // index inside the text.
    const std::size_t step =
        is_lead_byte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

}  // namespace

void put_text(char* field, std::size_t width, std::string_view text) {
  if (field == nullptr || width == 0) return;
  // One byte is held back for the terminator.
  const std::size_t n = whole_characters(text, width - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

void put_hex(char* field, std::size_t width, std::span<const uint8_t> bytes) {
  if (field == nullptr || width == 0) return;
  // Each octet needs two digits and the terminator one byte, so a width of 5 takes (5 - 1) / 2 = 2
  // octets. Whole octets are dropped from the end, never half of one.
  const std::size_t octets = std::min(bytes.size(), (width - 1) / 2);
  tk::text::write_hex(bytes.first(octets), field);
  field[2 * octets] = '\0';
}

std::string hex_of(std::span<const uint8_t> bytes) {
  std::string text(2 * bytes.size(), '\0');
  tk::text::write_hex(bytes, text.data());
  return text;
}

// Four octets give dotted decimal. Sixteen give eight hex groups without leading zeros and without
// "::" shortening, so 20 01 0D B8 begins "2001:DB8". Any other length is shown as plain hex.
std::string ip_address_text(std::span<const uint8_t> octets) {
  // The longest piece is ":FFFF", six bytes with its terminator.
  char part[8];
  std::string text;
  if (octets.size() == 4) {
    for (std::size_t i = 0; i < 4; ++i) {
      std::snprintf(part, sizeof part, i == 0 ? "%u" : ".%u", octets[i]);
      text += part;
    }
  } else if (octets.size() == 16) {
    for (std::size_t i = 0; i < 16; i += 2) {
      std::snprintf(part, sizeof part, i == 0 ? "%X" : ":%X", octets[i] << 8 | octets[i + 1]);
      text += part;
    }
  } else {
    text = hex_of(octets);
  }
  return text;
}

// Passes on the world's diagnostic text as the detail of the error; a null world gives an empty
// detail. Returns what TI_SetResult returns, so callers can return it directly.
int decode_failure(T_CONTEXT* ctx, T_ASN1_WORLD* world, int code) {
  set_detail_text(ctx, world != nullptr ? world->diagText : "");
  return TI_SetResult(ctx, code);
}

// Renders one name. A kind that is filtered out or not handled leaves out empty and still returns
// true; false means only that a directory name could not be converted.
bool general_name_text(T_CONTEXT* ctx, const asn1::GeneralName& name, NameKinds kinds,
                       std::string& out) {
  using G = asn1::GeneralName;
  out.clear();
  const bool all = kinds == NameKinds::kAll;
  switch (name.value.index()) {
    case G::kRfc822Name:
      out = std::get<G::kRfc822Name>(name.value).value;
      return true;
    case G::kDnsName:
      out = std::get<G::kDnsName>(name.value).value;
      return true;
    case G::kUri:
      if (all) out = std::get<G::kUri>(name.value).value;
      return true;
    case G::kOtherName:
      if (all) out = hex_of(std::get<G::kOtherName>(name.value).value.encoding);
      return true;
    case G::kIpAddress:
      if (all) out = ip_address_text(std::get<G::kIpAddress>(name.value));
      return true;
    case G::kDirectoryName: {
      char* text = nullptr;
      if (T_NameToDNText(ctx, &std::get<G::kDirectoryName>(name.value), &text) != T_OK)
        return false;
      out = text;
      // T_NameToDNText hands over a block, which is released once its text has been copied.
      T_Free(ctx, text);
      return true;
    }
    default:
      return true;
  }
}

// Appends to out without clearing it and ends every name with a comma, even one without text: a
// mail address, a filtered URI and a DNS name give "a@b,,c,". Callers trim the end if they need
// to.
bool general_names_text(T_CONTEXT* ctx, const asn1::GeneralNames& names, NameKinds kinds,
                        std::string& out) {
  std::string one;
  for (const asn1::GeneralName& name : names) {
    if (!general_name_text(ctx, name, kinds, one)) return false;
    out += one;
    out += ',';
  }
  return true;
}

}  // namespace tk::x509
