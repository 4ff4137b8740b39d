// Message digests and HMAC-SHA1 as Base64 texts.
#include <cstring>

#include "control/crypto/algorithm_names.h"
#include "control/crypto/op_result.h"
#include "control/operations.h"
#include "control/owned_data.h"
#include "env/result.h"
#include "foundation/facade/digest.h"
#include "foundation/text/base64.h"
#include "foundation/text/files.h"
#include "plat/secure.h"
#include "services/cms/hmac_sha1.h"

namespace {

constexpr int kUnknownDigest = 60003;
constexpr int kDigestFailed = 60006;
constexpr int kNoMemory = 20006;
constexpr int kEncodeFailed = 20009;
constexpr int kDecodeFailed = 20010;

bool given(const char* text) { return text != nullptr && text[0] != '\0'; }

// A view of the caller's text without its terminator, not a copy, so the text has to outlive it.
// The cast is there because CSSM_DATA holds a non-const pointer.
CSSM_DATA text_bytes(const char* text) {
  return {static_cast<uint32_t>(std::strlen(text)), reinterpret_cast<uint8_t*>(const_cast<char*>(text))};
}

// The data text's bytes, or the file's.
int data_of(T_CONTEXT* ctx, const char* text, const char* file, OwnedData* out) {
  // The text wins when both sources are given; the file is read only when the text is null or
  // empty.
  if (given(text)) {
    // A copy, so that the block is ours to free like a file's.
    const CSSM_DATA src = text_bytes(text);
    // The length is at least 1 here, because given() has already turned away an empty text.
    out->data.Data = static_cast<uint8_t*>(T_Alloc(ctx, 1, src.Length));
    if (out->data.Data == nullptr) return kNoMemory;
    std::memcpy(out->data.Data, src.Data, src.Length);
    out->data.Length = src.Length;
    return T_OK;
  }
  return T_ReadFile(ctx, file, &out->data);
}

// Folds whatever code the toolkit gives for a failed digest into the one code that the control
// reports.
int digest_of(T_CONTEXT* ctx, int code, const CSSM_DATA& data, OwnedData* out) {
  return T_Digest(ctx, code, &data, &out->data) == T_OK ? T_OK : kDigestFailed;
}

// Encodes into a local owner and releases the block from it on success, so that the text outlives
// this function and passes to the caller. Running out of memory keeps its own code; other failures
// become kEncodeFailed.
char* base64_result(AxControl* c, T_CONTEXT* ctx, const CSSM_DATA& bytes) {
  OwnedData text(ctx);
  const int rc = T_Base64Encode(ctx, &bytes, &text.data);
  if (rc != T_OK) return AxStoreText(c, ctx, rc == kNoMemory ? kNoMemory : kEncodeFailed, nullptr);
  return AxStoreText(c, ctx, T_OK, text.release_text());
}

}  // namespace

char* AxMsgDigest(AxControl* c, const char* digestName, const char* data, const char* dataFile,
                  const char* outFile) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return nullptr;
  if (!given(digestName) || (!given(data) && !given(dataFile)))
    return AxStoreText(c, ctx, AXERR_INVALID_INPUT, nullptr);
  // The name is resolved before any data is fetched, so an unknown digest costs no file read and
  // creates no output file.
  const int code = AxDigestByName(digestName);
  if (code < 0) return AxStoreText(c, ctx, kUnknownDigest, nullptr);
  OwnedData bytes(ctx), digest(ctx);
  if (const int rc = data_of(ctx, data, dataFile, &bytes); rc != T_OK)
    return AxStoreText(c, ctx, rc, nullptr);
  if (const int rc = digest_of(ctx, code, bytes.data, &digest); rc != T_OK)
    return AxStoreText(c, ctx, rc, nullptr);
  // The file receives the raw digest bytes, the form that AxVerifyMsgDigest reads back from its
  // digest file, while the return value is Base64. If the write fails, the caller gets the code
  // and no text, although the digest itself was computed.
  if (given(outFile)) {
    if (const int rc = T_WriteFile(ctx, outFile, &digest.data); rc != T_OK)
      return AxStoreText(c, ctx, rc, nullptr);
  }
  return base64_result(c, ctx, digest.data);
}

