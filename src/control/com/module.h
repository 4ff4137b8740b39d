// The COM module: the library's handle, its lock count and its type library.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

namespace axcom {

void set_module(HINSTANCE module);
HINSTANCE module();
// The library's full path.
std::wstring module_path();

// Objects and LockServer calls hold the module; DllCanUnloadNow asks.
void lock_module();
void unlock_module();
long module_locks();

// The type information of a GUID in the library's own type library
// (resource 1), loaded once; null when it cannot be had. Not AddRef'd.
ITypeInfo* type_info(REFGUID guid);

}  // namespace axcom
