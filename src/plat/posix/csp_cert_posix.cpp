/*
 * Empties the caller's buffer and reports no context, whatever the name.
 */
#include "plat/csp_cert.h"

namespace plat {

CspCertStatus read_provider_certificate(const char*, std::vector<uint8_t>& out) {
  out.clear();
  return CspCertStatus::no_context;
}

}  // namespace plat
