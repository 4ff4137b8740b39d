// Where the root CA certificate comes from: the local root-CA store, the
// CA bundle file in the Windows folder, or the root CA's directory entry.
#include <cstring>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/files.h"
#include "foundation/text/strings.h"
#include "services/cmp/cmp_store.h"
#include "services/ldap/ldap_client.h"
#include "services/validate/root_trust.h"
#include "services/validate/root_trust_internal.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/config/path_macro.h"
#include "storage/config/text_copy.h"
#include "storage/config/verify_context.h"
#include "storage/media/media_items.h"
#include "storage/media/path_component.h"

namespace {

using tk::roots::Block;

constexpr int kErrInput = 70001;
constexpr int kNotFound = -1;
constexpr char kBundleFile[] = "yessignCA.pub";
constexpr char kWindowsFolder[] = "%SystemRoot%";
constexpr int kRootCaCertKind = 0;
constexpr int kSigningUsage = 2;
constexpr int kAnonymousAccess = 3;
constexpr int kNamedAccess = 4;

// The contexts every source needs: 0, or 70000 (stored when there is a
// context to store it in).
int check_contexts(T_CONTEXT* ctx) {
  if (ctx == nullptr) return T_ERR_NOT_INITIALISED;
  if (ctx->verifyCtx == nullptr || ctx->certMgrCtx == nullptr)
    return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  return T_OK;
}

// The certificate of a source, handed out only when it is a trust anchor.
int hand_out(T_CONTEXT* ctx, Block& found, CSSM_DATA* out) {
  if (!tk::roots::is_trust_anchor(ctx, found.data)) return kNotFound;
  found.move_to(out);
  return T_OK;
}

int from_store(T_CONTEXT* ctx, int keyAlg, CSSM_DATA* out) {
  const tk::roots::HardDiskListing roots(ctx, T_CLASS_ROOT);
  if (!roots.ok()) return kNotFound;
  return TI_FindRootCertByKeyAlg(ctx->certMgrCtx, keyAlg, roots.nodes(), out) == T_OK ? T_OK
                                                                                      : kNotFound;
}

// The self-signed member of the CA bundle in the Windows folder.
int from_bundle(T_CONTEXT* ctx, CSSM_DATA* out) {
  T_MEDIA_INFO rec{};
  rec.mediaKind = T_MEDIA_FILE;
  rec.pathCategory = 1;
  TI_CopyIntoField(rec.fileName, sizeof rec.fileName, kBundleFile);
  char* expanded = nullptr;
  T_ExpandPathMacro(ctx->certMgrCtx, kWindowsFolder, 0, 0, &expanded);
  const std::string folder = expanded != nullptr && expanded[0] != '\0' ? expanded : kWindowsFolder;
  T_Free(ctx, expanded);
  if (!TI_CopyIntoField(rec.rootPath, sizeof rec.rootPath, folder)) return kNotFound;
  Block bundle(ctx);
  if (T_ReadMediaItem(ctx, &rec, T_ITEM_CA_CERTS, T_CLASS_OWN, &bundle.data) != T_OK)
    return kNotFound;
  Block root(ctx);
  if (T_GetRootCertFromCaPubs(ctx, &bundle.data, &root.data) != T_OK) return kNotFound;
  return hand_out(ctx, root, out);
}

// The entry dn at the root CA's directory server: anonymous, or for
// entries under "DC=" names the customer's identity (DNs naming it) or the
// default one.
int from_directory(T_CONTEXT* ctx, const char* dn, CSSM_DATA* out) {
  const T_CERTMGR_CONTEXT* cm = ctx->certMgrCtx;
  const T_CA_RECORD* root = cm->caInfo != nullptr ? cm->caInfo->rootCa : nullptr;
  if (root == nullptr || root->caDn == nullptr || root->caDn[0] == '\0' ||
      root->dsHost == nullptr || root->dsHost[0] == '\0' || root->dsPort <= 0)
    return kNotFound;
  if (dn == nullptr || dn[0] == '\0') return kNotFound;
  const std::string upper = tk::text::upper_ascii(dn);
  int mode = kAnonymousAccess;
  const char* bindDn = "";
  const char* password = "";
  if (upper.find("DC=") != std::string::npos) {
    mode = kNamedAccess;
    if (upper.find("MORIEL") != std::string::npos) {
      bindDn = cm->dirBind.customerBindDn;
      password = cm->dirBind.customerPassword;
    } else {
      bindDn = cm->dirBind.defaultBind;
      password = cm->dirBind.defaultBind;
    }
  }
  Block cert(ctx);
  if (T_GetCertFromDirectory(ctx, root->dsHost, root->dsPort, dn, kRootCaCertKind, kSigningUsage,
                             mode, bindDn, password, 0, &cert.data) != T_OK)
    return kNotFound;
  return hand_out(ctx, cert, out);
}

const char* root_ca_dn(T_CONTEXT* ctx) {
  const T_DEFAULT_CA_INFO* info = ctx->certMgrCtx->caInfo;
  return info != nullptr && info->rootCa != nullptr ? info->rootCa->caDn : nullptr;
}

// The record's own file, named through the checked path builder.
int from_record_file(T_CONTEXT* ctx, const T_MEDIA_INFO& rec, CSSM_DATA* out) {
  char path[T_MEDIA_PATH_SIZE];
  if (T_JoinPathComponent(ctx, rec.rootPath, rec.fileName, path, sizeof path) != T_OK)
    return kNotFound;
  Block file(ctx);
  if (T_ReadFile(ctx, path, &file.data) != T_OK) return kNotFound;
  return hand_out(ctx, file, out);
}

}  // namespace

int T_GetRootCert(T_CONTEXT* ctx, int keyAlg, int location, CSSM_DATA* out) {
  if (const int rc = check_contexts(ctx); rc != T_OK) return rc;
  if (out == nullptr) return TI_SetResult(ctx, kErrInput);
  // Chain building's certificate would make the directory fetch match an
  // issuer.
  ctx->verifyCtx->currentCert = nullptr;
  return TI_Guarded([&] {
    switch (location) {
      case T_ROOT_FROM_STORE:
        return from_store(ctx, keyAlg, out);
      case T_ROOT_FROM_BUNDLE:
        return from_bundle(ctx, out);
      default:
        return from_directory(ctx, root_ca_dn(ctx), out);
    }
  });
}

int T_GetRootCertOfCa(T_CONTEXT* ctx, int, int location, const T_MEDIA_INFO* rec, CSSM_DATA* out) {
  if (const int rc = check_contexts(ctx); rc != T_OK) return rc;
  if (out == nullptr || rec == nullptr) return TI_SetResult(ctx, kErrInput);
  ctx->verifyCtx->currentCert = nullptr;
  return TI_Guarded([&] {
    switch (location) {
      case T_ROOT_FROM_STORE:
        return from_record_file(ctx, *rec, out);
      case T_ROOT_FROM_BUNDLE:
        return from_bundle(ctx, out);
      default: {
        const std::string dn(rec->userFolder, strnlen(rec->userFolder, sizeof rec->userFolder));
        return from_directory(ctx, dn.c_str(), out);
      }
    }
  });
}
