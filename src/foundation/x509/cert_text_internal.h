// What the printable record's parts share: writing a text into a fixed
// field without running past it, hex texts, and the texts of general names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "env/asn1_world.h"
#include "env/context.h"
#include "foundation/asn1/x509_certificate.h"
#include "foundation/x509/cert_text.h"

namespace tk::x509 {

// Writes text into a field of width bytes (NUL included), cut at the last
// whole code-page-949 character that fits.
void put_text(char* field, std::size_t width, std::string_view text);
template <std::size_t N>
void put_text(char (&field)[N], std::string_view text) {
  put_text(field, N, text);
}

// Lower-case hex of the octets, cut at the last whole octet that fits.
void put_hex(char* field, std::size_t width, std::span<const uint8_t> bytes);
template <std::size_t N>
void put_hex(char (&field)[N], std::span<const uint8_t> bytes) {
  put_hex(field, N, bytes);
}

// Lower-case hex text of the octets.
std::string hex_of(std::span<const uint8_t> bytes);

// An iPAddress as text: dotted IPv4, eight colon-separated hex groups for
// IPv6, the octets in hex for any other length.
std::string ip_address_text(std::span<const uint8_t> octets);

// Which kinds of general name give text.
enum class NameKinds {
  kAll,        // e-mail, DNS, URI, directory name, other name (hex), IP address
  kMailDnsDn,  // e-mail, DNS and directory name only
};

// The text of one general name ("" for a kind that gives none). false when
// a directory name cannot be formatted (10006 then belongs to the caller).
bool general_name_text(T_CONTEXT* ctx, const asn1::GeneralName& name, NameKinds kinds,
                       std::string& out);

// Copies the world's diagnostic into the context's detail text and stores
// the code; returns it.
int decode_failure(T_CONTEXT* ctx, T_ASN1_WORLD* world, int code);

// The names' texts, each followed by ",". false as general_name_text.
bool general_names_text(T_CONTEXT* ctx, const asn1::GeneralNames& names, NameKinds kinds,
                        std::string& out);

// Fills out from a decoded certificate (out written only on success):
// 0, 10006, 10007 or 20006, stored.
int cert_text_info(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::Certificate& cert,
                   T_CERT_TEXT_INFO& out);

}  // namespace tk::x509
