/*
 * Splits a directory URL into host, port and entry path. The first line is cut out, the scheme
 * removed, and the rest is split at "/" and then at ":" on private copies, so the caller's URL is
 * never changed.
 */
#include "foundation/text/ldap_url.h"

#include <cstring>
#include <string>
#include <string_view>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/strings.h"

namespace {

constexpr int kDefaultLdapPort = 389;

bool starts_with_scheme(std::string_view text, std::string_view scheme) {
  return text.size() >= scheme.size() &&
         tk::text::upper_ascii(text.substr(0, scheme.size())) == tk::text::upper_ascii(scheme);
}

char* copy_text(T_CONTEXT* ctx, std::string_view text) {
  auto* copy = static_cast<char*>(T_Alloc(ctx, 1, static_cast<uint32_t>(text.size())));
  if (copy != nullptr) std::memcpy(copy, text.data(), text.size());
  return copy;
}

}  // namespace

int T_ParseLdapUrl(T_CONTEXT* ctx, const char* url, char** host, int* port, char** path) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (url == nullptr) return TI_SetResult(ctx, T_ERR_INPUT);

  std::string_view line(url, std::strcspn(url, "\r\n"));
  if (starts_with_scheme(line, "http://")) return TI_SetResult(ctx, T_ERR_NOT_LDAP_URL);
  if (starts_with_scheme(line, "ldap://")) line.remove_prefix(7);

  std::string work(line);
  char* save = nullptr;
  const char* host_port = T_StrTok(work.data(), "/", &save);
  const char* dn = T_StrTok(nullptr, "/", &save);

  // The path copy is held back until the host copy has succeeded. A failure can then free it and
  // leave both text outputs untouched.
  char* path_copy = nullptr;
  if (dn != nullptr && path != nullptr && (path_copy = copy_text(ctx, dn)) == nullptr)
    return TI_SetResult(ctx, T_ERR_MEMORY);

  // A host part of one blank counts as found for the result, but leaves host and port as the
  // caller set them.
  if (host_port != nullptr && std::strcmp(host_port, " ") != 0) {
    std::string split(host_port);
    char* split_save = nullptr;
    const char* host_part = T_StrTok(split.data(), ":", &split_save);
    const char* port_part = T_StrTok(nullptr, ":", &split_save);
    if (host_part != nullptr && host != nullptr) {
      char* host_copy = copy_text(ctx, host_part);
      if (host_copy == nullptr) {
        T_Free(ctx, path_copy);
        return TI_SetResult(ctx, T_ERR_MEMORY);
      }
      *host = host_copy;
    }
    if (port != nullptr)
      *port = port_part != nullptr ? tk::text::leading_int(port_part) : kDefaultLdapPort;
  }
  if (path_copy != nullptr) *path = path_copy;
  return TI_SetResult(ctx, (host_port != nullptr || dn != nullptr) ? T_OK : -1);
}
