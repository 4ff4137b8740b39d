// EnvelopedData to a directory recipient, to the user's own set or to up to
// three certificates the page hands over.
#include <string>

#include "control/cms/consent.h"
#include "control/cms/op_support.h"
#include "control/cms/recipients.h"
#include "control/errors.h"
#include "control/operations.h"
#include "services/cms/enveloped_data.h"

namespace {

using Generator = int (*)(T_CONTEXT*, const T_NAMED_CERT_ENTRY*, const CSSM_DATA*, CSSM_DATA*);

// Validation on request, the content, the message, the output file and the
// Base64 text: the common tail of both envelopings.
char* envelope(AxControl* c, T_CONTEXT* ctx, const T_NAMED_CERT_ENTRY* list, const char* data,
               const char* srcFile, const char* outFile, int vflag, Generator generate) {
  int code = vflag != 0 ? AxValidateRecipients(c, list) : 0;
  AxBuffer content(ctx);
  AxBuffer der(ctx);
  if (code == 0) code = AxReadContent(ctx, data, srcFile, &content.data);
  if (code == 0) code = generate(ctx, list, &content.data, &der.data);
  if (code == 0 && !AxEmpty(outFile)) code = AxWritePageFile(ctx, outFile, der.data);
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

}  // namespace

char* AxEnvelopedData(AxControl* c, const char* recipientDn, const char* data, const char* srcFile,
                      const char* outFile, int vflag) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  if (AxEmpty(data) && AxEmpty(srcFile)) return fail(c, AXERR_INVALID_INPUT);
  const AxEnvelopeKind kind = AxEnvelopeKindFor(ctx);
  AxRecipients recipients(ctx);
  if (!AxEmpty(recipientDn)) {
    if (const int code =
            AxFindRecipients(c, ctx, recipientDn, kind.certItem, false, &recipients.list);
        code != 0)
      return fail(c, code);
  } else if (const int code = AxAppendOwnRecipient(c, ctx, kind, &recipients.list); code != 0) {
    return fail(c, code);
  }
  return envelope(c, ctx, recipients.list, data, srcFile, outFile, vflag, T_GenEnvelopedData);
}

char* AxMultiEnvelopedDataFile(AxControl* c, const char* cert1, const char* cert2,
                               const char* cert3, const char* data, const char* srcFile,
                               const char* outFile, int vflag) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  if (AxEmpty(data) && AxEmpty(srcFile)) return fail(c, AXERR_INVALID_INPUT);
  AxRecipients recipients(ctx);
  const bool pageCert = AxAppendHexRecipient(ctx, cert1, &recipients.list) == 0;
  if (pageCert) {
    for (const char* more : {cert2, cert3})
      if (!AxEmpty(more))
        if (const int code = AxAppendHexRecipient(ctx, more, &recipients.list); code != 0)
          return fail(c, code);
    // Unvalidated certificates of the page's choosing reach a file only
    // with the user's consent.
    const bool touchesFile = !AxEmpty(srcFile) || !AxEmpty(outFile);
    if (vflag == 0 && touchesFile &&
        !AxAskFileConsent(recipients.list->name != nullptr ? recipients.list->name : "", srcFile,
                          outFile, false))
      return fail(c, AXERR_USER_CANCEL);
  } else if (const int code = AxAppendOwnRecipient(c, ctx, AxEnvelopeKindFor(ctx), &recipients.list);
             code != 0) {
    return fail(c, code);
  }
  return envelope(c, ctx, recipients.list, data, srcFile, outFile, vflag, T_GenMultiEnvelopedData);
}
