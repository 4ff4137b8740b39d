/*
 * Decides whether one name may become a single path part, and builds paths from such parts.
 * PathBuilder gathers parts and remembers a refusal until status is asked, while the two C
 * functions test one name and store the result at once. Both routes rely on
 * is_safe_path_component, so a change there affects folders and file names alike.
 */
#include "storage/media/path_component.h"

#include <array>
#include <cstring>

#include "env/result.h"
#include "storage/config/result_codes.h"
#include "storage/media/media_info.h"

namespace tk::media {

namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equals_upper(std::string_view text, std::string_view upper_name) {
  if (text.size() != upper_name.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (upper(text[i]) != upper_name[i]) return false;
  return true;
}

// Windows opens the device for these names whatever extension follows, and
// also with blanks before the extension.
bool is_device_name(std::string_view name) {
  // Cut at the first dot, then trailing blanks are dropped: "con .txt" becomes "con " and then
  // "con", which matches.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view d : kPlain)
    if (equals_upper(base, d)) return true;
  // Covers COM1 to COM9 and LPT1 to LPT9; "COM0" and "COM10" pass.
  if (base.size() == 4 && base[3] >= '1' && base[3] <= '9')
    return equals_upper(base.substr(0, 3), "COM") || equals_upper(base.substr(0, 3), "LPT");
  return false;
}

bool is_refused_char(unsigned char c) {
  // strchr would also match a zero byte through its terminator, but the first test has already
  // caught that value.
  return c < 0x20 || c == 0x7f || std::strchr("\\/:*?\"<>|", c) != nullptr;
}

}  // namespace

bool is_safe_path_component(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  // Code page 949 trail bytes never fall on these characters, so bytes can
  // be tested one by one.
  for (const char c : name)
    if (is_refused_char(static_cast<unsigned char>(c))) return false;
  // Two dots are refused anywhere in the name, so "a..b" fails although it is no parent reference.
  return name.find("..") == std::string_view::npos && !is_device_name(name);
}

void PathBuilder::add(std::string_view part) {
  if (part.empty()) return;
  text_ += '\\';
  text_ += part;
}

// A refused part is still appended, but the flag is not cleared here, so callers must ask status
// before they use the text.
void PathBuilder::add_checked(std::string_view part) {
  if (part.empty()) return;
  if (!is_safe_path_component(part)) refused_ = true;
  add(part);
}

// The limit counts the terminator: 511 characters pass, 512 are refused.
int PathBuilder::status() const {
  return refused_ || text_.size() >= T_MEDIA_PATH_SIZE ? T_ERR_MEDIA_INPUT : T_OK;
}

}  // namespace tk::media

int T_CheckPathComponent(T_CONTEXT* ctx, const char* name) {
  const bool safe = name != nullptr && tk::media::is_safe_path_component(name);
  return TI_SetResult(ctx, safe ? T_OK : T_ERR_MEDIA_INPUT);
}

int T_JoinPathComponent(T_CONTEXT* ctx, const char* folder, const char* name, char* out,
                        std::size_t size) {
  // Only the name is tested as a component; the folder may hold separators and a drive, and must
  // not be empty.
  if (folder == nullptr || *folder == '\0' || name == nullptr || out == nullptr ||
      !tk::media::is_safe_path_component(name))
    return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  std::string path = folder;
  if (path.back() != '\\') path += '\\';
  path += name;
  // Leaves room for the terminator: "C:\a" and "b.der" join to 10 characters and need a size of
  // 11. On refusal, out is untouched.
  if (path.size() >= size) return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  std::memcpy(out, path.c_str(), path.size() + 1);
  return TI_SetResult(ctx, T_OK);
}
