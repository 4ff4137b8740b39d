// No cryptographic providers on POSIX.
#include "plat/capi.h"

namespace plat {

// Every call fails at once with a fixed status: signing leaves its output vector as it was, while
// reading a certificate empties its own first.
CapiStatus capi_sign_sha1(const char*, std::span<const uint8_t>, std::vector<uint8_t>&) {
  return CapiStatus::kNoProvider;
}

CapiStatus capi_verify_sha1(std::span<const uint8_t>, std::span<const uint8_t>,
                            std::span<const uint8_t>) {
  return CapiStatus::kNoProvider;
}

CspCertStatus read_provider_certificate(const char*, std::vector<uint8_t>& out) {
  out.clear();
  return CspCertStatus::no_context;
}

}  // namespace plat
