// Signed-and-enveloped data: signed with the sender's set for a directory
// recipient, and opened and verified with the user's own set.
#include "control/cms/op_support.h"
#include "control/cms/recipients.h"
#include "control/cms/signer.h"
#include "control/errors.h"
#include "control/operations.h"
#include "control/page/page_texts.h"
#include "control/select/certset.h"
#include "control/verify/validate_ops.h"
#include "services/cms/signed_data.h"
#include "services/cms/signed_enveloped.h"
#include "services/validate/validate_front.h"
#include "storage/config/config_common.h"
#include "storage/media/media_items.h"

namespace {

char* fail(AxControl* c, int code) {
  AxSetError(c, code);
  return nullptr;
}

// Looks the recipients up by the certificate item that the context's envelope kind selects, then
// validates them only when vflag is nonzero. The list goes into the caller's holder, which keeps
// it also when validation fails.
int recipients_for(AxControl* c, T_CONTEXT* ctx, const char* dn, int vflag,
                   T_NAMED_CERT_ENTRY** list) {
  const AxEnvelopeKind kind = AxEnvelopeKindFor(ctx);
  const T_CONFIG_COMMON* cfg = T_GetConfigInfo(ctx);
  // Without a configuration the lookup runs as if PKCS_ENC_LOCALKMCERT were 0.
  const bool serverCert = cfg != nullptr && cfg->PKCS_ENC_LOCALKMCERT != 0;
  const int code = AxFindRecipients(c, ctx, dn, kind.certItem, serverCert, list);
  if (code != 0) return code;
  return vflag != 0 ? AxValidateRecipients(c, *list) : 0;
}

// A negative selStoreClass falls back to class 1; 0 and above are used as they stand.
int store_class(const AxControl* c) { return c->selStoreClass < 0 ? 1 : c->selStoreClass; }

}  // namespace

// Signs with the sender's set, encrypts for the recipients found by DN and returns Base64 text, or
// null on failure. File paths are resolved and the request confirmed before any key item is read
// here. After that each required step runs only while code is 0, so the first failure is the one
// reported.
char* AxSignedAndEnvelopedData(AxControl* c, const char* senderDn, const char* passwd,
                               const char* recipientDn, const char* data, const char* srcFile,
                               const char* outFile, int vflag) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  if ((AxEmpty(data) && AxEmpty(srcFile)) || AxEmpty(recipientDn))
    return fail(c, AXERR_INVALID_INPUT);
  // Given data takes precedence: srcFile is resolved and read as the content only when data is
  // empty, and the action shown follows the same choice.
  AxPageRequest request(ctx, AxEmpty(data) ? kAxActionSignFile : kAxActionSign);
  std::string source, output;
  if ((AxEmpty(data) && !AxPageReadFile(request, srcFile, &source)) ||
      !AxPageWriteFile(request, outFile, &output))
    return fail(c, AXERR_INVALID_INPUT);
  // AxOpenCertset has already set the last error, so this path returns null without going through
  // fail.
  if (AxOpenCertset(c, senderDn, passwd, 1) != 0) return nullptr;
  if (!AxEmpty(data)) request.content(data);
  request.certificate(c->current.userFolder);
  AxAskForHeldSet(c, request);
  if (const int answer = request.confirm(); answer != 0) return fail(c, answer);
  // The signature is checked against the signing certificate, so the
  // signing key makes it whatever kind the selection listed.
  AxSignerMaterial sender(ctx);
  int code = T_ReadMediaItem(ctx, &c->current, T_ITEM_SIGN_CERT, T_CLASS_OWN, &sender.cert.data);
  if (code == 0)
    code = T_ReadMediaItem(ctx, &c->current, T_ITEM_SIGN_KEY, T_CLASS_OWN, &sender.key.data);
  // The CA certificates are optional: a failed read leaves code at 0 and empties the buffer, which
  // lets AxCompleteCaCerts fetch them when the configuration wants the path included.
  if (code == 0 &&
      T_ReadMediaItem(ctx, &c->current, T_ITEM_CA_CERTS, T_CLASS_OWN, &sender.caCerts.data) != 0)
    sender.caCerts.reset();
  AxRecipients recipients(ctx);
  if (code == 0) code = recipients_for(c, ctx, recipientDn, vflag, &recipients.list);
  AxBuffer content(ctx);
  AxBuffer der(ctx);
  if (code == 0) code = AxReadContent(ctx, data, source, &content.data);
  if (code == 0) code = AxCompleteCaCerts(ctx, sender);
  if (code == 0)
    code = T_GenSignedAndEnvelopedData(ctx, c->current.password, &sender.key.data,
                                       &sender.cert.data,
                                       sender.caCerts.empty() ? nullptr : &sender.caCerts.data,
                                       recipients.list, &content.data, &der.data);
  // The file is written before the return value is built, so a failed write yields null and not
  // the message.
  if (code == 0) code = AxWriteOutput(ctx, output, der.data);
  if (code != 0) return fail(c, code);
  return AxBase64Result(c, ctx, der.data);
}

