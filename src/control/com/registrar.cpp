/*
 * Writes and removes the registry entries by which COM finds the control, all under
 * HKEY_CLASSES_ROOT. register_server takes the DLL's path from the module, writes the ProgID,
 * class and AppID keys, then registers the type library. The writes are chained with &&, so the
 * first failure stops the rest, and keys already written stay. unregister_server deletes the same
 * five top keys, so a new top key must be added to its list too.
 */
#include "control/com/registrar.h"

#include <oleauto.h>
#include <olectl.h>

#include <string>

#include "com_ids.h"
#include "control/com/module.h"

namespace axcom {
namespace {

const std::wstring kClassName = L"AxSelvaneUniv Class";
const std::wstring kProgId = L"AxSelvaneUniv.AxSelvaneUniv.1";
const std::wstring kIndependentProgId = L"AxSelvaneUniv.AxSelvaneUniv";
const std::wstring kAppIdName = L"AxSelvaneUniv_SL";
const std::wstring kClassKey = std::wstring(L"CLSID\\") + kAxCLSIDText;
const std::wstring kAppIdKey = std::wstring(L"AppID\\") + kAxAPPIDText;
const std::wstring kAppIdDllKey = L"AppID\\AxSelvaneUniv_SL.DLL";

struct Value {
  const wchar_t* name;  // null: the key's default value
  std::wstring text;
};

// Creates the key under HKEY_CLASSES_ROOT and sets its text values.
bool write_key(const std::wstring& key, std::initializer_list<Value> values) {
  HKEY h = nullptr;
  // An existing key is opened, not refused, so registering again overwrites the values. An empty
  // list leaves just the key, as Control and Insertable need.
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                      nullptr) != ERROR_SUCCESS)
    return false;
  bool ok = true;
  for (const Value& v : values) {
    // REG_SZ data counts its terminating null: "1.0" takes (3 + 1) * 2 = 8 bytes.
    const auto bytes = static_cast<DWORD>((v.text.size() + 1) * sizeof(wchar_t));
    ok = ok && RegSetValueExW(h, v.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.text.c_str()),
                              bytes) == ERROR_SUCCESS;
  }
  RegCloseKey(h);
  return ok;
}

bool write_dword(const std::wstring& key, const wchar_t* name, DWORD value) {
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const bool ok = RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof value) == ERROR_SUCCESS;
  RegCloseKey(h);
  return ok;
}

bool write_prog_ids() {
  return write_key(kProgId, {{nullptr, kClassName}}) &&
         write_key(kProgId + L"\\CLSID", {{nullptr, kAxCLSIDText}}) &&
         write_key(kIndependentProgId, {{nullptr, kClassName}}) &&
         write_key(kIndependentProgId + L"\\CLSID", {{nullptr, kAxCLSIDText}}) &&
         write_key(kIndependentProgId + L"\\CurVer", {{nullptr, kProgId}});
}

bool write_class(const std::wstring& module) {
  const std::wstring& k = kClassKey;
  // LocalizedString points to string resource 101 of the DLL; the elevation moniker needs it
  // together with the Enabled value under Elevation. The Apartment model keeps the calls to one
  // object on one thread.
  return write_key(k, {{nullptr, kClassName},
                       {L"AppID", kAxAPPIDText},
                       {L"LocalizedString", L"@" + module + L",-101"}}) &&
         write_key(k + L"\\ProgID", {{nullptr, kProgId}}) &&
         write_key(k + L"\\VersionIndependentProgID", {{nullptr, kIndependentProgId}}) &&
         write_key(k + L"\\Programmable", {}) &&
         write_key(k + L"\\InprocServer32",
                   {{nullptr, module}, {L"ThreadingModel", L"Apartment"}}) &&
         write_key(k + L"\\Control", {}) && write_key(k + L"\\Insertable", {}) &&
         write_key(k + L"\\ToolboxBitmap32", {{nullptr, module + L", 101"}}) &&
         write_key(k + L"\\MiscStatus", {{nullptr, L"0"}}) &&
         // 0x20191: set client site first, activate when visible, inside-out,
         // can't link inside, recompose on resize.
         write_key(k + L"\\MiscStatus\\1", {{nullptr, L"131473"}}) &&
         write_key(k + L"\\TypeLib", {{nullptr, kAxLIBIDText}}) &&
         write_key(k + L"\\Version", {{nullptr, L"1.0"}}) &&
         write_dword(k + L"\\Elevation", L"Enabled", 1);
}

bool write_app_id() {
  // DllSurrogate lets COM host the DLL in a separate process, which a request for a local server,
  // such as the elevated instance, depends on.
  return write_key(kAppIdKey, {{nullptr, kAppIdName}, {L"DllSurrogate", L""}}) &&
         write_dword(kAppIdKey, L"ROTFlags", 1) &&
         write_key(kAppIdDllKey, {{L"AppID", kAxAPPIDText}});
}

SYSKIND own_syskind() { return sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32; }

}  // namespace

HRESULT register_server() {
  const std::wstring module = module_path();
  if (module.empty()) return SELFREG_E_CLASS;
  if (!write_prog_ids() || !write_class(module) || !write_app_id()) return SELFREG_E_CLASS;
  ITypeLib* library = nullptr;
  // REGKIND_REGISTER registers the library as part of loading it, so the pointer is not needed
  // afterwards and is released.
  const HRESULT hr = LoadTypeLibEx(module.c_str(), REGKIND_REGISTER, &library);
  if (FAILED(hr)) return SELFREG_E_TYPELIB;
  library->Release();
  return S_OK;
}

HRESULT unregister_server() {
  // The results are ignored so that a missing key does not keep the others from going. The
  // versioned ProgID is a sibling of the independent one, not a subkey, and needs its own entry.
  for (const std::wstring& key : {kProgId, kIndependentProgId, kClassKey, kAppIdKey, kAppIdDllKey})
    RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  GUID libid{};
  if (FAILED(CLSIDFromString(kAxLIBIDText, &libid))) return SELFREG_E_TYPELIB;
  const HRESULT hr = UnRegisterTypeLib(libid, 1, 0, LANG_NEUTRAL, own_syskind());
  // TYPE_E_REGISTRYACCESS from the type library call is accepted as success; other failures give
  // SELFREG_E_TYPELIB.
  return SUCCEEDED(hr) || hr == TYPE_E_REGISTRYACCESS ? S_OK : SELFREG_E_TYPELIB;
}

}  // namespace axcom
