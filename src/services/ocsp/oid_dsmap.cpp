/*
 * Loads extra directory servers from an optional text file in the toolkit folder. The file is read
 * whole, split into lines, and each line that parse_entry accepts is passed to T_AddDirServer in
 * file order.
 */
#include "services/ocsp/oid_dsmap.h"

#include <optional>
#include <string>
#include <string_view>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/files.h"
#include "foundation/text/strings.h"
#include "services/validate/server_lists.h"
#include "storage/config/text_lines.h"
#include "storage/config/toolkit_start.h"

namespace {

constexpr const char* kFileName = "oid_dsmap.ini";
constexpr std::size_t kMaxLine = 254;

struct Entry {
  std::string key, host;
  int port = 0;
};

// The second character is ignored and only the two colons are required, so a key or host may be
// empty. "X1:2.5:host:389" does not start its key at "1": the rest is ":2.5:host:389", which gives
// an empty key and the host "2.5".
std::optional<Entry> parse_entry(std::string_view line) {
  if (line.size() > kMaxLine || line.size() < 3 || line[0] != 'X') return std::nullopt;
  const std::string_view rest = line.substr(2);
  const std::size_t first = rest.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = rest.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  return Entry{std::string(rest.substr(0, first)),
               std::string(rest.substr(first + 1, second - first - 1)),
               tk::text::leading_int(rest.substr(second + 1))};
}

}  // namespace

int T_LoadOidDsMap(T_CONTEXT* ctx) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  CSSM_DATA content{};
  const std::string path = TI_ToolkitFilePath(ctx, kFileName);
  if (T_ReadFile(ctx, path.c_str(), &content) != T_OK) return T_OK;
  int rc = T_OK;
  // The lines are views into content, so its block is freed only after the loop.
  for (std::string_view line : tk::config::split_lines(tk::config::content_text(&content))) {
    const std::optional<Entry> e = parse_entry(line);
    if (!e) continue;
    if (T_AddDirServer(ctx, e->key.c_str(), e->host.c_str(), e->port) != T_OK) {
      // Any failure of the addition is reported as this one code. Leaving by break, not return,
      // lets the file content be freed.
      rc = T_ERR_NO_CONTEXT;
      break;
    }
  }
  T_Free(ctx, content.Data);
  return rc;
}