int AxVerifyMsgDigest(AxControl* c, const char* digestName, const char* digestText,
                      const char* dataFile, const char* data, const char* digestFile) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return AXERR_NOT_INITIALIZED;
  if (!given(digestName) || (!given(digestText) && !given(digestFile)) ||
      (!given(data) && !given(dataFile)))
    return AxStore(c, ctx, AXERR_INVALID_INPUT);
  const int code = AxDigestByName(digestName);
  if (code < 0) return AxStore(c, ctx, kUnknownDigest);
  // A digest text goes with the data text; a digest file with the data file.
  OwnedData bytes(ctx), digest(ctx);
  // Passing null for the other source keeps the pairs apart: with a digest text, a data file given
  // as well is not consulted. The digest text takes precedence when both digest forms are present.
  const int read = given(digestText) ? data_of(ctx, data, nullptr, &bytes)
                                     : data_of(ctx, nullptr, dataFile, &bytes);
  // In the text case a failure to get the data is reported as invalid input; in the file case the
  // code of the read is kept.
  if (read != T_OK) return AxStore(c, ctx, given(digestText) ? AXERR_INVALID_INPUT : read);
  if (const int rc = digest_of(ctx, code, bytes.data, &digest); rc != T_OK) return AxStore(c, ctx, rc);
  bool same = false;
  if (given(digestText)) {
    OwnedData text(ctx);
    if (const int rc = T_Base64Encode(ctx, &digest.data, &text.data); rc != T_OK)
      return AxStore(c, ctx, rc == kNoMemory ? kNoMemory : kEncodeFailed);
    // The fresh digest is encoded and compared as text, so the caller's text must match character
    // for character, as AxMsgDigest returned it. It is not decoded first, and case matters.
    same = std::strcmp(reinterpret_cast<const char*>(text.data.Data), digestText) == 0;
  } else {
    OwnedData stored(ctx);
    if (const int rc = T_ReadFile(ctx, digestFile, &stored.data); rc != T_OK) return AxStore(c, ctx, rc);
    // Here both sides are raw bytes, each passed with its length.
    same = plat::ct_equal({stored.data.Data, stored.data.Length}, {digest.data.Data, digest.data.Length});
  }
  return AxStore(c, ctx, same ? T_OK : AXERR_HASH_MISMATCH);
}

char* AxGenHMACsha1(AxControl* c, const char* data, const char* key) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return nullptr;
  if (!given(data)) return AxStoreText(c, ctx, AXERR_INVALID_INPUT, nullptr);
  OwnedData keyBytes(ctx), mac(ctx);
  // A null key is handed over as an empty text, which leaves it to the decoder and the HMAC
  // routine to accept or refuse it. AxVerifyHMACsha1 instead turns away a null or empty key at the
  // start.
  if (T_Base64DecodeStrict(ctx, key != nullptr ? key : "", &keyBytes.data) != T_OK)
    return AxStoreText(c, ctx, kDecodeFailed, nullptr);
  // A view is enough, since the data is only read during the call below.
  const CSSM_DATA in = text_bytes(data);
  if (const int rc = T_GenHMACsha1(ctx, &keyBytes.data, &in, &mac.data); rc != T_OK)
    return AxStoreText(c, ctx, rc, nullptr);
  return base64_result(c, ctx, mac.data);
}

int AxVerifyHMACsha1(AxControl* c, const char* data, const char* key, const char* mac) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return AXERR_NOT_INITIALIZED;
  if (!given(data) || !given(key) || !given(mac)) return AxStore(c, ctx, AXERR_INVALID_INPUT);
  OwnedData keyBytes(ctx), macBytes(ctx);
  // Key and value are both decoded before anything is computed, and a failure of either gives the
  // same code.
  if (T_Base64DecodeStrict(ctx, key, &keyBytes.data) != T_OK ||
      T_Base64DecodeStrict(ctx, mac, &macBytes.data) != T_OK)
    return AxStore(c, ctx, kDecodeFailed);
  const CSSM_DATA in = text_bytes(data);
  // The toolkit's code is stored and returned as it is, so a mismatch carries its code and not the
  // AXERR_HASH_MISMATCH of the plain digest check.
  return AxStore(c, ctx, T_VerifyHMACsha1(ctx, &keyBytes.data, &in, &macBytes.data));
}
