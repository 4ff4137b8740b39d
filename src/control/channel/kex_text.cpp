/*
 * Encodes outgoing values for a URL and picks the cipher name and certificate text out of an
 * answer split at "&". The two directions share no state: the encoder returns a new block, while
 * the parser writes straight into the object's fields.
 */
#include "control/channel/kex_text.h"

#include <cstring>
#include <string_view>

#include "env/alloc.h"

namespace {

// strchr also finds the terminating zero of its list, so a zero byte counts as plain here; the
// caller tests for it apart.
bool plain_url_byte(unsigned char b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
         std::strchr("@./\\-_:", b) != nullptr;
}

// The value of a field: between its first and its second "=".
std::string_view field_value(std::string_view field) {
  const std::size_t eq = field.find('=');
  if (eq == std::string_view::npos) return {};
  const std::string_view rest = field.substr(eq + 1);
  // "CERT=QUJD==" gives "QUJD": the second find stops at the first padding sign, and without one
  // npos takes the whole rest.
  return rest.substr(0, rest.find('='));
}

}  // namespace

char* AxUrlEncode(const char* text) {
  if (text == nullptr) return nullptr;
  const std::size_t n = std::strlen(text);
  auto* out = static_cast<char*>(T_Alloc(nullptr, 3, static_cast<uint32_t>(n)));
  if (out == nullptr) return nullptr;
  static constexpr char kHex[] = "0123456789abcdef";
  char* p = out;
  for (std::size_t i = 0; i < n; ++i) {
    // Unsigned, so that b >> 4 stays within 0 to 15: byte 0xC6 becomes "%c6", where a negative
    // char would index before kHex.
    const auto b = static_cast<unsigned char>(text[i]);
    if (plain_url_byte(b) && b != 0) {
      *p++ = static_cast<char>(b);
    } else {
      *p++ = '%';
      *p++ = kHex[b >> 4];
      *p++ = kHex[b & 15];
    }
  }
  return out;
}

int AxParseKexResponse(AxControl* c, const char* text) {
  if (text == nullptr || text[0] == '\0') return 1;
  std::string_view rest(text);
  std::size_t amp = rest.find('&');
  while (amp != std::string_view::npos) {
    rest.remove_prefix(amp + 1);
    // At the last field amp is npos, so substr takes all that is left and the loop ends after this
    // pass.
    amp = rest.find('&');
    const std::string_view field = rest.substr(0, amp);
    const std::string_view key = field.substr(0, field.find('='));
    const std::string_view value = field_value(field);
    if (key == "ALGO") {
      std::memset(c->channelAlg, 0, sizeof c->channelAlg);
      // copy, not memcpy: a field without "=" has an empty value with no data.
      value.copy(c->channelAlg, sizeof c->channelAlg - 1);
    } else if (key == "CERT") {
      auto* cert = static_cast<char*>(T_Alloc(nullptr, 1, static_cast<uint32_t>(value.size())));
      if (cert == nullptr) continue;
      value.copy(cert, value.size());
      // The old text goes only once the new block exists, so a failed allocation keeps the earlier
      // certificate.
      T_Free(nullptr, c->serverCertText);
      c->serverCertText = cert;
    }
  }
  return 0;
}
