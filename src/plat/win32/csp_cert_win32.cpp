#include <windows.h>
#include <wincrypt.h>

#include <new>

#include "plat/csp_cert.h"

namespace plat {

namespace {

struct Provider {
  HCRYPTPROV handle = 0;
  ~Provider() {
    if (handle != 0) CryptReleaseContext(handle, 0);
  }
};

struct Key {
  HCRYPTKEY handle = 0;
  ~Key() {
    if (handle != 0) CryptDestroyKey(handle);
  }
};

}  // namespace

CspCertStatus read_provider_certificate(const char* provider, std::vector<uint8_t>& out) {
  out.clear();
  Provider prov;
  if (!CryptAcquireContextA(&prov.handle, nullptr, provider, PROV_RSA_FULL, 0)) {
    prov.handle = 0;
    return CspCertStatus::no_context;
  }
  Key key;
  if (!CryptGetUserKey(prov.handle, AT_SIGNATURE, &key.handle)) {
    key.handle = 0;
    return CspCertStatus::no_key;
  }
  DWORD length = 0;
  if (!CryptGetKeyParam(key.handle, KP_CERTIFICATE, nullptr, &length, 0) || length == 0)
    return CspCertStatus::no_length;
  try {
    out.resize(length);
  } catch (const std::bad_alloc&) {
    return CspCertStatus::no_memory;
  }
  if (!CryptGetKeyParam(key.handle, KP_CERTIFICATE, out.data(), &length, 0) ||
      length > out.size()) {
    out.clear();
    return CspCertStatus::no_certificate;
  }
  out.resize(length);
  return CspCertStatus::ok;
}

}  // namespace plat
