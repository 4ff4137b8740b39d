/*
 * Carries out the installer's file, registry, shortcut and progress requests with direct Windows
 * calls and turns the outcomes into simple results. Progress calls go to the one window the object
 * holds, and registering a server goes to register_server_dll. The file, registry and shortcut
 * methods release what they open before they return, so they can be called in any order.
 */
#include "setup/win32/win32_platform.h"

#include <objbase.h>
#include <shlobj.h>

#include "setup/win32/win32_steps.h"

namespace setup::win32 {

void Win32Platform::open_progress(const std::string& title) { progress_.open(owner_, title); }

void Win32Platform::show_progress(const std::string& text, int position) {
  progress_.set_progress(text, position);
}

void Win32Platform::close_progress() { progress_.hide(); }

void Win32Platform::wait_ms(int ms) { Sleep(static_cast<DWORD>(ms)); }

// An empty file gives an empty string; nullopt means the open or a read failed. A read error
// halfway drops what was already collected, so callers do not get part of a file.
std::optional<std::string> Win32Platform::read_file(const std::string& path) {
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string contents;
  char buffer[65536];
  DWORD got = 0;
  bool ok = true;
  // A successful read of zero bytes marks the end of the file, while a failed read leaves ok false
  // for the test below.
  while ((ok = ReadFile(file, buffer, sizeof(buffer), &got, nullptr)) && got > 0)
    contents.append(buffer, got);
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return contents;
}

bool Win32Platform::write_file(const std::string& path, const std::string& contents) {
  // Nobody else may open the file during the write, and an existing one is emptied at this point,
  // before the first byte goes out.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok =
      WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
      written == contents.size();
  // CloseHandle stands first so that the handle is closed even when the write failed.
  return CloseHandle(file) && ok;
}

bool Win32Platform::delete_file(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

FolderResult Win32Platform::make_folder(const std::string& path) {
  if (CreateDirectoryA(path.c_str(), nullptr)) return FolderResult::created;
  // The error code must be read right after the failed call, before another call can replace it.
  return GetLastError() == ERROR_ALREADY_EXISTS ? FolderResult::exists : FolderResult::failed;
}

bool Win32Platform::remove_empty_folder(const std::string& path) {
  return RemoveDirectoryA(path.c_str()) != 0;
}

bool Win32Platform::delete_machine_key_tree(const std::string& subkey) {
  // delete_reg_key_tree reports failure for a key that is not there, so absence is tested first
  // and counts as success.
  if (!machine_key_exists(subkey)) return true;
  return delete_reg_key_tree(HKEY_LOCAL_MACHINE, subkey) == 0;
}

// True means that the key could be opened for writing, not merely that it is there.
bool Win32Platform::machine_key_exists(const std::string& subkey) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

bool Win32Platform::write_machine_values(
    const std::string& subkey, const std::vector<std::pair<std::string, std::string>>& values) {
  HKEY key;
  // Creation is tried only when opening fails; either call leaves the handle in key. An empty list
  // of values still creates the key.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS &&
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  bool ok = true;
  for (const auto& [name, value] : values) {
    // The size of a REG_SZ value includes the closing zero: "1.0" is stored as 4 bytes. The first
    // failure ends the loop, and values written before it stay.
    ok = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    if (!ok) break;
  }
  RegCloseKey(key);
  return ok;
}

int Win32Platform::register_server(const std::string& path, bool do_register) {
  return register_server_dll(path, do_register);
}

// COM must already be initialised on the calling thread. The link object is filled first and then
// saved through its IPersistFile side; both interfaces are released on each path that obtained
// them.
bool Win32Platform::create_shortcut(const act::CreateShortcut& shortcut) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link)))) {
    return false;
  }
  link->SetPath(shortcut.target.c_str());
  if (!shortcut.arguments.empty()) link->SetArguments(shortcut.arguments.c_str());
  link->SetWorkingDirectory(shortcut.working_folder.c_str());
  IPersistFile* file = nullptr;
  bool ok = false;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t wide[MAX_PATH] = {};
    // The length of -1 converts the closing zero as well. A link path that does not fit into
    // MAX_PATH characters gives 0, and no shortcut is saved.
    if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, shortcut.link.c_str(), -1, wide, MAX_PATH) >
        0) {
      ok = SUCCEEDED(file->Save(wide, TRUE));
    }
    file->Release();
  }
  link->Release();
  return ok;
}

}  // namespace setup::win32
