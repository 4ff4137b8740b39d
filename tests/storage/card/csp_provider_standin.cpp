// A stand-in for a smart card's CryptoAPI provider, for the tests under
// Wine: every call goes to Wine's own provider (rsaenh.dll), which keeps
// the key containers, their keys and the signatures, except the
// certificate of a key (KP_CERTIFICATE), which a card's provider keeps and
// rsaenh answers with NTE_BAD_TYPE. The stand-in keeps that certificate
// per key container in the registry (the provider's library is loaded and
// freed with each context, so it keeps nothing in memory between them).
#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Exports the CryptoAPI provider entry points and passes them to rsaenh, adding only a certificate
// store. Key calls receive a context handle but no container name, so CPAcquireContext records the
// name for each handle, and the certificate branches of CPSetKeyParam and CPGetKeyParam look it up
// again. That name is the registry value's name under this key of the current user.
// CPReleaseContext forgets the handle but leaves the certificate; deleting the key set removes it.
// The handle map is shared by all threads, and registry work is done outside its lock.
constexpr const char* kStore = "Software\\TravoTest\\CspProviderStandin";

// Guards containers only, and is held just for the map access, never during a call into rsaenh.
std::mutex lock;
std::map<HCRYPTPROV, std::string> containers;  // the open contexts' containers

// The static loads the library once, on first use, and it is not freed here, so the looked-up
// addresses stay valid between calls.
FARPROC real(const char* name) {
  static HMODULE rsaenh = LoadLibraryA("rsaenh.dll");
  return rsaenh != nullptr ? GetProcAddress(rsaenh, name) : nullptr;
}

// Calls rsaenh's function of the same name and type.
#define RSAENH(name, ...) reinterpret_cast<decltype(&name)>(real(#name))(__VA_ARGS__)

// A null or empty name means the default container, which is filed under the user's name.
// Acquiring with null and later deleting with "" therefore reach the same registry value.
std::string container_of(LPSTR name) {
  if (name != nullptr && name[0] != '\0') return name;
  char user[256] = {};
  DWORD length = sizeof user;
  return GetUserNameA(user, &length) ? user : "";
}

// Copies the name out under the lock, so the caller can go on using it after another thread has
// released the context. An unknown handle gives false and leaves *name alone.
bool container_for(HCRYPTPROV prov, std::string* name) {
  const std::lock_guard<std::mutex> guard(lock);
  const auto c = containers.find(prov);
  if (c == containers.end()) return false;
  *name = c->second;
  return true;
}

bool load_certificate(const std::string& container, std::vector<BYTE>* cert) {
  DWORD size = 0;
  // The first call asks only for the size, the second fetches the bytes. A missing value, one that
  // is not binary and an empty one all count as no certificate.
  if (RegGetValueA(HKEY_CURRENT_USER, kStore, container.c_str(), RRF_RT_REG_BINARY, nullptr,
                   nullptr, &size) != ERROR_SUCCESS ||
      size == 0)
    return false;
  cert->resize(size);
  return RegGetValueA(HKEY_CURRENT_USER, kStore, container.c_str(), RRF_RT_REG_BINARY, nullptr,
                      cert->data(), &size) == ERROR_SUCCESS;
}

