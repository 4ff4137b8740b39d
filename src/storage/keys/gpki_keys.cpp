/*
 * Runs GPKI library calls inside a session opened on the toolkit folder. The three private-key
 * functions share bracket and give it a lambda with the library call, plus the code to return on
 * refusal; bracket checks the input, opens the session and copies the result to the caller.
 * Certificate verification takes two inputs and yields no bytes, so it has its own sequence, which
 * also reports the library's error while the session is still open.
 */
#include "storage/keys/gpki_keys.h"

#include <cstdio>
#include <functional>
#include <string>

#include "env/gpki_session.h"
#include "env/result.h"
#include "storage/keys/key_blocks_internal.h"
#include "storage/keys/pbe_engine.h"

namespace {

// One call of the library on one input string, into one output string,
// inside its own session. `failure` is the code of a refusal.
using Call = std::function<int(const T_GPKI_API&, void* handle, GPKI_BINSTR* in, GPKI_BINSTR* out)>;

int bracket(T_CONTEXT* ctx, const CSSM_DATA* input, int failure, const Call& call, CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  const T_GPKI_API* api = gpki::bound_api(ctx);
  if (api == nullptr) return TI_SetResult(ctx, T_ERR_UNKNOWN_ALGORITHM);
  // Checked after the binding, so an empty input without a bound library yields
  // T_ERR_UNKNOWN_ALGORITHM.
  if (!tk::keys::filled(input) || out == nullptr) return TI_SetResult(ctx, T_ERR_KEY_INPUT);
  const int rc = TI_Guarded([&] {
    gpki::Session session(*api, ctx->toolkitFolder);
    if (session.status() != 0) return failure;
    // Declared after the session, so both strings are destroyed before it on every return.
    gpki::BinStr in(*api);
    gpki::BinStr result(*api);
    // A session that does not open, an input that cannot be set and a refused call all give the
    // same code. T_ERR_KEY_PASSWORD therefore does not prove that the password was wrong.
    if (in.set(tk::keys::view(input)) != 0) return failure;
    if (call(*api, session.handle(), in.get(), result.get()) != 0) return failure;
    // The copy is made here because result is destroyed when the lambda ends.
    return tk::keys::give(ctx, result.bytes(), out);
  });
  return TI_SetResult(ctx, rc);
}

}  // namespace

int TI_GPKI_DecryptPrivateKey(T_CONTEXT* ctx, const char* password, const CSSM_DATA* encrypted,
                              CSSM_DATA* info) {
  if (password == nullptr) return TI_SetResult(ctx, T_ERR_KEY_INPUT);
  return bracket(
      ctx, encrypted, T_ERR_KEY_PASSWORD,
      [&](const T_GPKI_API& api, void* h, GPKI_BINSTR* in, GPKI_BINSTR* out) {
        return api.GPKI_PRIKEY_Decrypt(h, password, in, out);
      },
      info);
}

int TI_GPKI_EncryptPrivateKey(T_CONTEXT* ctx, const char* password, const CSSM_DATA* info,
                              CSSM_DATA* out) {
  if (password == nullptr) return TI_SetResult(ctx, T_ERR_KEY_INPUT);
  return bracket(
      ctx, info, T_ERR_KEY_ENCRYPT,
      [&](const T_GPKI_API& api, void* h, GPKI_BINSTR* in, GPKI_BINSTR* result) {
        return api.GPKI_PRIKEY_Encrypt(h, T_GPKI_KEY_ALGORITHM, password, in, result);
      },
      out);
}

int TI_GPKI_ChangeKeyPassword(T_CONTEXT* ctx, const CSSM_DATA* encrypted, const char* oldPassword,
                              const char* newPassword, CSSM_DATA* out) {
  if (oldPassword == nullptr || newPassword == nullptr) return TI_SetResult(ctx, T_ERR_KEY_INPUT);
  return bracket(
      ctx, encrypted, T_ERR_KEY_PASSWORD,
      [&](const T_GPKI_API& api, void* h, GPKI_BINSTR* in, GPKI_BINSTR* result) {
        // One library call takes both passwords, so the plain key never passes through this code.
        return api.GPKI_PRIKEY_ChangePasswd(h, in, oldPassword, newPassword, result);
      },
      out);
}

int TI_GPKI_VerifyCertByIVS(T_CONTEXT* ctx, const CSSM_DATA* cert, const CSSM_DATA* caCert) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (!tk::keys::filled(cert) || !tk::keys::filled(caCert))
    return TI_SetResult(ctx, T_ERR_KEY_INPUT);
  const T_GPKI_API* api = gpki::bound_api(ctx);
  // The code for an unbound library differs from the one bracket returns.
  if (api == nullptr) return TI_SetResult(ctx, T_ERR_CERT_DECODE);
  const int rc = TI_Guarded([&] {
    const std::string conf = std::string(ctx->toolkitFolder) + "\\gpkiapi.conf";
    gpki::Session session(*api, ctx->toolkitFolder);
    gpki::BinStr c(*api);
    gpki::BinStr ca(*api);
    // The first nonzero status skips the later steps, and all failures meet at the one report
    // below.
    int status = session.status();
    if (status == 0) status = c.set(tk::keys::view(cert));
    if (status == 0) status = ca.set(tk::keys::view(caCert));
    if (status == 0)
      status = api->GPKI_CERT_VerifyByIVS(session.handle(), conf.c_str(), c.get(), ca.get());
    if (status == 0) return T_OK;
    // Needs the handle, so it must run before the session leaves scope.
    gpki::report_error(ctx, *api, session.handle(), T_ERR_GPKI);
    return T_ERR_GPKI;
  });
  return TI_SetResult(ctx, rc);
}
