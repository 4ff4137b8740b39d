// The file-signing pair: a ".sig" file beside (or in a folder apart from)
// the source, and its opening back into the content file.
#include <optional>
#include <string>

#include "control/cms/op_support.h"
#include "control/cms/signature_path.h"
#include "control/cms/signer.h"
#include "control/errors.h"
#include "control/operations.h"
#include "services/cms/signed_data.h"

namespace {

std::string text_or_empty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

char* AxSignedDataForFile(AxControl* c, const char* dn, const char*, const char*,
                          const char* srcFile, const char* saveFolder, int flag) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  if (AxEmpty(srcFile)) {
    AxSetError(c, AXERR_INVALID_INPUT);
    return nullptr;
  }
  const std::string signature = AxSignatureFileFor(srcFile, text_or_empty(saveFolder));
  // The password argument is not used; a held one or the prompt opens the set.
  if (AxOpenSignerSetByPolicy(c, dn, nullptr, flag) != 0) return nullptr;
  AxBuffer content(ctx);
  AxBuffer der(ctx);
  int code = AxReadPageFile(ctx, srcFile, &content.data);
  if (code == 0) code = AxSignContent(c, ctx, content.data, &der.data);
  if (code == 0) code = AxWritePageFile(ctx, signature.c_str(), der.data);
  if (code != 0) {
    AxSetError(c, code);
    return nullptr;
  }
  return AxBase64Result(c, ctx, der.data);
}

char* AxVerifySignedDataForFile(AxControl* c, const char*, const char* signatureFile, const char*,
                                const char*, const char* savePath, int) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  const std::optional<std::string> target =
      AxEmpty(signatureFile) ? std::nullopt
                             : AxContentFileFor(signatureFile, text_or_empty(savePath));
  if (!target) {
    AxSetError(c, AXERR_INVALID_INPUT);
    return nullptr;
  }
  AxBuffer der(ctx);
  AxBuffer content(ctx);
  int code = AxReadPageFile(ctx, signatureFile, &der.data);
  if (code == 0) code = T_VerifySignedData(ctx, &der.data, nullptr, nullptr);
  if (code == 0) code = T_GetSignedDataContent(ctx, &der.data, &content.data);
  if (code == 0) code = AxWritePageFile(ctx, target->c_str(), content.data);
  if (code != 0) {
    AxSetError(c, code);
    return nullptr;
  }
  char* out = AxCopyResult(c, AxTextBytes(target->c_str()));
  if (out != nullptr) AxSetError(c, 0);
  return out;
}