// Null data deletes the value, and size is then ignored. Deleting a value that does not exist
// returns false.
bool save_certificate(const std::string& container, const BYTE* data, DWORD size) {
  HKEY key = nullptr;
  // Opens the key or creates it when absent, so the first save needs no setup. KEY_SET_VALUE is
  // enough for both setting and deleting a value.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kStore, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const bool ok = data == nullptr ? RegDeleteValueA(key, container.c_str()) == ERROR_SUCCESS
                                  : RegSetValueExA(key, container.c_str(), 0, REG_BINARY, data,
                                                   size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

}  // namespace

extern "C" {

// The provider table (VTableProvStruc) is only passed on.
__declspec(dllexport) BOOL WINAPI
    CPAcquireContext(HCRYPTPROV* prov, LPSTR container, DWORD flags, void* table) {
  // The macro casts to the type of the export declared here, so each signature in this file must
  // match rsaenh's exactly. On failure nothing is recorded and rsaenh's last error stands.
  if (!RSAENH(CPAcquireContext, prov, container, flags, table)) return FALSE;
  // Deleting a key set yields no usable handle, so there is nothing to put in the map. The result
  // of the removal is ignored because the container may never have had a certificate.
  if (flags & CRYPT_DELETEKEYSET) {
    save_certificate(container_of(container), nullptr, 0);
    return TRUE;
  }
  const std::lock_guard<std::mutex> guard(lock);
  // Assignment replaces an old entry, should a handle value come round again.
  containers[*prov] = container_of(container);
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI CPReleaseContext(HCRYPTPROV prov, DWORD flags) {
  {
    const std::lock_guard<std::mutex> guard(lock);
    // Erased before rsaenh lets go of the handle: afterwards another thread could be given the
    // same value, and a late erase would remove its new entry.
    containers.erase(prov);
  }
  return RSAENH(CPReleaseContext, prov, flags);
}

// For the certificate the key handle and flags are not looked at: a container has one certificate,
// whichever of its keys is asked about.
__declspec(dllexport) BOOL WINAPI CPGetKeyParam(HCRYPTPROV prov, HCRYPTKEY key, DWORD param,
                                                LPBYTE data, LPDWORD length, DWORD flags) {
  if (param != KP_CERTIFICATE) return RSAENH(CPGetKeyParam, prov, key, param, data, length, flags);
  std::string container;
  std::vector<BYTE> cert;
  if (!container_for(prov, &container) || !load_certificate(container, &cert)) {
    SetLastError(NTE_NOT_FOUND);
    return FALSE;
  }
  const DWORD size = static_cast<DWORD>(cert.size());
  // The usual two-step query: null data returns just the size with success, a short buffer fails
  // but still reports the size. For an 804-byte certificate and a 500-byte buffer, *length becomes
  // 804 and nothing is copied.
  if (data != nullptr && *length < size) {
    *length = size;
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  if (data != nullptr) std::copy(cert.begin(), cert.end(), data);
  *length = size;
  return TRUE;
}

// The certificate's length is that of its DER encoding (at most 64 KB).
__declspec(dllexport) BOOL WINAPI
    CPSetKeyParam(HCRYPTPROV prov, HCRYPTKEY key, DWORD param, const BYTE* data, DWORD flags) {
  if (param != KP_CERTIFICATE) return RSAENH(CPSetKeyParam, prov, key, param, data, flags);
  std::string container;
  // The null test must come first, as the next ones read the data. 0x30 0x82 is a DER SEQUENCE
  // whose length takes two bytes; shorter or longer length forms are refused.
  if (data == nullptr || data[0] != 0x30 || data[1] != 0x82 || !container_for(prov, &container)) {
    SetLastError(NTE_BAD_DATA);
    return FALSE;
  }
  // The call carries no length, so it is taken from the header: 30 82 03 20 gives 4 + 0x320 = 804
  // bytes, the 4 being the header itself.
  const DWORD size = 4 + (static_cast<DWORD>(data[2]) << 8 | data[3]);
  return save_certificate(container, data, size) ? TRUE : FALSE;
}

// The rest is rsaenh's.
__declspec(dllexport) BOOL WINAPI CPGenKey(HCRYPTPROV p, ALG_ID a, DWORD f, HCRYPTKEY* k) {
  // A new key in the container leaves the stored certificate as it was; only CPSetKeyParam
  // replaces it.
  return RSAENH(CPGenKey, p, a, f, k);
}
__declspec(dllexport) BOOL WINAPI
    CPDeriveKey(HCRYPTPROV p, ALG_ID a, HCRYPTHASH h, DWORD f, HCRYPTKEY* k) {
  return RSAENH(CPDeriveKey, p, a, h, f, k);
}
// Ends the key handle only. The certificate belongs to the container and can still be read through
// another handle.
__declspec(dllexport) BOOL WINAPI CPDestroyKey(HCRYPTPROV p, HCRYPTKEY k) {
  return RSAENH(CPDestroyKey, p, k);
}
__declspec(dllexport) BOOL WINAPI CPSetProvParam(HCRYPTPROV p, DWORD n, const BYTE* d, DWORD f) {
  return RSAENH(CPSetProvParam, p, n, d, f);
}
// Questions about the provider, such as its name or container, get rsaenh's answers and do not
// consult the map.
__declspec(dllexport) BOOL WINAPI
    CPGetProvParam(HCRYPTPROV p, DWORD n, LPBYTE d, LPDWORD l, DWORD f) {
  return RSAENH(CPGetProvParam, p, n, d, l, f);
}
__declspec(dllexport) BOOL WINAPI
    CPSetHashParam(HCRYPTPROV p, HCRYPTHASH h, DWORD n, const BYTE* d, DWORD f) {
  return RSAENH(CPSetHashParam, p, h, n, d, f);
}
__declspec(dllexport) BOOL WINAPI
    CPGetHashParam(HCRYPTPROV p, HCRYPTHASH h, DWORD n, LPBYTE d, LPDWORD l, DWORD f) {
  return RSAENH(CPGetHashParam, p, h, n, d, l, f);
}
__declspec(dllexport) BOOL WINAPI
    CPExportKey(HCRYPTPROV p, HCRYPTKEY k, HCRYPTKEY pub, DWORD t, DWORD f, LPBYTE d, LPDWORD l) {
  return RSAENH(CPExportKey, p, k, pub, t, f, d, l);
}
// As with CPGenKey, the certificate does not follow the key: after an import it has to be set
// separately.
__declspec(dllexport) BOOL WINAPI
    CPImportKey(HCRYPTPROV p, const BYTE* d, DWORD l, HCRYPTKEY pub, DWORD f, HCRYPTKEY* k) {
  return RSAENH(CPImportKey, p, d, l, pub, f, k);
}
__declspec(dllexport) BOOL WINAPI CPEncrypt(HCRYPTPROV p, HCRYPTKEY k, HCRYPTHASH h, BOOL last,
                                            DWORD f, LPBYTE d, LPDWORD l, DWORD size) {
  return RSAENH(CPEncrypt, p, k, h, last, f, d, l, size);
}
__declspec(dllexport) BOOL WINAPI
    CPDecrypt(HCRYPTPROV p, HCRYPTKEY k, HCRYPTHASH h, BOOL last, DWORD f, LPBYTE d, LPDWORD l) {
  return RSAENH(CPDecrypt, p, k, h, last, f, d, l);
}
__declspec(dllexport) BOOL WINAPI
    CPCreateHash(HCRYPTPROV p, ALG_ID a, HCRYPTKEY k, DWORD f, HCRYPTHASH* h) {
  return RSAENH(CPCreateHash, p, a, k, f, h);
}
__declspec(dllexport) BOOL WINAPI
    CPHashData(HCRYPTPROV p, HCRYPTHASH h, const BYTE* d, DWORD l, DWORD f) {
  return RSAENH(CPHashData, p, h, d, l, f);
}
__declspec(dllexport) BOOL WINAPI
    CPHashSessionKey(HCRYPTPROV p, HCRYPTHASH h, HCRYPTKEY k, DWORD f) {
  return RSAENH(CPHashSessionKey, p, h, k, f);
}
// Signs with the container's key chosen by spec; the stored certificate plays no part.
__declspec(dllexport) BOOL WINAPI CPSignHash(HCRYPTPROV p, HCRYPTHASH h, DWORD spec, LPCWSTR text,
                                             DWORD f, LPBYTE sig, LPDWORD l) {
  return RSAENH(CPSignHash, p, h, spec, text, f, sig, l);
}
__declspec(dllexport) BOOL WINAPI CPDestroyHash(HCRYPTPROV p, HCRYPTHASH h) {
  return RSAENH(CPDestroyHash, p, h);
}
__declspec(dllexport) BOOL WINAPI CPVerifySignature(HCRYPTPROV p, HCRYPTHASH h, const BYTE* sig,
                                                    DWORD l, HCRYPTKEY pub, LPCWSTR text, DWORD f) {
  return RSAENH(CPVerifySignature, p, h, sig, l, pub, text, f);
}
__declspec(dllexport) BOOL WINAPI CPGenRandom(HCRYPTPROV p, DWORD l, LPBYTE d) {
  return RSAENH(CPGenRandom, p, l, d);
}
// The handle is rsaenh's own, so it can go straight back into the other forwarded calls.
__declspec(dllexport) BOOL WINAPI CPGetUserKey(HCRYPTPROV p, DWORD spec, HCRYPTKEY* k) {
  return RSAENH(CPGetUserKey, p, spec, k);
}
__declspec(dllexport) BOOL WINAPI
    CPDuplicateHash(HCRYPTPROV p, HCRYPTHASH h, DWORD* r, DWORD f, HCRYPTHASH* out) {
  return RSAENH(CPDuplicateHash, p, h, r, f, out);
}
__declspec(dllexport) BOOL WINAPI
    CPDuplicateKey(HCRYPTPROV p, HCRYPTKEY k, DWORD* r, DWORD f, HCRYPTKEY* out) {
  return RSAENH(CPDuplicateKey, p, k, r, f, out);
}

}  // extern "C"
