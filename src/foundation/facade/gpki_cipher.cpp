/*
 * Runs one NEAT encryption or decryption through the bound GPKI library. Key, IV and input are
 * copied into the library's own strings, the session is keyed, and the result is copied out. The
 * first call that fails stops the chain, and its code is turned into the context's error text
 * while the session is still open.
 */
#include "foundation/facade/gpki_cipher_internal.h"

#include "env/gpki_api.h"
#include "env/gpki_session.h"
#include "foundation/facade/crypto_codes_internal.h"

namespace facade {

namespace {

// The library's number for NEAT.
constexpr int kNeatAlgorithm = 64;

// Leaves the library's text of the failure in the context.
int report(T_CONTEXT* ctx, const T_GPKI_API& api, void* handle, int code) {
  gpki::report_error(ctx, api, handle, code);
  return T_ERR_GPKI;
}

}  // namespace

int gpki_crypt(T_CONTEXT* ctx, const CipherRequest& request, std::span<const uint8_t> in,
               bool encrypt, SecretBytes& out) {
  const T_GPKI_API* api = gpki::bound_api(ctx);
  if (api == nullptr) return T_ERR_UNDEFINED_ALGORITHM;

  gpki::Session session(*api, ctx->toolkitFolder);
  if (session.status() != 0) return report(ctx, *api, session.handle(), session.status());
  // Declared after the session, so these strings are released before it closes.
  gpki::BinStr key(*api), iv(*api), output(*api), input(*api);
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
  // Copied now because the library's string goes when the function returns.
  out = secret_copy(output.bytes());
  return T_OK;
}

}  // namespace facade
