/*
 * Judges a path by its first three characters at most, without touching the file system.
 */
#include "plat/path.h"

namespace plat {

namespace {
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_sep(char c) { return c == '\\' || c == '/'; }
}  // namespace

bool is_absolute_path(std::string_view path) {
  // "C:" and the drive-relative "C:file" fail here, for a separator must come third.
  if (path.size() >= 3 && is_letter(path[0]) && path[1] == ':' && is_sep(path[2])) return true;
  if (path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\') return true;
#ifndef _WIN32
  if (!path.empty() && path[0] == '/') return true;
#endif
  return false;
}

}  // namespace plat
