/*
 * Converts item bytes to PEM text and back. Encoding runs Base64, wraps the result and adds marker
 * lines when the type has a label. Decoding cuts the text into lines, joins what body_part leaves
 * of them and decodes that in one go; it does not look at the label, so armour of any type is
 * accepted. Both directions hand the caller a new block and keep no state.
 */
#include "storage/media/pem.h"

#include <cstring>
#include <string>
#include <string_view>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/base64.h"
#include "storage/config/result_codes.h"
#include "storage/config/text_copy.h"

namespace {

constexpr std::size_t kLineLength = 64;

const char* label_of(int type) {
  switch (type) {
    case T_PEM_CERTIFICATE:
      return "CERTIFICATE";
    case T_PEM_PRIVATE_KEY:
      return "RSA PRIVATE KEY";
    case T_PEM_CRL:
      return "X509 CRL";
    case T_PEM_PKCS7:
      return "PKCS7";
    default:
      // Null is no error: T_PemEncode then leaves the marker lines out.
      return nullptr;
  }
}

// Lines of 64 characters. No line break follows the last one, also when it
// is full: an empty line before the END line makes OpenSSL's certificate
// and key readers refuse the text.
std::string wrapped(std::string_view base64) {
  std::string body;
  body.reserve(base64.size() + base64.size() / kLineLength);
  for (std::size_t i = 0; i < base64.size(); ++i) {
    // The break goes in before a character, not after one: 64 characters stay one line, and
    // character 65 starts the second.
    if (i > 0 && i % kLineLength == 0) body += '\n';
    body += base64[i];
  }
  return body;
}

// What a line gives to the body: its marker text dropped.
std::string_view body_part(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  for (const std::string_view marker : {"-----BEGIN ", "-----END "}) {
    if (line.substr(0, marker.size()) != marker) continue;
    line.remove_prefix(marker.size());
    // Skips the label up to its closing dashes, and then the dashes, so "-----BEGIN
    // PKCS7-----MIIB" still gives "MIIB". A marker without closing dashes gives nothing.
    const std::size_t dash = line.find('-');
    line = dash == std::string_view::npos ? std::string_view() : line.substr(dash);
    while (!line.empty() && line.front() == '-') line.remove_prefix(1);
    break;
  }
  // Cuts an END marker that follows Base64 on the same line; without one, find gives npos and the
  // whole line is kept.
  return line.substr(0, line.find("-----END "));
}

std::string pem_body(std::string_view text) {
  // "|" is not a Base64 character, so finding one shows that it separates the lines.
  const char* separators = text.find('|') != std::string_view::npos ? "|" : "\r\n";
  std::string body;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    body += body_part(text.substr(start, end - start));
    // After the last line start becomes size + 1, which ends the loop.
    start = end + 1;
  }
  return body;
}

}  // namespace

int T_PemEncode(T_CONTEXT* ctx, int type, const CSSM_DATA* in, char** text) {
  if (in == nullptr || in->Data == nullptr || in->Length == 0 || text == nullptr)
    return TI_SetResult(ctx, T_ERR_INPUT);
  CSSM_DATA base64{};
  const int rc = T_Base64Encode(ctx, in, &base64);
  // An empty result counts as a failure even with rc 0, and the block is freed in both cases.
  if (rc != T_OK || base64.Length == 0) {
    T_Free(ctx, base64.Data);
    return TI_SetResult(ctx, rc == T_ERR_MEMORY ? T_ERR_MEMORY : T_ERR_BASE64_ENCODE);
  }
  std::string armoured = wrapped({reinterpret_cast<const char*>(base64.Data), base64.Length});
  T_Free(ctx, base64.Data);
  if (const char* label = label_of(type)) {
    armoured =
        std::string("-----BEGIN ") + label + "-----\n" + armoured + "\n-----END " + label + "-----";
  }
  *text = TI_CopyText(ctx, armoured);
  return TI_SetResult(ctx, *text == nullptr ? T_ERR_MEMORY : T_OK);
}

int T_PemDecode(T_CONTEXT* ctx, const CSSM_DATA* text, CSSM_DATA* out) {
  if (text == nullptr || text->Data == nullptr || text->Length == 0 || out == nullptr)
    return TI_SetResult(ctx, T_ERR_INPUT);
  const auto* chars = reinterpret_cast<const char*>(text->Data);
  // The text ends at its first NUL, or at Length when it has none, so a counted terminator never
  // reaches the Base64 decoder.
  const std::string body = pem_body({chars, strnlen(chars, text->Length)});
  if (body.empty()) return TI_SetResult(ctx, T_ERR_BASE64_DECODE);
  CSSM_DATA bytes{};
  if (const int rc = T_Base64Decode(ctx, body.c_str(), &bytes); rc != T_OK)
    return TI_SetResult(ctx, rc);
  // The result waits in bytes until it is known to hold something; only then is out written.
  if (bytes.Length == 0) {
    T_Free(ctx, bytes.Data);
    return TI_SetResult(ctx, T_ERR_BASE64_DECODE);
  }
  *out = bytes;
  return TI_SetResult(ctx, T_OK);
}
