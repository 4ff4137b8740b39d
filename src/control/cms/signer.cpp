/*
 * Makes a certificate set current, reads its signing material, checks it and produces signed data.
 * The steps share c->current, so the wanted set must be current before AxSignContent runs the
 * rest. AxSignerMaterial carries the buffers from reading through checking to signing. CryptoAPI
 * and PKCS#11 sets have no key read from the medium, which is why several steps branch on the
 * media kind.
 */
#include "control/cms/signer.h"

#include <cstring>

#include "control/errors.h"
#include "control/operations.h"
#include "control/select/certset.h"
#include "control/verify/cert_verify.h"
#include "env/alloc.h"
#include "foundation/text/strings.h"
#include "services/cms/signed_data.h"
#include "services/validate/chain_build.h"
#include "services/validate/validate_front.h"
#include "storage/chain/cert_chain_store.h"
#include "storage/config/ca_list.h"
#include "storage/config/config_common.h"
#include "storage/media/media_items.h"

namespace {

// An empty DN on either side never matches, so a control with no current set is not taken for the
// named one. The comparison is case-sensitive and bounded by the size of the field.
bool names_current(const AxControl* c, const char* dn) {
  return !AxEmpty(dn) && c->current.userFolder[0] != '\0' &&
         std::strncmp(dn, c->current.userFolder, sizeof c->current.userFolder) == 0;
}

int store_class(const AxControl* c) { return c->selStoreClass < 0 ? 1 : c->selStoreClass; }

bool key_on_medium(const T_MEDIA_INFO& mi) {
  return mi.mediaKind != T_MEDIA_CSP && mi.mediaKind != T_MEDIA_PKCS11;
}

// The CA certificates above the signer, from the local stores and the
// directory, as one DER sequence. The path needs no CRLs.
int fetch_ca_path(T_CONTEXT* ctx, const CSSM_DATA& cert, CSSM_DATA* out) {
  constexpr int kNoCrls = 2;
  constexpr int kLocalThenDirectories = 0;
  T_CERT_CHAIN_NODE* chain = nullptr;
  int code = T_GetCertChain(ctx, &cert, 1, kNoCrls, kLocalThenDirectories, &chain);
  T_SetCaDirectoryServers(ctx);
  if (code == 0) code = T_GetCertPathEncoded(ctx, chain, out);
  T_FreeCertChain(ctx, chain);
  return code;
}

}  // namespace

int AxOpenSignerSet(AxControl* c, const char* dn, const char* password) {
  const bool csp = c->current.mediaKind == T_MEDIA_CSP;
  if (csp && (AxEmpty(dn) || names_current(c, dn))) return AxSetError(c, 0);
  return AxOpenCertset(c, dn, password, 1);
}

int AxOpenSignerSetByPolicy(AxControl* c, const char* dn, const char* password, int flag) {
  if (AxEmpty(dn)) {
    char* chosen = AxSelectCert_Policy(c, flag);
    // A missing choice must not come back as 0, which callers read as success, so -1 is recorded
    // when the selection left no error of its own.
    if (chosen == nullptr) return c->lastError != 0 ? c->lastError : AxSetError(c, -1);
    T_Free(nullptr, chosen);
    return 0;
  }
  // The current set is reused only when nothing more has to be asked for: a set with its key on
  // the medium needs a password already held, a CryptoAPI or PKCS#11 set does not.
  if (names_current(c, dn) &&
      (c->current.password[0] != '\0' || !key_on_medium(c->current)))
    return AxSetError(c, 0);
  return AxOpenCertset(c, dn, password, 1);
}

int AxReadSignerMaterial(AxControl* c, T_CONTEXT* ctx, AxSignerMaterial& m) {
  const int sc = store_class(c);
  int code = T_ReadMediaItem(ctx, &c->current, T_ITEM_SIGN_CERT, sc, &m.cert.data);
  // For a CryptoAPI or PKCS#11 set the certificate is all that is read; key and caCerts stay empty
  // and the code is 0.
  if (code != 0 || !key_on_medium(c->current)) return code;
  code = T_ReadMediaItem(ctx, &c->current, T_ITEM_SIGN_KEY, sc, &m.key.data);
  if (code != 0) return code;
  // A medium without a "CaPubs" bundle is the common case.
  if (T_ReadMediaItem(ctx, &c->current, T_ITEM_CA_CERTS, sc, &m.caCerts.data) != 0)
    m.caCerts.reset();
  return 0;
}

int AxCheckSigner(AxControl* c, T_CONTEXT* ctx, AxSignerMaterial& m) {
  const T_CONFIG_COMMON* cfg = T_GetConfigInfo(ctx);
  if (cfg == nullptr) return 0;
  // The control's validation of its own set: the configured method, the
  // chain from the local stores (whose stored root is the trusted one), and
  // the set's own key for a signed OCSP request.
  if (cfg->PKCS_SIGN_CVOP != 0) {
    // Validation comes before the CA certificates are completed, so a refused certificate causes
    // no fetch of its path.
    if (const int code = AxVerifyCert(ctx, &m.cert.data, &c->current, T_ITEM_SIGN_CERT, store_class(c));
        code != 0)
      return code;
  }
  return AxCompleteCaCerts(ctx, m);
}

int AxCompleteCaCerts(T_CONTEXT* ctx, AxSignerMaterial& m) {
  const T_CONFIG_COMMON* cfg = T_GetConfigInfo(ctx);
  // Certificates already read from the medium win. A fetch happens only when
  // PKCS_SIGN_ISCERTPATHINC is exactly 1 and caCerts is empty, and its failure code then stops the
  // signature.
  if (cfg == nullptr || cfg->PKCS_SIGN_ISCERTPATHINC != 1 || !m.caCerts.empty()) return 0;
  m.caCerts.reset();
  return fetch_ca_path(ctx, m.cert.data, &m.caCerts.data);
}

int AxSignWithCurrentSet(AxControl* c, T_CONTEXT* ctx, const AxSignerMaterial& m,
                         const CSSM_DATA& content, CSSM_DATA* out) {
  const T_MEDIA_INFO& set = c->current;
  if (set.mediaKind == T_MEDIA_PKCS11) {
    // This only points at the token object's bytes inside the current set, so the set must stay
    // unchanged until the call returns.
    const CSSM_DATA object{static_cast<uint32_t>(set.tokenObject.length), set.tokenObject.data};
    return T_GenSignedData(ctx, set.userFolder, set.pin, T_MEDIA_PKCS11, &object, &m.cert.data,
                           nullptr, &content, out);
  }
  // A CryptoAPI set comes this way too, with an empty key buffer; the media kind passed along
  // tells the two cases apart.
  return T_GenSignedData(ctx, nullptr, set.password, set.mediaKind, &m.key.data, &m.cert.data,
                         m.caCerts.empty() ? nullptr : &m.caCerts.data, &content, out);
}

int AxSignContent(AxControl* c, T_CONTEXT* ctx, const CSSM_DATA& content, CSSM_DATA* out) {
  AxSignerMaterial material(ctx);
  int code = AxReadSignerMaterial(c, ctx, material);
  if (code == 0) code = AxCheckSigner(c, ctx, material);
  if (code == 0) code = AxSignWithCurrentSet(c, ctx, material, content, out);
  return code;
}
