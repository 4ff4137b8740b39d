#include <windows.h>
#include <wincrypt.h>

#include <limits>
#include <new>

#include "plat/capi.h"

namespace plat {

namespace {

// The handles of one call, released on every path.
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

struct Hash {
  HCRYPTHASH handle = 0;
  ~Hash() {
    if (handle != 0) CryptDestroyHash(handle);
  }
};

bool fits(std::span<const uint8_t> bytes) {
  return bytes.size() <= std::numeric_limits<DWORD>::max();
}

bool sha1_of(HCRYPTPROV provider, std::span<const uint8_t> data, Hash& hash) {
  return fits(data) && CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash.handle) &&
         CryptHashData(hash.handle, data.data(), static_cast<DWORD>(data.size()), 0);
}

}  // namespace

CapiStatus capi_sign_sha1(const char* providerName, std::span<const uint8_t> data,
                          std::vector<uint8_t>& signature) {
  Provider provider;
  Key key;
  if (!CryptAcquireContextA(&provider.handle, nullptr, providerName, PROV_RSA_FULL, 0) ||
      !CryptGetUserKey(provider.handle, AT_SIGNATURE, &key.handle)) {
    return CapiStatus::kNoProvider;
  }
  Hash hash;
  if (!sha1_of(provider.handle, data, hash)) return CapiStatus::kHashFailed;
  DWORD length = 0;
  if (!CryptSignHashA(hash.handle, AT_SIGNATURE, nullptr, 0, nullptr, &length)) {
    return CapiStatus::kSignFailed;
  }
  signature.assign(length, 0);
  if (!CryptSignHashA(hash.handle, AT_SIGNATURE, nullptr, 0, signature.data(), &length)) {
    return CapiStatus::kSignFailed;
  }
  signature.resize(length);
  return CapiStatus::kOk;
}

CapiStatus capi_verify_sha1(std::span<const uint8_t> publicKeyDer, std::span<const uint8_t> data,
                            std::span<const uint8_t> signature) {
  // Only a public key is used: no key container is needed.
  Provider provider;
  if (!CryptAcquireContextA(&provider.handle, nullptr, nullptr, PROV_RSA_FULL,
                            CRYPT_VERIFYCONTEXT)) {
    return CapiStatus::kNoProvider;
  }
  if (!fits(publicKeyDer) || !fits(signature)) return CapiStatus::kBadKey;
  DWORD blobLength = 0;
  if (!CryptDecodeObject(X509_ASN_ENCODING, RSA_CSP_PUBLICKEYBLOB, publicKeyDer.data(),
                         static_cast<DWORD>(publicKeyDer.size()), 0, nullptr, &blobLength)) {
    return CapiStatus::kBadKey;
  }
  std::vector<BYTE> blob(blobLength);
  Key key;
  if (!CryptDecodeObject(X509_ASN_ENCODING, RSA_CSP_PUBLICKEYBLOB, publicKeyDer.data(),
                         static_cast<DWORD>(publicKeyDer.size()), 0, blob.data(), &blobLength) ||
      !CryptImportKey(provider.handle, blob.data(), blobLength, 0, 0, &key.handle)) {
    return CapiStatus::kBadKey;
  }
  Hash hash;
  if (!sha1_of(provider.handle, data, hash)) return CapiStatus::kHashFailed;
  return CryptVerifySignatureA(hash.handle, signature.data(), static_cast<DWORD>(signature.size()),
                               key.handle, nullptr, 0)
             ? CapiStatus::kOk
             : CapiStatus::kInvalid;
}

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
