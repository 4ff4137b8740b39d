// The system's cryptographic providers (CryptoAPI): SHA-1 RSA signatures,
// and the certificate a provider keeps with its signature key (a smart card
// served through its maker's provider). Where the platform has none, every
// call answers that no provider can be opened.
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

enum class CspCertStatus {
  ok,
  no_context,      // the provider cannot be opened
  no_key,          // it has no signature key
  no_length,       // the certificate's length cannot be asked
  no_memory,       // no buffer of that length
  no_certificate,  // the certificate cannot be read
};

// Opens the provider (no container, PROV_RSA_FULL), takes its AT_SIGNATURE
// key and reads the key's KP_CERTIFICATE into `out`. The provider and the
// key are released whatever happens.
CspCertStatus read_provider_certificate(const char* provider, std::vector<uint8_t>& out);

}  // namespace plat
