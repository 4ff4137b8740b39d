// The file-signing pair: a ".sig" file beside (or in a folder apart from)
// the source, and its opening back into the content file.
#include <optional>
#include <string>

#include "control/cms/op_support.h"
#include "control/cms/signature_path.h"
#include "control/cms/signer.h"
#include "control/errors.h"
#include "control/operations.h"
#include "control/page/page_texts.h"
#include "control/verify/validate_ops.h"
#include "env/alloc.h"
#include "foundation/x509/cert_fields.h"
#include "services/cms/signed_data.h"

namespace {

std::string text_or_empty(const char* text) { return text != nullptr ? text : ""; }

char* fail(AxControl* c, int code) {
  AxSetError(c, code);
  return nullptr;
}

// The signer's certificate validated as a received message's is, with the
// caller's last error left alone: a failure here only asks the person.
bool signer_validates(AxControl* c, T_CONTEXT* ctx, const CSSM_DATA& message, std::string* dn) {
  AxBuffer signer(ctx);
  if (T_GetSignerCert(ctx, &message, &signer.data) != 0) return false;
  char* subject = nullptr;
  if (T_GetCertSubjectDN(ctx, &signer.data, &subject) == 0 && subject != nullptr) *dn = subject;
  T_Free(ctx, subject);
  const int saved = c->lastError;
  const bool valid = AxValidateCert_SelectOwner(c, &signer.data, nullptr, nullptr, 3, 0) == 0;
  c->lastError = saved;
  return valid;
}

}  // namespace

char* AxSignedDataForFile(AxControl* c, const char* dn, const char*, const char*,
                          const char* srcFile, const char* saveFolder, int flag) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  if (AxEmpty(srcFile)) return fail(c, AXERR_INVALID_INPUT);
  AxPageRequest request(ctx, kAxActionSignFile);
  std::string source, signature;
  const std::string named = AxSignatureFileFor(srcFile, text_or_empty(saveFolder));
  if (!AxPageReadFile(request, srcFile, &source) || !AxPageWriteFile(request, named.c_str(), &signature))
    return fail(c, AXERR_INVALID_INPUT);
  // The password argument is not used; a held one or the prompt opens the set.
  if (AxOpenSignerSetByPolicy(c, dn, nullptr, flag) != 0) return nullptr;
  request.certificate(c->current.userFolder);
  AxAskForHeldSet(c, request);
  if (const int code = request.confirm(); code != 0) return fail(c, code);
  AxBuffer content(ctx);
  AxBuffer der(ctx);
  int code = AxReadContent(ctx, nullptr, source, &content.data);
  if (code == 0) code = AxSignContent(c, ctx, content.data, &der.data);
  if (code == 0) code = AxWriteOutput(ctx, signature, der.data);
  if (code != 0) return fail(c, code);
  return AxBase64Result(c, ctx, der.data);
}

char* AxVerifySignedDataForFile(AxControl* c, const char*, const char* signatureFile, const char*,
                                const char*, const char* savePath, int) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  const std::optional<std::string> target =
      AxEmpty(signatureFile) ? std::nullopt
                             : AxContentFileFor(signatureFile, text_or_empty(savePath));
  if (!target) return fail(c, AXERR_INVALID_INPUT);
  AxPageRequest request(ctx, kAxActionVerifyToFile);
  std::string message, output;
  if (!AxPageReadFile(request, signatureFile, &message) ||
      !AxPageWriteFile(request, target->c_str(), &output))
    return fail(c, AXERR_INVALID_INPUT);
  if (const int code = request.confirm(); code != 0) return fail(c, code);
  AxBuffer der(ctx);
  AxBuffer content(ctx);
  int code = AxReadMessage(ctx, nullptr, message, &der.data);
  if (code == 0) code = T_VerifySignedData(ctx, &der.data, nullptr, nullptr);
  if (code == 0) code = T_GetSignedDataContent(ctx, &der.data, &content.data);
  if (code != 0) return fail(c, code);
  // Any key signs a message: its content is written for a signer that
  // validates, or when the person says so knowing it does not.
  std::string signer;
  if (!signer_validates(c, ctx, der.data, &signer)) {
    AxPageRequest unvalidated(ctx, kAxActionVerifyToFile);
    unvalidated.certificate(signer);
    unvalidated.write(output.c_str());
    unvalidated.because(kAxReasonUnvalidatedSigner);
    if (const int answer = unvalidated.confirm(); answer != 0) return fail(c, answer);
  }
  if (code = AxWriteOutput(ctx, output, content.data); code != 0) return fail(c, code);
  char* out = AxCopyResult(c, AxTextBytes(output.c_str()));
  if (out != nullptr) AxSetError(c, 0);
  return out;
}
