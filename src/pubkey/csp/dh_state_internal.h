// The process-wide Diffie-Hellman state behind the service's DH descriptor,
// and the descriptor the last DH look-up chose.
#pragma once

#include "pubkey/csp/asymmetric.h"
#include "pubkey/dsa/dh.h"

namespace csp::detail {

// Set up on the first call; its parameters and private value then stay
// until they are replaced.
DH_STATE* dh_state();

// What CSP_LookupDHDescriptor stored; null before the first look-up.
const CSP_DH_DESCRIPTOR* current_dh_descriptor();

}  // namespace csp::detail
