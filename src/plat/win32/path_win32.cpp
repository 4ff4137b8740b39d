/*
 * Answers questions about drives by building a root such as "C:\" from the letter and asking the
 * system. Mapping and unmapping do nothing, and host_path returns a nonempty path unchanged.
 */
#include <windows.h>

#include "plat/path.h"

namespace plat {

void map_drive(char, std::string, DriveType) {}
void unmap_drive(char) {}

DriveType drive_type(char letter) {
  const char root[4] = {letter, ':', '\\', '\0'};
  switch (GetDriveTypeA(root)) {
    case DRIVE_REMOVABLE:
      return DriveType::removable;
    case DRIVE_FIXED:
      return DriveType::fixed;
    case DRIVE_REMOTE:
      return DriveType::remote;
    case DRIVE_CDROM:
      return DriveType::cdrom;
    case DRIVE_RAMDISK:
      return DriveType::ramdisk;
    default:
      return DriveType::none;
  }
}

bool drive_ready(char letter) {
  const char root[4] = {letter, ':', '\\', '\0'};
  // An empty removable drive would otherwise ask for a disk in a system box.
  DWORD old_mode = 0;
  const bool quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS, &old_mode) != 0;
  const DWORD a = GetFileAttributesA(root);
  // Put back only if the change worked; otherwise old_mode may still be 0, and setting it would
  // wipe the thread's own mode.
  if (quiet) SetThreadErrorMode(old_mode, nullptr);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::string> host_path(std::string_view path) {
  if (path.empty()) return std::nullopt;
  return std::string(path);
}

}  // namespace plat
