// What the validation operations take from the certificate stores: the
// chain above a certificate from the local CA store, the storing of a
// validated chain, the certificate search by name, the root CA certificate
// of the local store and the user's confirmation of a root. The storage
// and root-trust code installs its functions here; until then the chain
// comes from the directories, nothing is stored, searches ask the
// directories, no root is in the store and no root is confirmed.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "services/cms/named_cert.h"
#include "services/validate/validation_types.h"

struct AxVerifyServices {
  // The chain above cert (mode 1: the local stores only); *chain is freed
  // with T_FreeCertChainNodes, null after a failure.
  int (*getCertChain)(T_CONTEXT* ctx, const CSSM_DATA* cert, int pathOption, int crlOption,
                      int mode, T_CERT_CHAIN_NODE** chain) = nullptr;
  // Stores the chain's CA certificates (and CRLs with crlFlag nonzero).
  int (*saveCertChain)(T_CONTEXT* ctx, const T_CERT_CHAIN_NODE* chain, int mode,
                       int crlFlag) = nullptr;
  // Certificates of usage 3 or 4 for "|"-separated names (mode 2: the
  // directories only); the list is freed with T_FreeNamedCertList.
  int (*findCerts)(T_CONTEXT* ctx, const char* names, int usage, int mode,
                   T_NAMED_CERT_ENTRY** out) = nullptr;
  // The root CA certificate of a key algorithm from a source (1: the local
  // root-CA store) into *out (T_Free). 0, or -1 when there is none.
  int (*getRootCert)(T_CONTEXT* ctx, int keyAlg, int location, CSSM_DATA* out) = nullptr;
  // The user compares the root's fingerprint: 0 when he trusts it.
  int (*confirmRootCa)(T_CONTEXT* ctx, const CSSM_DATA* cert) = nullptr;
};

AxVerifyServices AxDefaultVerifyServices();
void AxSetVerifyServices(const AxVerifyServices& services);
const AxVerifyServices& AxGetVerifyServices();
