/*
 * Fetches the trusted root's trust list from its directory, verifies it with the root's
 * certificate, decodes it and lets TI_CheckCtl look for the certificate. The order matters: what
 * gets decoded is the content T_VerifyCtl put out, not the fetched message.
 */
#include "services/validate/trust_list_route.h"

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/asn1/trust_list.h"
#include "services/cms/trust_list_verify.h"
#include "services/ldap/ldap_client.h"
#include "services/validate/server_lists.h"
#include "services/validate/trust_list_check.h"
#include "services/validate/validate_codes.h"
#include "storage/config/verify_context.h"

namespace {

// A toolkit block freed with the scope.
struct Block {
  // The destructor frees through ctx, so the context must outlive the block.
  T_CONTEXT* ctx;
  CSSM_DATA data{0, nullptr};
  ~Block() { T_Free(ctx, data.Data); }
};

int fetch_trust_list(T_VERIFY_CONTEXT* vctx, CSSM_DATA* out) {
  T_CONTEXT* ctx = vctx->owner;
  const char* name = vctx->trustedRootName;
  if (name == nullptr || name[0] == '\0') return T_ERR_VAL_NOT_TRUSTED;
  char* host = nullptr;
  int port = 0;
  int rc = T_FindDirServer(ctx, nullptr, name, &host, &port);
  // A lookup can succeed with a null host, so the text is tested as well as the code.
  if (rc == 0 && host != nullptr && host[0] != '\0')
    rc = T_GetCtlFromDirectory(vctx, host, port, name, out);
  else
    rc = T_ERR_VAL_NOT_TRUSTED;
  // The host is a copy owned here and is freed whichever branch ran.
  T_Free(ctx, host);
  return rc == 0 ? 0 : T_ERR_VAL_NOT_TRUSTED;
}

}  // namespace

int TI_CheckCertByTrustList(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* cert) {
  // vctx is used without a test, so callers must pass one.
  T_CONTEXT* ctx = vctx->owner;
  const T_CERT_CHAIN_NODE* root = vctx->trustedRoot;
  if (root == nullptr || root->cert == nullptr) return T_ERR_VAL_NOT_TRUSTED;
  Block message{ctx};
  if (fetch_trust_list(vctx, &message.data) != 0) return T_ERR_VAL_NOT_TRUSTED;
  Block content{ctx};
  if (T_VerifyCtl(ctx, &message.data, &content.data, root->cert) != 0)
    return T_ERR_VAL_NOT_TRUSTED;
  // Declared before ctl, so it is destroyed after the value that decodes with it.
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  tk::PduValue<asn1::CertificateTrustList> ctl(ctx, world.get(), asn1::pdu::kCertificateTrustList);
  if (!ctl.decode(content.data.Data, content.data.Length)) return T_ERR_ASN1_DECODE;
  return TI_CheckCtl(vctx, cert, ctl.get()) == 0 ? 0 : T_ERR_VAL_NOT_TRUSTED;
}
