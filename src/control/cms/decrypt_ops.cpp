// Opening EnvelopedData with the user's own set, or with a certificate and
// key the page hands over.
#include <string>

#include "control/cms/op_support.h"
#include "control/cms/recipients.h"
#include "control/errors.h"
#include "control/operations.h"
#include "control/page/page_texts.h"
#include "control/select/certset.h"
#include "env/alloc.h"
#include "foundation/text/hex.h"
#include "foundation/x509/cert_fields.h"
#include "services/cms/enveloped_data.h"
#include "storage/media/media_items.h"

namespace {

// Returns null so that a caller can set the error and leave in one statement.
char* fail(AxControl* c, int code) {
  AxSetError(c, code);
  return nullptr;
}

// The content written to the output file when one is named, and returned.
char* deliver(AxControl* c, T_CONTEXT* ctx, const CSSM_DATA& content, const std::string& outFile) {
  // The file is written before the result is copied: a failed write returns no content to the
  // page, while a failed copy leaves the written file in place. The error is cleared only when
  // both succeed.
  if (const int code = AxWriteOutput(ctx, outFile, content); code != 0) return fail(c, code);
  char* out = AxCopyResult(c, content);
  if (out != nullptr) AxSetError(c, 0);
  return out;
}

// The message's files judged (false: one is refused).
struct MessageFiles {
  // The paths as judged, which later steps use in place of the page's own. With message text
  // given, the message file is neither judged nor read, and message stays empty; the output file
  // is judged in either case.
  std::string message, output;
  bool judge(AxPageRequest& request, const char* text, const char* messageFile, const char* outFile) {
    return (!AxEmpty(text) || AxPageReadFile(request, messageFile, &message)) &&
           AxPageWriteFile(request, outFile, &output);
  }
};

// Opens the message with the current set's certificate and key of the
// enveloping kind; the password stays in the current set.
int open_with_set(AxControl* c, T_CONTEXT* ctx, const AxEnvelopeKind& kind, const CSSM_DATA& message,
                  CSSM_DATA* out) {
  AxBuffer cert(ctx);
  AxBuffer key(ctx);
  // Certificate and key items come from one kind, so they belong together. Each step runs only if
  // the one before gave 0, and the first failing code is returned.
  int code = T_ReadMediaItem(ctx, &c->current, kind.certItem, T_CLASS_OWN, &cert.data);
  if (code == 0) code = T_ReadMediaItem(ctx, &c->current, kind.keyItem, T_CLASS_OWN, &key.data);
  if (code == 0)
    code = T_DecryptEnvelopedData(ctx, c->current.password, &key.data, &cert.data, &message, out);
  return code;
}

int hex_bytes(T_CONTEXT* ctx, const char* hex, AxBuffer& out) {
  uint8_t* bytes = nullptr;
  int length = 0;
  // A length of zero or less is refused even after a successful conversion; the cast below would
  // turn a negative one into a huge unsigned length.
  if (AxEmpty(hex) || T_HexToBytes(ctx, hex, &bytes, &length) != 0 || length <= 0) {
    T_Free(ctx, bytes);
    return AXERR_INVALID_INPUT;
  }
  out.data = {static_cast<uint32_t>(length), bytes};
  return 0;
}

// A subject that cannot be read gives an empty string, not an error, so the caller still goes on
// to its question.
std::string subject_of(T_CONTEXT* ctx, const CSSM_DATA& cert) {
  char* dn = nullptr;
  std::string out;
  if (T_GetCertSubjectDN(ctx, &cert, &dn) == 0 && dn != nullptr) out = dn;
  T_Free(ctx, dn);
  return out;
}

}  // namespace

char* AxDecryptEnvelopedData(AxControl* c, const char* dn, const char* passwd, const char* message,
                             const char* messageFile, const char* outFile) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  if (AxEmpty(message) && AxEmpty(messageFile)) return fail(c, AXERR_INVALID_INPUT);
  AxPageRequest request(ctx, kAxActionDecrypt);
  MessageFiles files;
  if (!files.judge(request, message, messageFile, outFile)) return fail(c, AXERR_INVALID_INPUT);
  // The kind is fixed once: its usage selects the set to open, and its items are later read from
  // that set.
  const AxEnvelopeKind kind = AxEnvelopeKindFor(ctx);
  // The set is opened before the question because the certificate shown in it comes from
  // c->current, which this call fills.
  if (const int code = AxOpenCertset(c, dn, passwd, kind.usage); code != 0) return fail(c, code);
  request.certificate(c->current.userFolder);
  AxAskForHeldSet(c, request);
  // The message is read and the output written only after this answer, so declining leaves both
  // files untouched.
  if (const int code = request.confirm(); code != 0) return fail(c, code);
  AxBuffer der(ctx);
  AxBuffer content(ctx);
  int code = AxReadMessage(ctx, message, files.message, &der.data);
  if (code == 0) code = open_with_set(c, ctx, kind, der.data, &content.data);
  if (code != 0) return fail(c, code);
  return deliver(c, ctx, content.data, files.output);
}

char* AxDecryptMultiEnvelopedDataFile(AxControl* c, const char* dn, const char* cert,
                                      const char* encKey, const char* passwd, const char* message,
                                      const char* messageFile, const char* outFile) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  if (AxEmpty(message) && AxEmpty(messageFile)) return fail(c, AXERR_INVALID_INPUT);
  // A name selects the user's own set, and the page's cert and encKey are then ignored without
  // being decoded.
  if (!AxEmpty(dn)) return AxDecryptEnvelopedData(c, dn, passwd, message, messageFile, outFile);
  AxBuffer certBytes(ctx);
  AxBuffer keyBytes(ctx);
  // Both hex texts are decoded before the request is built, so malformed input ends here without a
  // question, and the subject is at hand for the one that follows.
  int code = hex_bytes(ctx, cert, certBytes);
  if (code == 0) code = hex_bytes(ctx, encKey, keyBytes);
  if (code != 0) return fail(c, code);
  // A key of the page's choosing opens a file, or writes one, only with
  // the user's consent.
  AxPageRequest request(ctx, kAxActionDecrypt);
  MessageFiles files;
  if (!files.judge(request, message, messageFile, outFile)) return fail(c, AXERR_INVALID_INPUT);
  request.certificate(subject_of(ctx, certBytes.data));
  // needed() is asked once the files and the certificate are in the request, and the reason has to
  // go in before confirm() puts the question.
  if (request.needed()) request.because(kAxReasonPageCertificate);
  if (const int answer = request.confirm(); answer != 0) return fail(c, answer);
  AxBuffer der(ctx);
  AxBuffer content(ctx);
  code = AxReadMessage(ctx, message, files.message, &der.data);
  // The page's key and certificate go straight to the decryption, so this path leaves the current
  // set alone. A null password is passed as an empty one.
  if (code == 0)
    code = T_DecryptEnvelopedData(ctx, passwd != nullptr ? passwd : "", &keyBytes.data,
                                  &certBytes.data, &der.data, &content.data);
  if (code != 0) return fail(c, code);
  return deliver(c, ctx, content.data, files.output);
}
