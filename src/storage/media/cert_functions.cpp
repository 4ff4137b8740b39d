// Small certificate functions shared by the storage layer's lists.
#include <cstring>

#include "env/result.h"
#include "foundation/text/cert_time.h"
#include "foundation/x509/algorithm.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/media/cert_node.h"

namespace {

// The basic-constraints text of a CA certificate names this subject type.
constexpr const char* kSubjectTypeCa = "\xc1\xd6\xc3\xbc\xc1\xbe\xb7\xf9=CA";

bool has_text(const char* text) { return text != nullptr && text[0] != '\0'; }

}  // namespace

// Gives 2 for a certificate whose constraints text lacks the CA marker, 0 for a CA whose subject
// and issuer texts are equal, and 1 for any other CA. Success leaves the context's last error
// alone.
int T_GetCertStoreClass(T_CERTMGR_CONTEXT* cm, const T_CERT_TEXT_INFO* cert, int* cls) {
  T_CONTEXT* ctx = cm != nullptr ? cm->owner : nullptr;
  if (cert == nullptr || cls == nullptr) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  if (std::strstr(cert->basicConstraints, kSubjectTypeCa) == nullptr)
    *cls = 2;
  else
    *cls = std::strcmp(cert->subject, cert->issuer) == 0 ? 0 : 1;
  return T_OK;
}

// Gives 3 when the text contains digitalSignature, even beside other usages, and 4 for any other
// non-empty text.
int T_GetKeyUsageKind(T_CONTEXT* ctx, const char* keyUsageText, int* usage) {
  if (!has_text(keyUsageText) || usage == nullptr) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  *usage = std::strstr(keyUsageText, "digitalSignature") != nullptr ? 3 : 4;
  return TI_SetResult(ctx, T_OK);
}

int T_CompareTimeText(T_CONTEXT* ctx, const char* a, const char* b) {
  if (!has_text(a) || !has_text(b)) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  const int saved = ctx != nullptr ? ctx->lastError : 0;
  // The converter reports failure through lastError, so it is cleared first; an older error would
  // otherwise make a valid time look unreadable.
  if (ctx != nullptr) ctx->lastError = T_OK;
  const time_t ta = T_TimeTextToTime(ctx, a);
  const bool aOk = ctx == nullptr || ctx->lastError == T_OK;
  const time_t tb = T_TimeTextToTime(ctx, b);
  const bool bOk = ctx == nullptr || ctx->lastError == T_OK;
  // Without a context a failed conversion cannot be noticed, so the comparison is refused.
  if (ctx == nullptr || !aOk || !bOk) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  // Only a successful comparison restores the earlier error.
  ctx->lastError = saved;
  return ta < tb ? -1 : (ta > tb ? 1 : 0);
}

int T_GetCertAlgorithm(T_CONTEXT* ctx, const CSSM_DATA* certificate, int kind, int* code,
                       int* curve, CSSM_DATA* parameters) {
  return T_GetCertKeyAlgorithm(ctx, certificate, kind, code, curve, parameters);
}
