// Paths keep Windows semantics everywhere in the toolkit: drive letters and
// backslashes. On Windows they are used as they are; on POSIX a drive map
// turns "C:\dir\file" into a host path below the folder mapped to C:, the way
// Wine maps its drives. Tests map drives to temporary folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

enum class DriveType { none, removable, fixed, remote, cdrom, ramdisk };

// "X:\..." or "X:/..." with a letter, or a UNC name "\\server\share"; on
// POSIX a host path beginning with "/" counts as absolute too.
bool is_absolute_path(std::string_view path);

// The host path for a toolkit path; nullopt when the path names a drive that
// is not mapped (POSIX) or is empty.
std::optional<std::string> host_path(std::string_view path);

// The kind of a drive as Windows reports it; none when there is no such drive.
DriveType drive_type(char letter);

// True when the drive's root folder can be read now (a removable drive holds
// a medium). Never asks the user to insert one, and never changes the
// process's current drive or folder.
bool drive_ready(char letter);

// Drive map of the POSIX build; the Windows build ignores these. A drive can
// also be mapped by the environment variable TK_DRIVE_<letter> (e.g. TK_DRIVE_C).
void map_drive(char letter, std::string host_dir, DriveType type = DriveType::fixed);
void unmap_drive(char letter);

}  // namespace plat
