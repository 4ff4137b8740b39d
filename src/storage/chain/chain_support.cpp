/*
 * Turns the toolkit's DN test into a bool; a failed test counts as no.
 */
#include "storage/chain/chain_support.h"

#include "foundation/text/dn_utils.h"

namespace tk::chain {

bool is_gpki_dn(T_CONTEXT* ctx, const char* dn) {
  int government = 0;
  return dn != nullptr && T_IsGPKIDN(ctx, dn, &government) == 0 && government != 0;
}

}  // namespace tk::chain
