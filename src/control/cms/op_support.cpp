/*
 * Supplies the steps that the operations string together: get the context, have the page's paths
 * judged into full forms, read input into an AxBuffer and hand the output back as a new string.
 * The readers and the writer only return a code, so the caller must store it in the control, while
 * the result makers store their own. The reading and writing functions open the path they get
 * without judging it, so the AxPage calls have to come first.
 */
#include "control/cms/op_support.h"

#include "control/errors.h"
#include "control/library_start.h"
#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/base64.h"
#include "foundation/text/files.h"
#include "plat/secure.h"

void AxBuffer::reset() {
  // The wipe has to come before the free, while the block is still owned, and it covers Length
  // bytes only.
  if (data.Data != nullptr) plat::secure_wipe(data.Data, data.Length);
  T_Free(ctx, data.Data);
  // Clearing the pointer keeps the destructor from freeing the same block again after an explicit
  // reset.
  data = {};
}

T_CONTEXT* AxOperationContext(AxControl* c) {
  T_CONTEXT* ctx = AxToolkitContext();
  if (ctx == nullptr) AxReportNoContext(c);
  return ctx;
}

int AxSetError(AxControl* c, int code) {
  c->lastError = code;
  return code;
}

int AxSetErrorBoth(AxControl* c, T_CONTEXT* ctx, int code) {
  if (ctx != nullptr) ctx->lastError = code;
  return AxSetError(c, code);
}

bool AxPageReadFile(AxPageRequest& request, const char* path, std::string* full) {
  // Cleared first, so a refused path leaves an empty string and not an earlier value.
  full->clear();
  if (AxEmpty(path)) return true;
  const std::optional<std::string> judged = request.read(path);
  if (judged) *full = *judged;
  return judged.has_value();
}

bool AxPageWriteFile(AxPageRequest& request, const char* path, std::string* full) {
  full->clear();
  if (AxEmpty(path)) return true;
  const std::optional<std::string> judged = request.write(path);
  if (judged) *full = *judged;
  return judged.has_value();
}

int AxWriteOutput(T_CONTEXT* ctx, const std::string& file, const CSSM_DATA& bytes) {
  if (file.empty()) return 0;
  return T_WriteFile(ctx, file.c_str(), &bytes);
}

int AxReadMessage(T_CONTEXT* ctx, const char* base64, const std::string& file, CSSM_DATA* out) {
  if (!AxEmpty(base64)) return T_Base64DecodeStrict(ctx, base64, out);
  if (!file.empty()) return T_ReadFile(ctx, file.c_str(), out);
  return AXERR_INVALID_INPUT;
}

int AxReadContent(T_CONTEXT* ctx, const char* text, const std::string& file, CSSM_DATA* out) {
  if (!AxEmpty(text)) {
    const CSSM_DATA bytes = AxTextBytes(text);
    // Copied because the AxBuffer receiving it wipes and frees its block, which must not happen to
    // the caller's text. "abc" takes 4 bytes, yet Length stays 3.
    auto* copy = static_cast<uint8_t*>(T_Alloc(ctx, bytes.Length + 1, 1));
    if (copy == nullptr) return T_ERR_MEMORY;
    std::memcpy(copy, bytes.Data, bytes.Length);
    *out = {bytes.Length, copy};
    return 0;
  }
  if (!file.empty()) return T_ReadFile(ctx, file.c_str(), out);
  return AXERR_INVALID_INPUT;
}

char* AxCopyResult(AxControl* c, const CSSM_DATA& bytes) {
  auto* out = static_cast<char*>(T_Alloc(nullptr, bytes.Length + 1, 1));
  if (out == nullptr) {
    AxSetError(c, T_ERR_MEMORY);
    return nullptr;
  }
  // Empty input may have a null Data, so the copy is skipped and a one-byte block is returned.
  if (bytes.Length != 0) std::memcpy(out, bytes.Data, bytes.Length);
  return out;
}

char* AxBase64Result(AxControl* c, T_CONTEXT* ctx, const CSSM_DATA& der) {
  AxBuffer text(ctx);
  if (const int code = T_Base64Encode(ctx, &der, &text.data); code != 0) {
    AxSetError(c, code);
    return nullptr;
  }
  char* out = AxCopyResult(c, text.data);
  if (out != nullptr) AxSetError(c, 0);
  return out;
}

bool AxSameAsCarried(T_CONTEXT* ctx, const CSSM_DATA& message, const CSSM_DATA& detached,
                     AxContentReader reader) {
  AxBuffer carried(ctx);
  // A reader failure is an expected answer here, so the context's last error is put back.
  const int saved = ctx->lastError;
  if (reader(ctx, &message, &carried.data) != 0) {
    ctx->lastError = saved;  // detached: nothing to compare
    return true;
  }
  // Lengths are compared first, which keeps memcmp within both buffers.
  return carried.data.Length == detached.Length &&
         (detached.Length == 0 || std::memcmp(carried.data.Data, detached.Data, detached.Length) == 0);
}
