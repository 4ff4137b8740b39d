// SignedData and its verification for text and files, and the two policy
// variants that sign or prepare with one password entry.
#include <cstring>

#include "control/cms/op_support.h"
#include "control/cms/sign_texts.h"
#include "control/cms/signer.h"
#include "control/errors.h"
#include "control/message_box.h"
#include "control/operations.h"
#include "control/page/page_state.h"
#include "control/page/page_texts.h"
#include "control/verify/validate_ops.h"
#include "plat/secure.h"
#include "services/cms/cms_codes.h"
#include "services/cms/signed_data.h"
#include "services/validate/validate_front.h"
#include "storage/config/ca_list.h"

namespace {

// AxSignedData never keeps a password past its call.
struct PasswordWipe {
  AxControl* c;
  ~PasswordWipe() { plat::secure_wipe(c->current.password, sizeof c->current.password); }
};

// The notice is the whole report: the last error stays as it was.
bool dn_too_long(const char* dn) {
  if (dn == nullptr || std::strlen(dn) <= AX_SIGN_DN_MAX) return false;
  AxMessageBox(kAxDnTooLongText, kAxCaptionUserNotice, 0);
  return true;
}

// Signs the content with the current set; the Base64 text, the DER also
// written to the output file (a judged full form) when one is named.
char* sign_to_result(AxControl* c, T_CONTEXT* ctx, const CSSM_DATA& content, const std::string& outFile) {
  AxBuffer der(ctx);
  int code = AxSignContent(c, ctx, content, &der.data);
  if (code == 0) code = AxWriteOutput(ctx, outFile, der.data);
  if (code != 0) {
    AxSetError(c, code);
    return nullptr;
  }
  return AxBase64Result(c, ctx, der.data);
}

char* fail(AxControl* c, int code) {
  AxSetError(c, code);
  return nullptr;
}

// The signer's subject as the question shows it.
const char* signer_name(const AxControl* c) { return c->current.userFolder; }

bool holds_signer(const AxControl* c, const char* dn) {
  const T_MEDIA_INFO& set = c->current;
  if (set.userFolder[0] == '\0') return false;
  if (set.password[0] == '\0' && set.mediaKind != T_MEDIA_CSP) return false;
  return AxEmpty(dn) || std::strncmp(dn, set.userFolder, sizeof set.userFolder) == 0;
}

}  // namespace

char* AxSignedData(AxControl* c, const char* dn, const char* passwd, const char* data,
                   const char* srcFile, const char* outFile) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  if (AxEmpty(data) && AxEmpty(srcFile)) {
    AxSetError(c, AXERR_INVALID_INPUT);
    return nullptr;
  }
  if (dn_too_long(dn)) return nullptr;
  AxPageRequest request(ctx, AxEmpty(data) ? kAxActionSignFile : kAxActionSign);
  std::string source, output;
  if (AxEmpty(data) && !AxPageReadFile(request, srcFile, &source))
    return fail(c, AXERR_INVALID_INPUT);
  if (!AxPageWriteFile(request, outFile, &output)) return fail(c, AXERR_INVALID_INPUT);
  if (AxOpenSignerSet(c, dn, passwd) != 0) return nullptr;
  const PasswordWipe wipe{c};
  if (!AxEmpty(data)) request.content(data);
  request.certificate(signer_name(c));
  AxAskForHeldSet(c, request);
  if (const int code = request.confirm(); code != 0) return fail(c, code);
  AxBuffer content(ctx);
  if (const int code = AxReadContent(ctx, data, source, &content.data); code != 0) return fail(c, code);
  return sign_to_result(c, ctx, content.data, output);
}

char* AxVerifySignedData(AxControl* c, const char* message, const char* messageFile,
                         const char* content, const char*, const char* outFile, int vflag) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  AxPageRequest request(ctx, kAxActionVerifyToFile);
  std::string messagePath, output;
  if (AxEmpty(message) && !AxPageReadFile(request, messageFile, &messagePath))
    return fail(c, AXERR_INVALID_INPUT);
  if (!AxPageWriteFile(request, outFile, &output)) return fail(c, AXERR_INVALID_INPUT);
  // A message's content reaches a file only from a signer that validates,
  // or with the person's yes.
  if (!output.empty() && vflag == 0) request.because(kAxReasonUnvalidatedSigner);
  if (const int code = request.confirm(); code != 0) return fail(c, code);
  AxBuffer der(ctx);
  int code = AxReadMessage(ctx, message, messagePath, &der.data);
  const CSSM_DATA detached = AxTextBytes(content);
  const bool isDetached = detached.Length != 0;
  if (code == 0) code = T_VerifySignedData(ctx, &der.data, isDetached ? &detached : nullptr, nullptr);
  if (code == 0 && vflag != 0) {
    AxBuffer signer(ctx);
    code = T_GetSignerCert(ctx, &der.data, &signer.data);
    // Through the configured method, with the chain from the local stores,
    // which also makes the stored root the trusted one.
    if (code == 0) code = AxValidateCert_SelectOwner(c, &signer.data, nullptr, nullptr, 3, 0);
  }
  AxBuffer carried(ctx);
  if (code == 0 && !isDetached) code = T_GetSignedDataContent(ctx, &der.data, &carried.data);
  // A message that carries its content was verified over that content: a
  // different text of the page must not come back as if it were signed.
  if (code == 0 && isDetached && !AxSameAsCarried(ctx, der.data, detached, T_GetSignedDataContent))
    code = T_ERR_CMS_MESSAGE_DIGEST;
  const CSSM_DATA& result = isDetached ? detached : carried.data;
  if (code == 0) code = AxWriteOutput(ctx, output, result);
  if (code != 0) return fail(c, code);
  char* out = AxCopyResult(c, result);
  if (out != nullptr) AxSetError(c, 0);
  return out;
}

char* AxMultiSignedData_Policy(AxControl* c, const char* dn, const char*, const char* data,
                               int flag) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  if (AxEmpty(data)) {
    AxSetError(c, AXERR_INVALID_INPUT);
    return nullptr;
  }
  // The password argument is not used: the set's own, held from the first
  // call, signs the next ones without a prompt. The person's yes to the
  // series, given once, stands for its items; the series ends when the set
  // is put to any other use.
  const bool held = holds_signer(c, dn);
  if (!held && AxOpenSignerSetByPolicy(c, dn, nullptr, flag) != 0) return nullptr;
  if (!c->multiSignOpen) {
    AxPageRequest request(ctx, kAxActionSign);
    request.content(data);
    request.certificate(signer_name(c));
    AxAskForHeldSet(c, request);
    if (request.needed()) request.because(kAxReasonSeries);
    if (const int code = request.confirm(); code != 0) return fail(c, code);
  }
  char* signature = sign_to_result(c, ctx, AxTextBytes(data), std::string());
  c->multiSignOpen = signature != nullptr;
  return signature;
}

char* AxSignedData_Policy(AxControl* c, const char* dn, const char*, const char*, int flag) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  if (AxOpenSignerSetByPolicy(c, dn, nullptr, flag) != 0) return nullptr;
  AxSignerMaterial material(ctx);
  int code = AxReadSignerMaterial(c, ctx, material);
  if (code == 0) code = AxCheckSigner(c, ctx, material);
  if (code != 0) {
    AxSetError(c, code);
    return nullptr;
  }
  AxSetError(c, 0);
  if (AxEmpty(dn)) return nullptr;
  return AxCopyResult(c, AxTextBytes(dn));
}
