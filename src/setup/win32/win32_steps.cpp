/*
 * Deletes registry and folder trees, registers server libraries, finds special folders and
 * arranges for the program's own file to go once it has ended. special_folder asks the shell first
 * and lets special_folder_or_fallback fill an empty answer. delete_self hands the text from
 * self_delete_parameters to a hidden interpreter and turns to a delete at restart if that cannot
 * be started.
 */
#include "setup/win32/win32_steps.h"

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "plat/osversion.h"
#include "setup/self_delete.h"
#include "setup/setup_ini.h"

namespace setup::win32 {
namespace {

std::string with_backslash(std::string folder) {
  // An empty folder stays empty; a lone backslash would mean the root of the current drive.
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

void make_normal(const std::string& path, DWORD attributes) {
  // DeleteFileA refuses read-only files, so the attribute has to go first.
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM)) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

std::string shell_folder(int id) {
  LPITEMIDLIST list = nullptr;
  char path[MAX_PATH] = {};
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, id, &list)) && list != nullptr) {
    if (!SHGetPathFromIDListA(list, path)) path[0] = '\0';
    // The shell allocates the list and the caller must free it, whether or not it could be turned
    // into a path.
    CoTaskMemFree(list);
  }
  return path;
}

}  // namespace

// RegDeleteKeyA does not remove a key that has subkeys, so the children go first, depth first.
int delete_reg_key_tree(HKEY root, const std::string& subkey) {
  HKEY key;
  if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    char name[256];
    for (;;) {
      // Reset each time because the call overwrites it with the length of the name found.
      DWORD size = sizeof(name);
      // The index stays 0: each deleted child moves the next one to the front, and counting up
      // would skip keys.
      if (RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      // Going on after a failure would find the same child again without end.
      if (delete_reg_key_tree(key, name) != 0) break;
    }
    RegCloseKey(key);
  }
  return RegDeleteKeyA(root, subkey.c_str()) == ERROR_SUCCESS ? 0 : -1;
}

int delete_directory_tree(const std::string& folder) {
  // An empty folder would turn the search into "*.*" and empty the current folder.
  if (folder.empty()) return -1;
  const std::string base = with_backslash(folder);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((base + "*.*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      // In a do-while loop, continue jumps to the condition, so FindNextFileA still moves on.
      if (name == "." || name == "..") continue;
      std::string path = base + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        delete_directory_tree(path);
      } else {
        make_normal(path, found.dwFileAttributes);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  // RemoveDirectoryA gets the name without its closing backslash: "C:\App\" becomes "C:\App". This
  // comes after FindClose because an open search keeps the folder in use.
  std::string self = base.substr(0, base.size() - 1);
  SetFileAttributesA(self.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryA(self.c_str());
  return 0;
}

int register_server_dll(const std::string& path, bool do_register) {
  if (FAILED(OleInitialize(nullptr))) return kRegisterNoOle;
  int result = kRegisterDone;
  // Keeps Windows from stopping the run with its own critical-error box. The mode holds for the
  // whole process and is not set back here.
  SetErrorMode(SEM_FAILCRITICALERRORS);
  // With a full path, the altered search looks for the libraries this one needs in its own folder
  // first.
  HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) {
    result = kRegisterNoLibrary;
  } else {
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(
        GetProcAddress(library, do_register ? "DllRegisterServer" : "DllUnregisterServer")));
    if (entry == nullptr) {
      result = kRegisterNoEntry;
    } else if (FAILED(entry())) {
      result = kRegisterFailed;
    }
    FreeLibrary(library);
  }
  OleUninitialize();
  return result;
}

// 1 means that the delete has been arranged, not that it has happened; 0 means that nothing was
// arranged.
int delete_self() {
  char module[MAX_PATH], short_path[MAX_PATH], system[MAX_PATH];
  if (GetModuleFileNameA(nullptr, module, MAX_PATH) == 0 ||
      GetShortPathNameA(module, short_path, MAX_PATH) == 0 ||
      GetSystemDirectoryA(system, MAX_PATH) == 0) {
    return 0;
  }
  const std::string interpreter = with_backslash(system) + "cmd.exe";
  const std::string parameters = self_delete_parameters(short_path);
  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof(info);
  // Without this flag hProcess stays empty, and the priority calls below need it.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = "Open";
  info.lpFile = interpreter.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_HIDE;
  // This process is raised and the interpreter lowered to idle, so that this one tends to end
  // before the first delete is tried.
  SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  if (!ShellExecuteExA(&info) || info.hProcess == nullptr) {
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    // A null target asks Windows to delete the file at the next restart.
    return MoveFileExA(module, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) ? 1 : 0;
  }
  SetPriorityClass(info.hProcess, IDLE_PRIORITY_CLASS);
  SetProcessPriorityBoost(info.hProcess, TRUE);
  CloseHandle(info.hProcess);
  SHChangeNotify(SHCNE_DELETE, SHCNF_PATHA, module, nullptr);
  return 1;
}

bool is_os_version_above_4() {
  auto version = plat::os_version();
  // An unknown version counts as not above 4; 5.0 passes and 4.x does not.
  return version && version->major > 4;
}

std::string special_folder(int id) {
  char windows[MAX_PATH] = {}, system[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  GetSystemDirectoryA(system, MAX_PATH);
  return special_folder_or_fallback(id, shell_folder(id), windows, system);
}

}  // namespace setup::win32
