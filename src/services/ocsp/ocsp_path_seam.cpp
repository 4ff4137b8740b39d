#include "services/ocsp/ocsp_path_seam.h"

namespace {

// "Not a certificate of the trusted root": nothing is trusted until path
// validation is installed.
constexpr int kErrUntrusted = 50049;

int no_chain(T_CONTEXT*, const CSSM_DATA*) { return kErrUntrusted; }
int no_local(T_CONTEXT*, const CSSM_DATA*, int) { return kErrUntrusted; }
int no_issuer(T_CONTEXT*, const CSSM_DATA*, CSSM_DATA*, char**) { return 50065; }

constexpr T_OCSP_PATH_CALLS kDefaults{no_chain, no_local, no_issuer};
T_OCSP_PATH_CALLS g_calls = kDefaults;

}  // namespace

void TI_SetOcspPathCalls(const T_OCSP_PATH_CALLS* calls) {
  g_calls = calls != nullptr ? *calls : kDefaults;
}

const T_OCSP_PATH_CALLS& TI_OcspPathCalls() { return g_calls; }
