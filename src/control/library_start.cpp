#include "control/library_start.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/message_box.h"
#include "control/settings/control_settings.h"
#include "env/alloc.h"
#include "plat/file.h"
#include "plat/system.h"
#include "storage/chain/cert_search.h"
#include "storage/config/toolkit_start.h"
#include "storage/config/verify_context.h"
#include "storage/media/path_utils.h"
#include "storage/media/user_question.h"

namespace {

constexpr char kProductFolder[] = "Travo\\TravoMOVRA-SelvaneUniv";

T_CONTEXT* toolkit_context = nullptr;
char* product_folder_name = nullptr;
bool start_tried = false;
AxSecondInstanceDropper drop_second_instance = nullptr;

char system_drive() {
  const std::string dir = plat::system_dir();
  return dir.empty() ? 'C' : dir[0];
}

std::string on_system_drive(const char* rest) { return std::string(1, system_drive()) + rest; }

std::string installation_folder() {
  if (plat::is_wow64()) return on_system_drive(":\\Program Files (x86)\\") + kProductFolder;
  return std::string("%ProgramFiles%\\") + kProductFolder;
}

// Leaves existing certificate folders with the normal attribute; a missing
// folder is left alone.
void show_certificate_folders() {
  for (const char* rest : {":\\GPKI", ":\\Program Files\\NPKI"}) {
    const std::string folder = on_system_drive(rest);
    T_HideFile(folder.c_str());
    T_UnhideFile(folder.c_str());
  }
}

void clear_application_folder(T_CONTEXT* ctx) {
  T_FOLDER_INFO names{};
  T_GetFolderInfo(ctx, &names);
  std::memset(names.names[0], 0, sizeof names.names[0]);
  T_SetFolderInfo(ctx, &names, 1);
}

// The start runs inside the page's first method call: a box here would
// hold the page, and the operation that called reports the failure once
// more. So no box: the operation reports it (-2) as for any start failure.
int fail_start(T_CONTEXT* ctx) {
  T_MVETerm(ctx);
  T_Free(nullptr, ctx);
  toolkit_context = nullptr;
  return -1;
}

char* copy_text(const char* text) {
  const std::size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(T_Alloc(nullptr, 1, static_cast<uint32_t>(n + 1)));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

}  // namespace

int AxMOVRAInit() {
  toolkit_context = nullptr;
  auto* ctx = static_cast<T_CONTEXT*>(T_Alloc(nullptr, 1, sizeof(T_CONTEXT)));
  if (ctx == nullptr) return -1;
  toolkit_context = ctx;
  if (T_MVEInit(ctx, installation_folder().c_str()) != 0) return fail_start(ctx);
  // The storage layer's questions (replace a certificate on import) are
  // the user's to answer.
  TI_SetQuestionHandler(&AxMessageBox);
  if (const int rc = T_CheckConfigFiles(ctx); rc != 0) {
    ctx->lastError = rc;
    return fail_start(ctx);
  }
  // The chain of every validation must end at the trusted root.
  ctx->verifyCtx->publicCaFlag = 1;
  T_ApplyConfigInfo(ctx);
  clear_application_folder(ctx);
  show_certificate_folders();
  if (product_folder_name == nullptr) product_folder_name = copy_text(kProductFolder);
  // The storage layer finds the product's server certificate below it.
  TI_SetProductFolderName(product_folder_name);
  T_ApplyConfigInfo(ctx);
  return 0;
}

int AxMOVRATerm() {
  T_CONTEXT* ctx = toolkit_context;
  if (ctx == nullptr) return 0;
  if (drop_second_instance != nullptr) drop_second_instance();
  T_MVETerm(ctx);
  T_Free(nullptr, ctx);
  toolkit_context = nullptr;
  return 0;
}

T_CONTEXT* AxStartOnce() {
  if (!start_tried) {
    start_tried = true;
    AxMOVRAInit();
  }
  return toolkit_context;
}

T_CONTEXT* AxToolkitContext() { return toolkit_context; }

const char* AxProductFolderName() { return product_folder_name; }

std::optional<std::string> AxConfigLine(std::string_view key) {
  if (toolkit_context == nullptr) return std::nullopt;
  std::vector<uint8_t> bytes;
  const std::string path = TI_ToolkitFilePath(toolkit_context, "AxMOVRA.ini");
  if (plat::read_file(path, bytes) != plat::FileStatus::ok) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == '=') {
      line.remove_prefix(key.size() + 1);
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
      return std::string(line);
    }
    at = end + 1;
  }
  return std::nullopt;
}

bool AxElevationWanted() { return AxConfigLine("Elevation").value_or("").starts_with("1"); }

void AxSetSecondInstanceDropper(AxSecondInstanceDropper dropper) { drop_second_instance = dropper; }
