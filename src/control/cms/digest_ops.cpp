// DigestedData for text held in the page, and its check.
#include "control/cms/op_support.h"
#include "control/errors.h"
#include "control/operations.h"
#include "services/cms/cms_options.h"
#include "services/cms/digested_data.h"
#include "storage/config/config_common.h"

namespace {

// Stands in for a negative hashAlg; zero and above are passed on as given.
constexpr int kSha1 = 2;
// The message's digest is not the one of the page's content.
constexpr int kOtherDigest = 60020;

}  // namespace

char* AxGenDigestedData(AxControl* c, const char* data, int hashAlg) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  if (AxEmpty(data)) {
    AxSetError(c, AXERR_INVALID_INPUT);
    return nullptr;
  }
  const T_CONFIG_COMMON* cfg = T_GetConfigInfo(ctx);
  // The option is 1 for a non-zero setting and 2 for zero or no configuration, so the flag itself
  // must not be passed on. The content setting goes through unchanged, with 1 as its default.
  const int pathWord = cfg != nullptr && cfg->PKCS_SIGN_ISCERTPATHINC != 0 ? 1 : 2;
  const int contentWord = cfg != nullptr ? cfg->PKCS_SIGN_ISCONTENTINC : 1;
  // The options have to be set first: T_GenDigestedData takes only the context and the content, so
  // the hash choice reaches it through ctx.
  int code = T_SetCMSOptions(ctx, hashAlg < 0 ? kSha1 : hashAlg, 0, pathWord, contentWord, 1);
  AxBuffer der(ctx);
  const CSSM_DATA content = AxTextBytes(data);
  if (code == 0) code = T_GenDigestedData(ctx, &content, &der.data);
  if (code != 0) {
    AxSetErrorBoth(c, ctx, code);
    return nullptr;
  }
  // Success leaves the last error as it was.
  const int before = c->lastError;
  char* out = AxBase64Result(c, ctx, der.data);
  // Restored only on success, so an error from a failed encoding stays visible.
  if (out != nullptr) c->lastError = before;
  return out;
}

char* AxVerifyDigestedData(AxControl* c, const char* message, const char* content) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  if (AxEmpty(message)) {
    AxSetError(c, AXERR_INVALID_INPUT);
    return nullptr;
  }
  AxBuffer der(ctx);
  AxBuffer carried(ctx);
  const CSSM_DATA detached = AxTextBytes(content);
  // Empty content means the page supplied none; the message's own content is then extracted and
  // returned.
  const bool isDetached = detached.Length != 0;
  int code = AxReadMessage(ctx, message, std::string(), &der.data);
  if (code == 0) code = T_VerifyDigestedData(ctx, &der.data, isDetached ? &detached : nullptr);
  if (code == 0 && !isDetached) code = T_GetDigestedDataContent(ctx, &der.data, &carried.data);
  // For content from the page, a passed digest check is not enough: it must also agree with what
  // the message carries, else 60020.
  if (code == 0 && isDetached &&
      !AxSameAsCarried(ctx, der.data, detached, T_GetDigestedDataContent))
    code = kOtherDigest;
  if (code != 0) {
    AxSetError(c, code);
    return nullptr;
  }
  char* out = AxCopyResult(c, isDetached ? detached : carried.data);
  // Unlike generation, a successful check resets the last error to 0.
  if (out != nullptr) AxSetError(c, 0);
  return out;
}
