/*
 * Builds the record that tells where a certificate set is to be written. For a disk, the CA's
 * configured path, an optional drive and a leaf folder derived from the DN are joined and checked;
 * for a device, the node is opened and its kind, port and PIN are taken over. The drive for
 * AxDiskTarget can come from AxChooseTargetDrive.
 */
#include "control/certset_ops/target_medium.h"

#include <cctype>
#include <cstring>

#include "control/certset_ops/certset_texts.h"
#include "control/certset_ops/op_common.h"
#include "control/errors.h"
#include "control/media/media_choice.h"
#include "control/media/media_texts.h"
#include "control/media/medium_access.h"
#include "control/media/removable_drives.h"
#include "env/result.h"
#include "env/alloc.h"
#include "storage/media/path_component.h"

namespace {

constexpr int kNoMediaPath = 70011;

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Compares whole parts of the DN, trimmed and in lower case: "cn=a, OU=People" matches,
// "ou=people2" does not.
bool has_people_unit(const char* dn) {
  std::string rest = dn;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    std::string part = trimmed(rest.substr(0, comma));
    for (char& ch : part) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (part == "ou=people") return true;
    // Needed to end the loop: npos + 1 wraps to 0, so the erase below would remove nothing.
    if (comma == std::string::npos) break;
    rest.erase(0, comma + 1);
  }
  return false;
}

std::string first_path(const char* joined) {
  std::string all = joined;
  return all.substr(0, all.find('|'));
}

}  // namespace

std::string AxSetLeafFolder(const char* dn, bool government) {
  if (!government) return dn;
  return has_people_unit(dn) ? "class2" : "class1";
}

int AxDiskTarget(T_CONTEXT* ctx, const char* dn, int caSubKind, char drive, bool government,
                 const char* fileName, T_MEDIA_INFO* out) {
  char* paths = nullptr;
  if (T_GetCaMediaPath(ctx, dn, caSubKind, &paths) != 0) return kNoMediaPath;
  std::string base = first_path(paths);
  T_Free(ctx, paths);
  const std::string leaf = AxSetLeafFolder(dn, government);
  // The leaf may be the DN itself, so it is checked before it is joined to the path.
  if (!tk::media::is_safe_path_component(leaf)) return AXERR_INVALID_INPUT;
  if (drive != 0) {
    // The chosen drive replaces one the configured path may name.
    if (base.size() >= 2 && base[1] == ':') base.erase(0, 2);
    // Drive E turns "C:\data" into "E:\data"; a path without a drive just gets the prefix.
    base = std::string(1, drive) + ":" + base;
  }
  const std::string root = base + "\\" + leaf;
  *out = T_MEDIA_INFO{};
  if (!certset_ops::copy_field(out->rootPath, root.c_str()) ||
      !certset_ops::copy_field(out->userFolder, dn))
    return AXERR_INVALID_INPUT;
  out->mediaKind = T_MEDIA_FILE;
  out->pathCategory = 1;
  if (government) {
    out->folderScheme = T_SCHEME_GPKI;
    certset_ops::copy_field(out->fileName, fileName);
  }
  return 0;
}

// Sets only kind, port and PIN; unlike AxDiskTarget it does not reset the record, so the other
// fields keep what the caller put there.
int AxDeviceTarget(T_CONTEXT* ctx, T_MEDIA_NODE* node, int notReady, T_MEDIA_INFO* out) {
  if (node == nullptr) return notReady;
  const int rc = AxOpenMedia(ctx, node, 1);
  if (rc == -1) return -1;
  if (rc != 0) return notReady;
  out->mediaKind = static_cast<uint16_t>(node->kind);
  out->devicePort = node->devicePort;
  std::memcpy(out->pin, node->devicePin, sizeof out->pin);
  // The PIN is copied as raw bytes, so the end is forced here.
  out->pin[sizeof out->pin - 1] = '\0';
  return 0;
}

int AxDeviceNotReadyCode(int subKind) {
  return subKind == AX_SUBKIND_SMARTCARD || subKind == AX_SUBKIND_CSP ? AXERR_SMARTCARD_NOT_READY
                                                                      : AXERR_USBKEY_NOT_READY;
}

int certset_ops::cancelled(char* msg) {
  set_message(msg, kAxUserCancelledText);
  return -1;
}

int AxChooseTargetDrive(T_CONTEXT* ctx, char* drive, char* msg) {
  char letters[27] = {};
  int count = 0;
  int chosen = 0;
  const int rc = AxSelectRemovableDrive(1, letters, &count, &chosen);
  // Only -2 counts as a cancel, and it leaves the context's code alone. Other failures, or no
  // drive chosen, are stored as not ready.
  if (rc == -2) return certset_ops::cancelled(msg);
  if (rc != 0 || chosen == 0) {
    certset_ops::set_message(msg, kAxRemovableNotReadyText);
    return TI_SetResult(ctx, AXERR_REMOVABLE_NOT_READY);
  }
  *drive = static_cast<char>(chosen);
  return 0;
}
