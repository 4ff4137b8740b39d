// SHA-1 RSA signatures through the system's cryptographic providers
// (CryptoAPI). Where the platform has none, every call answers
// kNoProvider.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace plat {

enum class CapiStatus {
  kOk,
  kNoProvider,  // the provider, its container or its signature key cannot be opened
  kBadKey,      // the public key does not decode or import
  kHashFailed,
  kSignFailed,
  kInvalid,  // the signature does not verify
};

// Signs SHA-1(data) with the signature key of the named full-RSA provider's
// default container. The signature is as the provider gives it: least
// significant byte first.
CapiStatus capi_sign_sha1(const char* provider, std::span<const uint8_t> data,
                          std::vector<uint8_t>& signature);

// Verifies a signature over SHA-1(data), its bytes in the provider's order
// (least significant first), with a DER RSAPublicKey, through the default
// full-RSA provider.
CapiStatus capi_verify_sha1(std::span<const uint8_t> publicKeyDer, std::span<const uint8_t> data,
                            std::span<const uint8_t> signature);

}  // namespace plat
