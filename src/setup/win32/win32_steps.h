// The installer's calls into Windows that the Part names on their own:
// registry and folder trees, COM registration of a library, the program's
// own deletion and the version check.
#pragma once

#include <windows.h>

#include <string>

namespace setup::win32 {

// Deletes sub-key of root with all its subkeys: 0, or -1 when it stays.
int delete_reg_key_tree(HKEY root, const std::string& subkey);
// Deletes a folder with everything in it (read-only and system files
// too): 0, or -1 for an empty name.
int delete_directory_tree(const std::string& folder);

// Registration results of register_server_dll.
inline constexpr int kRegisterDone = 0;
inline constexpr int kRegisterNoOle = 2;
inline constexpr int kRegisterNoLibrary = 3;
inline constexpr int kRegisterNoEntry = 4;
inline constexpr int kRegisterFailed = 5;
// Calls the library's DllRegisterServer (or DllUnregisterServer).
int register_server_dll(const std::string& path, bool do_register);

// Starts the deletion of the program file after the process has ended:
// the system folder's cmd.exe (never the one COMSPEC names), or else a
// deletion at the next restart. 1 when started, else 0.
int delete_self();

// Whether the Windows major version is above 4.
bool is_os_version_above_4();

// The folder of a shell folder id, with the fall-backs of the installer.
std::string special_folder(int id);

}  // namespace setup::win32
