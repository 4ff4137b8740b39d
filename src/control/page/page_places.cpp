/*
 * Collects the folders that page paths are judged against, asking the platform layer, the
 * environment and the toolkit context anew on each call. Every source goes through add, so one
 * that gives nothing leaves no entry, and a folder reported by two sources is listed twice. The
 * lists are raw: normalising them is left to the path rule.
 */
#include "control/page/page_places.h"

#include <string>

#include "env/alloc.h"
#include "plat/system.h"
#include "storage/config/path_macro.h"

namespace {

void add(std::vector<std::string>& list, std::string folder) {
  if (!folder.empty()) list.push_back(std::move(folder));
}

// The toolkit folder as configured, its path macros expanded.
std::string toolkit_folder(T_CONTEXT* ctx) {
  if (ctx == nullptr || ctx->toolkitFolder[0] == '\0') return {};
  char* expanded = nullptr;
  std::string out;
  // Whatever the expansion does to lastError is undone below, so building the list does not
  // disturb an error the caller still has to read.
  const int saved = ctx->lastError;
  if (T_ExpandPathMacroCtx(ctx, ctx->toolkitFolder, 0, 0, &expanded) == 0 && expanded != nullptr)
    out = expanded;
  ctx->lastError = saved;
  T_Free(nullptr, expanded);
  return out;
}

}  // namespace

AxPagePlaces AxSystemPagePlaces(T_CONTEXT* ctx) {
  using plat::SpecialFolder;
  AxPagePlaces places;
  add(places.forbidden, plat::windows_dir());
  add(places.forbidden, plat::system_dir());
  add(places.forbidden, plat::special_folder(SpecialFolder::program_files));
  add(places.forbidden, plat::special_folder(SpecialFolder::program_files_x86));
  // A 32-bit process is told of the 32-bit program folder only.
  for (const char* name : {"ProgramW6432", "ProgramFiles", "ProgramFiles(x86)"})
    add(places.forbidden, plat::env_var(name).value_or(""));
  add(places.forbidden, plat::special_folder(SpecialFolder::startup));
  add(places.forbidden, plat::special_folder(SpecialFolder::common_startup));
  add(places.forbidden, toolkit_folder(ctx));
  add(places.allowed, plat::special_folder(SpecialFolder::documents));
  add(places.allowed, plat::special_folder(SpecialFolder::desktop));
  add(places.allowed, plat::special_folder(SpecialFolder::downloads));
  return places;
}
