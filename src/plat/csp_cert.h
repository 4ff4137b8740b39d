// The certificate that a CryptoAPI provider keeps with its signature key
// (a smart card served through its maker's provider). Only Windows has
// CryptoAPI; elsewhere no provider can be opened.
#pragma once

#include <cstdint>
#include <vector>

namespace plat {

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
