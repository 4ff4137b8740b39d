// The local CA and root-CA stores as chain building and chain storage use
// them. The root-CA trust layer owns those stores and installs its calls
// here; until it has, a lookup finds nothing and a save stores nothing.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

struct T_CA_STORE_CALLS {
  // The certificate whose subject DN equals dn (ASCII case ignored) in the
  // store class (3 CA, 4 root) of the hard disk: 0 with out filled (T_Free),
  // -1 none.
  int (*getCaCertByName)(T_CONTEXT* ctx, const char* dn, int storeClass, CSSM_DATA* out);
  // The root certificate of a key algorithm (7 RSA) from a source (1 the
  // local root store): 0 with out filled, -1 none.
  int (*getRootCert)(T_CONTEXT* ctx, int keyAlg, int location, CSSM_DATA* out);
  // Store an intermediate CA certificate, or a root certificate.
  int (*saveCaCert)(T_CONTEXT* ctx, const CSSM_DATA* cert);
  int (*saveRootCert)(T_CONTEXT* ctx, const CSSM_DATA* cert);
};

// Installs the calls (copied; null restores the empty ones).
void TI_SetCaStoreCalls(const T_CA_STORE_CALLS* calls);
// The calls in force; every pointer is set.
const T_CA_STORE_CALLS& TI_CaStoreCalls();
