/*
 * Keeps the DLL's own state for the COM code: its handle, a count of locks and a type library
 * loaded on first use. DllMain calls set_module before anything else, since with a null handle
 * GetModuleFileNameW would give the program's path instead of the DLL's. type_info loads the
 * library from that path and keeps up to four ITypeInfo pointers for later calls.
 */
#include "control/com/module.h"

#include <oleauto.h>

#include "AxSelvaneUniv.h"

namespace axcom {
namespace {

HINSTANCE the_module = nullptr;
LONG locks = 0;
ITypeLib* library = nullptr;

// The type informations asked for, kept for the life of the process.
struct KeptInfo {
  GUID guid;
  ITypeInfo* info;
};
KeptInfo kept[4] = {};

}  // namespace

void set_module(HINSTANCE m) { the_module = m; }

HINSTANCE module() { return the_module; }

std::wstring module_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(the_module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A truncated path returns the full buffer size: 260 of 260 means too short, so the buffer
    // doubles to 520.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

void lock_module() { InterlockedIncrement(&locks); }

void unlock_module() { InterlockedDecrement(&locks); }

long module_locks() { return locks; }

ITypeInfo* type_info(REFGUID guid) {
  if (library == nullptr && FAILED(LoadTypeLibEx(module_path().c_str(), REGKIND_NONE, &library))) {
    library = nullptr;
    return nullptr;
  }
  for (const KeptInfo& k : kept)
    if (k.info != nullptr && IsEqualGUID(k.guid, guid)) return k.info;
  ITypeInfo* info = nullptr;
  if (FAILED(library->GetTypeInfoOfGuid(guid, &info))) return nullptr;
  for (KeptInfo& k : kept) {
    if (k.info == nullptr) {
      k = {guid, info};
      return info;
    }
  }
  return info;  // more than ever asked for: this one is not kept
}

}  // namespace axcom
