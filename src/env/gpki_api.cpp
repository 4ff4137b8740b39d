/*
 * Resolves an optional library's functions into the environment's table and hands that table out.
 * Loading is all or nothing: the table is cleared first and module is set last, after each symbol
 * has been found, so a null module means the other pointers must not be called. Unloading closes
 * the library and clears the table again.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "env/context.h"
#include "env/gpki_api.h"
#include "env/gpki_session.h"
#include "env/result.h"
#include "plat/dynlib.h"

namespace {

constexpr std::size_t kMaxLibraryPath = 1024;

template <typename Fn>
bool bind(void* library, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(plat::library_symbol(library, name));
  return slot != nullptr;
}

// The chain stops at the first missing name, leaving the earlier slots filled, so the caller has
// to clear the table on false.
bool bind_all(void* lib, T_GPKI_API& api) {
  return bind(lib, "GPKI_API_Init", api.GPKI_API_Init) &&
         bind(lib, "GPKI_API_Finish", api.GPKI_API_Finish) &&
         bind(lib, "GPKI_API_GetErrInfo", api.GPKI_API_GetErrInfo) &&
         bind(lib, "GPKI_BINSTR_Create", api.GPKI_BINSTR_Create) &&
         bind(lib, "GPKI_BINSTR_Delete", api.GPKI_BINSTR_Delete) &&
         bind(lib, "GPKI_BINSTR_SetData", api.GPKI_BINSTR_SetData) &&
         bind(lib, "GPKI_CERT_Verify", api.GPKI_CERT_Verify) &&
         bind(lib, "GPKI_CERT_VerifyByIVS", api.GPKI_CERT_VerifyByIVS) &&
         bind(lib, "GPKI_PRIKEY_Encrypt", api.GPKI_PRIKEY_Encrypt) &&
         bind(lib, "GPKI_PRIKEY_Decrypt", api.GPKI_PRIKEY_Decrypt) &&
         bind(lib, "GPKI_PRIKEY_ChangePasswd", api.GPKI_PRIKEY_ChangePasswd) &&
         bind(lib, "GPKI_CRYPT_SetKeyAndIV", api.GPKI_CRYPT_SetKeyAndIV) &&
         bind(lib, "GPKI_CRYPT_Encrypt", api.GPKI_CRYPT_Encrypt) &&
         bind(lib, "GPKI_CRYPT_Decrypt", api.GPKI_CRYPT_Decrypt);
}

}  // namespace

// Only the toolkit folder is searched. Without a folder the library is not
// loaded at all: the system's search by bare name would take a library
// planted in the current folder.
int TI_LoadGpkiApi(T_ENV* env, const char* toolkitFolder) {
  if (env == nullptr) return T_OK;
  env->gpki = T_GPKI_API{};
  if (toolkitFolder == nullptr || toolkitFolder[0] == '\0') return T_OK;
  // Reads at most 1024 characters of the folder; one that long is then refused by the size check
  // below.
  std::string path(toolkitFolder, strnlen(toolkitFolder, kMaxLibraryPath));
  if (path.back() != '\\' && path.back() != '/') path += '\\';
  path += T_GPKI_LIBRARY_NAME;
  if (path.size() >= kMaxLibraryPath) return T_OK;

  void* lib = plat::library_open(path);
  if (lib == nullptr) return T_OK;
  if (!bind_all(lib, env->gpki)) {
    plat::library_close(lib);
    // Slots bound before the failure still point into the library just closed.
    env->gpki = T_GPKI_API{};
    return T_OK;
  }
  env->gpki.module = lib;
  return T_OK;
}

int TI_UnloadGpkiApi(T_ENV* env) {
  if (env == nullptr) return T_OK;
  plat::library_close(env->gpki.module);
  env->gpki = T_GPKI_API{};
  return T_OK;
}

T_GPKI_API* T_GetGpkiApi(T_CONTEXT* ctx) {
  if (ctx == nullptr) return nullptr;
  if (ctx->env == nullptr) {
    TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
    return nullptr;
  }
  // Returned even when no library is bound, so callers test module before using a function.
  return &ctx->env->gpki;
}

namespace gpki {

void report_error(T_CONTEXT* ctx, const T_GPKI_API& api, void* handle, int code) {
  char* text = ctx->detailText2;
  std::memset(text, 0, sizeof ctx->detailText2);
  // One byte is held back for the terminator set below, whatever the library writes.
  const int rc =
      api.GPKI_API_GetErrInfo(handle, static_cast<int>(sizeof ctx->detailText2 - 1), text);
  text[sizeof ctx->detailText2 - 1] = '\0';
  // A failed lookup may leave partial text, which the numbered line replaces.
  if (rc != 0 || text[0] == '\0') {
    std::snprintf(text, sizeof ctx->detailText2, "GPKI ErrCode = %d\n", code);
  }
}

}  // namespace gpki
