// Path helpers of the storage layer: drive and folder parts of a path,
// separators, creating every level of a folder, counting a folder's
// entries, the hidden attribute, and the organisational-unit test that
// picks a government-PKI class folder. Paths are toolkit paths (drive
// letters and "\", see plat/path.h).
#pragma once

#include <string>
#include <string_view>

#include "env/context.h"

struct T_CERTMGR_CONTEXT;

namespace tk::media {

// A path that holds "/" with every run of "/" and "\" made one "\"; a path
// without "/" unchanged.
std::string normalize_slashes(std::string_view path);

// Whether a path begins with a drive letter and ":".
bool is_drive_path(std::string_view path);

}  // namespace tk::media

// Splits a path at its first ":" into the drive part (before it; empty when
// there is no ":") and the rest, which loses the ":", "\", "/" and blanks it
// begins with and goes through T_NormalizeSlashes. Both outputs hold
// T_MEDIA_PATH_SIZE bytes. 0; 40001 (stored) for an empty path or one that
// does not fit.
int T_NormalizePath(T_CONTEXT* ctx, const char* path, char* driveOut, char* restOut);

// normalize_slashes into a new block (T_Free by the caller). 0; 40001 for
// a null path or out; 20006. Stored in the owner context when there is one.
int T_NormalizeSlashes(T_CERTMGR_CONTEXT* cm, const char* path, char** out);

// Creates every folder level of a path that begins with a drive letter and
// ":" (one T_MakeDirectory per level) and writes the normalised path
// ("X:\level\level") back, when it is no longer than the path given. 0;
// 40001 (stored) for a path without a drive; 20005 when a level cannot be
// made.
int T_CreateFolders(T_CONTEXT* ctx, char* path);

// The number of entries of a folder other than "." and ".."; -1 when it
// cannot be listed.
int T_CountFolderEntries(T_CERTMGR_CONTEXT* cm, const char* dir);

// Set or clear the hidden attribute of an existing file or folder: 0, or -1
// when there is none or the attribute cannot be changed.
int T_HideFile(const char* path);
int T_UnhideFile(const char* path);

// *found = 1 when the DN text holds "ou=" or "OU=" directly followed by
// value (compared without regard to case), else 0. 0; 40001 (stored) for a
// null argument.
int T_HasOrgUnit(T_CONTEXT* ctx, const char* dn, const char* value, int* found);