// Opens a message with the user's own set and returns a copy of the content. The content is
// neither written nor returned until T_VerifySignedAndEnvelopedData and, where configured, the
// check of the signer's certificate have succeeded. The last parameter is ignored.
char* AxVerifySignedAndEnvelopedData(AxControl* c, const char* dn, const char* passwd,
                                     const char* message, const char* messageFile,
                                     const char* outFile, int) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  if (AxEmpty(message) && AxEmpty(messageFile)) return fail(c, AXERR_INVALID_INPUT);
  AxPageRequest request(ctx, kAxActionDecrypt);
  std::string messagePath, output;
  if ((AxEmpty(message) && !AxPageReadFile(request, messageFile, &messagePath)) ||
      !AxPageWriteFile(request, outFile, &output))
    return fail(c, AXERR_INVALID_INPUT);
  // One kind supplies the usage the set is opened for and the certificate and key items read
  // below. Taking them from different kinds could pair a key with the wrong certificate.
  const AxEnvelopeKind kind = AxEnvelopeKindFor(ctx);
  if (AxOpenCertset(c, dn, passwd, kind.usage) != 0) return nullptr;
  request.certificate(c->current.userFolder);
  AxAskForHeldSet(c, request);
  if (const int answer = request.confirm(); answer != 0) return fail(c, answer);
  AxBuffer der(ctx);
  AxBuffer cert(ctx);
  AxBuffer key(ctx);
  AxBuffer content(ctx);
  const int sc = store_class(c);
  int code = AxReadMessage(ctx, message, messagePath, &der.data);
  if (code == 0) code = T_ReadMediaItem(ctx, &c->current, kind.certItem, sc, &cert.data);
  if (code == 0) code = T_ReadMediaItem(ctx, &c->current, kind.keyItem, sc, &key.data);
  if (code == 0)
    code = T_VerifySignedAndEnvelopedData(ctx, &der.data, c->current.password, &key.data,
                                          &cert.data, nullptr, &content.data);
  const T_CONFIG_COMMON* cfg = T_GetConfigInfo(ctx);
  // PKCS_SIGN_CVOP decides whether the signer's certificate, taken out of the message, is
  // validated as well; a failure here holds back both the output file and the result.
  if (code == 0 && cfg != nullptr && cfg->PKCS_SIGN_CVOP != 0) {
    AxBuffer signer(ctx);
    code = T_GetSignerCert(ctx, &der.data, &signer.data);
    // As a signed message's signer is checked (AxVerifySignedData).
    if (code == 0) code = AxValidateCert_SelectOwner(c, &signer.data, nullptr, nullptr, 3, 0);
  }
  if (code == 0) code = AxWriteOutput(ctx, output, content.data);
  if (code != 0) return fail(c, code);
  char* out = AxCopyResult(c, content.data);
  // The last error is cleared only once the copy exists.
  if (out != nullptr) AxSetError(c, 0);
  return out;
}
