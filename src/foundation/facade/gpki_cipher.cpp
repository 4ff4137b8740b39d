#include "foundation/facade/gpki_cipher_internal.h"

#include <cstdio>
#include <cstring>

#include "env/gpki_api.h"
#include "foundation/facade/crypto_codes_internal.h"

namespace facade {

namespace {

// The library's number for NEAT.
constexpr int kNeatAlgorithm = 64;

// One session of the library: initialised with the toolkit folder and
// finished when this object goes.
class GpkiSession {
 public:
  GpkiSession(const T_GPKI_API& api, const char* folder) : api_(api) {
    status_ = api_.GPKI_API_Init(&handle_, folder);
  }
  ~GpkiSession() {
    if (status_ == 0) api_.GPKI_API_Finish(&handle_);
  }
  GpkiSession(const GpkiSession&) = delete;
  GpkiSession& operator=(const GpkiSession&) = delete;

  int status() const { return status_; }
  void* handle() const { return handle_; }

 private:
  const T_GPKI_API& api_;
  void* handle_ = nullptr;
  int status_;
};

// A byte-string record of the library, created and deleted by it.
class BinStr {
 public:
  explicit BinStr(const T_GPKI_API& api) : api_(api) { api_.GPKI_BINSTR_Create(&s_); }
  ~BinStr() { api_.GPKI_BINSTR_Delete(&s_); }
  BinStr(const BinStr&) = delete;
  BinStr& operator=(const BinStr&) = delete;

  int set(std::span<const uint8_t> bytes) {
    return api_.GPKI_BINSTR_SetData(bytes.data(), static_cast<int>(bytes.size()), &s_);
  }
  GPKI_BINSTR* get() { return &s_; }
  std::span<const uint8_t> bytes() const {
    if (s_.data == nullptr || s_.length <= 0) return {};
    return {s_.data, static_cast<std::size_t>(s_.length)};
  }

 private:
  const T_GPKI_API& api_;
  GPKI_BINSTR s_{};
};

// Leaves the library's text of the failure, or the failing call's code, in
// the context's second detail text.
int report(T_CONTEXT* ctx, const T_GPKI_API& api, void* handle, int code) {
  char* text = ctx->detailText2;
  std::memset(text, 0, sizeof ctx->detailText2);
  const int rc =
      api.GPKI_API_GetErrInfo(handle, static_cast<int>(sizeof ctx->detailText2 - 1), text);
  text[sizeof ctx->detailText2 - 1] = '\0';
  if (rc != 0 || text[0] == '\0') {
    std::snprintf(text, sizeof ctx->detailText2, "GPKI ErrCode = %d\n", code);
  }
  return T_ERR_GPKI;
}

}  // namespace

int gpki_crypt(T_CONTEXT* ctx, const CipherRequest& request, std::span<const uint8_t> in,
               bool encrypt, SecretBytes& out) {
  const T_GPKI_API* api = ctx->env != nullptr ? &ctx->env->gpki : nullptr;
  if (api == nullptr || api->module == nullptr) return T_ERR_UNDEFINED_ALGORITHM;

  GpkiSession session(*api, ctx->toolkitFolder);
  if (session.status() != 0) return report(ctx, *api, session.handle(), session.status());
  BinStr key(*api), iv(*api), output(*api), input(*api);
  int rc = key.set(request.key);
  if (rc == 0) rc = iv.set(request.iv);
  if (rc == 0) rc = input.set(in);
  if (rc == 0)
    rc = api->GPKI_CRYPT_SetKeyAndIV(session.handle(), kNeatAlgorithm, key.get(), iv.get());
  if (rc == 0) {
    rc = encrypt ? api->GPKI_CRYPT_Encrypt(session.handle(), input.get(), output.get())
                 : api->GPKI_CRYPT_Decrypt(session.handle(), input.get(), output.get());
  }
  if (rc != 0) return report(ctx, *api, session.handle(), rc);
  out = secret_copy(output.bytes());
  return T_OK;
}

}  // namespace facade
