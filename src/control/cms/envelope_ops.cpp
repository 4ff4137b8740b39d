// EnvelopedData to a directory recipient, to the user's own set or to up to
// three certificates the page hands over.
#include <string>

#include "control/cms/op_support.h"
#include "control/cms/recipients.h"
#include "control/errors.h"
#include "control/operations.h"
#include "control/page/page_texts.h"
#include "services/cms/enveloped_data.h"

namespace {

using Generator = int (*)(T_CONTEXT*, const T_NAMED_CERT_ENTRY*, const CSSM_DATA*, CSSM_DATA*);

// Puts the code only in the control, not in the context, and returns null so that a caller can
// leave in one statement.
char* fail(AxControl* c, int code) {
  AxSetError(c, code);
  return nullptr;
}

// The page's files of an enveloping, judged; false when one is refused.
struct EnvelopeFiles {
  std::string source, output;
  bool judge(AxPageRequest& request, const char* srcFile, const char* outFile) {
    // The source is judged first, and a refusal there means the output path is never put to the
    // request. A file that is not named passes and leaves its string empty, which later means no
    // reading or no writing.
    return AxPageReadFile(request, srcFile, &source) && AxPageWriteFile(request, outFile, &output);
  }
};

// A file that leaves encrypted goes to the recipients the question names:
// the person says yes knowing who can open it.
int confirm(AxPageRequest& request, const T_NAMED_CERT_ENTRY* list, bool pageCertificates) {
  if (list != nullptr && list->name != nullptr) request.certificate(list->name);
  if (pageCertificates && request.needed()) request.because(kAxReasonPageCertificate);
  return request.confirm();
}

// Validation on request, the content, the message, the output file and the
// Base64 text: the common tail of both envelopings.
char* envelope(AxControl* c, T_CONTEXT* ctx, const T_NAMED_CERT_ENTRY* list, const char* data,
               const EnvelopeFiles& files, int vflag, Generator generate) {
  // Validation runs before any content is read. Each later step needs code to be 0, so a recipient
  // that fails it leaves no message and no output file. With vflag 0 the list is used as it was
  // built.
  int code = vflag != 0 ? AxValidateRecipients(c, list) : 0;
  AxBuffer content(ctx);
  AxBuffer der(ctx);
  if (code == 0) code = AxReadContent(ctx, data, files.source, &content.data);
  if (code == 0) code = generate(ctx, list, &content.data, &der.data);
  // The file gets the binary DER while the caller gets Base64. It is written before the text is
  // made, so a null result can still follow a written file.
  if (code == 0) code = AxWriteOutput(ctx, files.output, der.data);
  if (code != 0) return fail(c, code);
  return AxBase64Result(c, ctx, der.data);
}

}  // namespace

char* AxEnvelopedData(AxControl* c, const char* recipientDn, const char* data, const char* srcFile,
                      const char* outFile, int vflag) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  if (AxEmpty(data) && AxEmpty(srcFile)) return fail(c, AXERR_INVALID_INPUT);
  AxPageRequest request(ctx, kAxActionEnvelope);
  EnvelopeFiles files;
  // Text wins over a file: with data "abc" and a source named as well, null is judged, source
  // stays empty and the content is those 3 bytes. AxReadContent keeps the same preference, so both
  // places must change together.
  if (!files.judge(request, AxEmpty(data) ? srcFile : nullptr, outFile))
    return fail(c, AXERR_INVALID_INPUT);
  const AxEnvelopeKind kind = AxEnvelopeKindFor(ctx);
  AxRecipients recipients(ctx);
  // A DN goes to the search without the server certificate; an empty one opens the selection
  // dialog for the user's own set. Either way the list is filled before the question, which shows
  // a name from it.
  if (!AxEmpty(recipientDn)) {
    if (const int code =
            AxFindRecipients(c, ctx, recipientDn, kind.certItem, false, &recipients.list);
        code != 0)
      return fail(c, code);
  } else if (const int code = AxAppendOwnRecipient(c, ctx, kind, &recipients.list); code != 0) {
    return fail(c, code);
  }
  // Asked once the recipients are known but before the content is read or the output written, so a
  // refusal leaves nothing behind.
  if (const int code = confirm(request, recipients.list, false); code != 0) return fail(c, code);
  return envelope(c, ctx, recipients.list, data, files, vflag, T_GenEnvelopedData);
}

char* AxMultiEnvelopedDataFile(AxControl* c, const char* cert1, const char* cert2,
                               const char* cert3, const char* data, const char* srcFile,
                               const char* outFile, int vflag) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  if (AxEmpty(data) && AxEmpty(srcFile)) return fail(c, AXERR_INVALID_INPUT);
  AxPageRequest request(ctx, kAxActionEnvelope);
  EnvelopeFiles files;
  if (!files.judge(request, AxEmpty(data) ? srcFile : nullptr, outFile))
    return fail(c, AXERR_INVALID_INPUT);
  AxRecipients recipients(ctx);
  // The first certificate decides where the recipients come from. When it cannot be appended, the
  // user's own set is chosen instead, and cert2 and cert3 are not looked at.
  const bool pageCert = AxAppendHexRecipient(ctx, cert1, &recipients.list) == 0;
  if (pageCert) {
    // An empty extra certificate is skipped, but one that cannot be appended ends the operation. A
    // good cert1 with an empty cert2 and a good cert3 therefore gives two recipients.
    for (const char* more : {cert2, cert3})
      if (!AxEmpty(more))
        if (const int code = AxAppendHexRecipient(ctx, more, &recipients.list); code != 0)
          return fail(c, code);
  } else if (const int code = AxAppendOwnRecipient(c, ctx, AxEnvelopeKindFor(ctx), &recipients.list);
             code != 0) {
    return fail(c, code);
  }
  if (const int code = confirm(request, recipients.list, pageCert); code != 0) return fail(c, code);
  return envelope(c, ctx, recipients.list, data, files, vflag, T_GenMultiEnvelopedData);
}
