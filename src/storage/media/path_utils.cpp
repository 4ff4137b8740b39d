/*
 * Splits toolkit paths into drive and folder parts, and creates, counts or hides folders through
 * the directory and platform calls. split_path is the shared parser: it cuts at the first ":" and
 * sends the remainder through normalize_slashes, and both T_NormalizePath and T_CreateFolders
 * build on it. The functions that use a context store their code through TI_SetResult, while
 * counting and hiding only answer -1 on failure. No state is kept between calls.
 */
#include "storage/media/path_utils.h"

#include <cstring>

#include "env/result.h"
#include "foundation/text/files.h"
#include "foundation/text/strings.h"
#include "plat/file.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/config/text_copy.h"
#include "storage/media/media_info.h"

namespace tk::media {

namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string normalize_slashes(std::string_view path) {
  // Doubled "\" survive here: "a\\b" stays as it is, while "a\\b/c" becomes "a\b\c". Callers that
  // walk the levels must expect empty ones.
  if (path.find('/') == std::string_view::npos) return std::string(path);
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    if (!is_sep(c))
      out += c;
    else if (out.empty() || out.back() != '\\')
      out += '\\';
  }
  return out;
}

bool is_drive_path(std::string_view path) {
  return path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':';
}

}  // namespace tk::media

namespace {

struct SplitPath {
  std::string drive;
  std::string rest;
};

SplitPath split_path(std::string_view path) {
  SplitPath out;
  std::string_view rest = path;
  if (const auto colon = path.find(':'); colon != std::string_view::npos) {
    out.drive = path.substr(0, colon);
    rest = path.substr(colon);
  }
  while (!rest.empty() && std::strchr(":\\/ ", rest.front()) != nullptr) rest.remove_prefix(1);
  out.rest = tk::media::normalize_slashes(rest);
  return out;
}

T_CONTEXT* owner_of(T_CERTMGR_CONTEXT* cm) { return cm != nullptr ? cm->owner : nullptr; }

int set_hidden(const char* path, bool hidden) {
  return path != nullptr && *path != '\0' && plat::set_hidden(path, hidden) ? 0 : -1;
}

}  // namespace

int T_NormalizePath(T_CONTEXT* ctx, const char* path, char* driveOut, char* restOut) {
  if (path == nullptr || *path == '\0' || driveOut == nullptr || restOut == nullptr)
    return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  const SplitPath parts = split_path(path);
  // The drive is copied first, so driveOut may already be filled when the rest turns out not to
  // fit.
  if (!TI_CopyIntoField(driveOut, T_MEDIA_PATH_SIZE, parts.drive) ||
      !TI_CopyIntoField(restOut, T_MEDIA_PATH_SIZE, parts.rest))
    return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  return TI_SetResult(ctx, T_OK);
}

int T_NormalizeSlashes(T_CERTMGR_CONTEXT* cm, const char* path, char** out) {
  T_CONTEXT* ctx = owner_of(cm);
  if (path == nullptr || out == nullptr) return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  *out = TI_CopyText(ctx, tk::media::normalize_slashes(path));
  return TI_SetResult(ctx, *out == nullptr ? T_ERR_MEMORY : T_OK);
}

int T_CreateFolders(T_CONTEXT* ctx, char* path) {
  // This also guarantees that split_path finds its ":" at index 1, so parts.drive is exactly one
  // letter.
  if (path == nullptr || !tk::media::is_drive_path(path))
    return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  const SplitPath parts = split_path(path);
  std::string folder = parts.drive + ":";
  // Parents are made before children: "C:\a\b" makes "C:\a", then "C:\a\b". Levels made before a
  // failure stay.
  for (std::size_t start = 0; start < parts.rest.size();) {
    std::size_t end = parts.rest.find('\\', start);
    if (end == std::string::npos) end = parts.rest.size();
    // Skips the empty levels that a doubled "\" leaves.
    if (end > start) {
      folder += '\\';
      folder.append(parts.rest, start, end - start);
      if (T_MakeDirectory(ctx, folder.c_str()) != T_OK) return TI_SetResult(ctx, T_ERR_MAKE_DIR);
    }
    start = end + 1;
  }
  const std::string normalised = parts.drive + ":\\" + parts.rest;
  // The size of the caller's buffer is unknown, only the length of its text. "C:/a//b" (7) shrinks
  // to "C:\a\b" (6) and is written; "C:a" would grow to "C:\a" and is left alone.
  if (normalised.size() <= std::strlen(path))
    std::memcpy(path, normalised.c_str(), normalised.size() + 1);
  return TI_SetResult(ctx, T_OK);
}

int T_CountFolderEntries(T_CERTMGR_CONTEXT*, const char* dir) {
  std::vector<plat::DirEntry> entries;
  if (dir == nullptr || *dir == '\0' || !plat::list_dir(dir, entries)) return -1;
  return static_cast<int>(entries.size());
}

int T_HideFile(const char* path) { return set_hidden(path, true); }

int T_UnhideFile(const char* path) { return set_hidden(path, false); }

int T_HasOrgUnit(T_CONTEXT* ctx, const char* dn, const char* value, int* found) {
  if (dn == nullptr || value == nullptr || found == nullptr)
    return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  const std::string_view text = dn;
  const std::string wanted = tk::text::upper_ascii(value);
  *found = 0;
  // Only as many characters as value has are compared, so "ab" is found in "ou=ABC", and an empty
  // value matches the first "ou=". A mixed-case "Ou=" is passed over.
  for (std::size_t at = 0; at + 3 <= text.size(); ++at) {
    const std::string_view key = text.substr(at, 3);
    if (key != "ou=" && key != "OU=") continue;
    if (tk::text::upper_ascii(text.substr(at + 3, wanted.size())) == wanted) {
      *found = 1;
      break;
    }
  }
  return TI_SetResult(ctx, T_OK);
}
