// Opening EnvelopedData with the user's own set, or with a certificate and
// key the page hands over.
#include <string>

#include "control/cms/consent.h"
#include "control/cms/op_support.h"
#include "control/cms/recipients.h"
#include "control/errors.h"
#include "control/operations.h"
#include "control/select/certset.h"
#include "env/alloc.h"
#include "foundation/text/hex.h"
#include "foundation/x509/cert_fields.h"
#include "services/cms/enveloped_data.h"
#include "storage/media/media_items.h"

namespace {

char* fail(AxControl* c, int code) {
  AxSetError(c, code);
  return nullptr;
}

// The content written to the output file when one is named, and returned.
char* deliver(AxControl* c, T_CONTEXT* ctx, const CSSM_DATA& content, const char* outFile) {
  if (!AxEmpty(outFile))
    if (const int code = AxWritePageFile(ctx, outFile, content); code != 0) return fail(c, code);
  char* out = AxCopyResult(c, content);
  if (out != nullptr) AxSetError(c, 0);
  return out;
}

// Opens the set of the DN and the message with its certificate and key of
// the enveloping kind; the password stays in the current set.
int open_with_set(AxControl* c, T_CONTEXT* ctx, const char* dn, const char* password,
                  const CSSM_DATA& message, CSSM_DATA* out) {
  const AxEnvelopeKind kind = AxEnvelopeKindFor(ctx);
  if (const int code = AxOpenCertset(c, dn, password, kind.usage); code != 0) return code;
  AxBuffer cert(ctx);
  AxBuffer key(ctx);
  int code = T_ReadMediaItem(ctx, &c->current, kind.certItem, T_CLASS_OWN, &cert.data);
  if (code == 0) code = T_ReadMediaItem(ctx, &c->current, kind.keyItem, T_CLASS_OWN, &key.data);
  if (code == 0)
    code = T_DecryptEnvelopedData(ctx, c->current.password, &key.data, &cert.data, &message, out);
  return code;
}

int hex_bytes(T_CONTEXT* ctx, const char* hex, AxBuffer& out) {
  uint8_t* bytes = nullptr;
  int length = 0;
  if (AxEmpty(hex) || T_HexToBytes(ctx, hex, &bytes, &length) != 0 || length <= 0) {
    T_Free(ctx, bytes);
    return AXERR_INVALID_INPUT;
  }
  out.data = {static_cast<uint32_t>(length), bytes};
  return 0;
}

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
  AxBuffer der(ctx);
  AxBuffer content(ctx);
  int code = AxReadMessage(ctx, message, messageFile, &der.data);
  if (code == 0) code = open_with_set(c, ctx, dn, passwd, der.data, &content.data);
  if (code != 0) return fail(c, code);
  return deliver(c, ctx, content.data, outFile);
}

char* AxDecryptMultiEnvelopedDataFile(AxControl* c, const char* dn, const char* cert,
                                      const char* encKey, const char* passwd, const char* message,
                                      const char* messageFile, const char* outFile) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  if (AxEmpty(message) && AxEmpty(messageFile)) return fail(c, AXERR_INVALID_INPUT);
  if (!AxEmpty(dn)) return AxDecryptEnvelopedData(c, dn, passwd, message, messageFile, outFile);
  AxBuffer certBytes(ctx);
  AxBuffer keyBytes(ctx);
  int code = hex_bytes(ctx, cert, certBytes);
  if (code == 0) code = hex_bytes(ctx, encKey, keyBytes);
  if (code != 0) return fail(c, code);
  // A key of the page's choosing opens a file, or writes one, only with
  // the user's consent.
  const bool touchesFile = AxEmpty(message) || !AxEmpty(outFile);
  if (touchesFile && !AxAskFileConsent(subject_of(ctx, certBytes.data),
                                       AxEmpty(message) ? messageFile : nullptr, outFile, true))
    return fail(c, AXERR_USER_CANCEL);
  AxBuffer der(ctx);
  AxBuffer content(ctx);
  code = AxReadMessage(ctx, message, messageFile, &der.data);
  if (code == 0)
    code = T_DecryptEnvelopedData(ctx, passwd != nullptr ? passwd : "", &keyBytes.data,
                                  &certBytes.data, &der.data, &content.data);
  if (code != 0) return fail(c, code);
  return deliver(c, ctx, content.data, outFile);
}
