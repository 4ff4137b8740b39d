/*
 * Starts, reloads and stops the toolkit on one T_CONTEXT. T_MVEInit sets the toolkit folder, has
 * T_MVMInit create the verification context and read the OCSP file, then builds the
 * certificate-manager context, reads the ini file and lets T_ApplyConfigInfo copy settings across.
 * The two context pointers mark what is already started, so a repeated start returns at once. Both
 * are attached before their files are read, which leaves T_MVETerm to free them after a failed
 * start.
 */
#include "storage/config/toolkit_start.h"

#include <cstring>
#include <string>

#include "env/alloc.h"
#include "env/env.h"
#include "env/result.h"
#include "foundation/text/log.h"
#include "plat/file.h"
#include "plat/secure.h"
#include "services/cms/signed_data.h"
#include "services/ocsp/ocsp_conf.h"
#include "services/validate/root_trust.h"
#include "services/validate/server_lists.h"
#include "services/vid/vid.h"
#include "storage/card/sc_library.h"
#include "storage/chain/ca_store_calls.h"
#include "storage/config/path_macro.h"
#include "storage/config/result_codes.h"
#include "storage/config/start_log_internal.h"
#include "storage/config/text_copy.h"
#include "storage/config/verify_context.h"
#include "storage/media/cert_node.h"
#include "storage/token/pkcs11_media.h"
#include "storage/token/token_library.h"

namespace {

constexpr const char* kIniName = "AxMOVRA.ini";
constexpr const char* kOcspName = "OCSP.conf";
constexpr const char* kDefaultFolder = "%ProgramFiles%\\Travo\\TravoMOVRA";
constexpr const char* kCheckFolder = "%ProgramFiles%\\TRAVO\\TravoMOVRA";
constexpr int kNoFolderInfo = 40000;
constexpr uint32_t kStartLogMask = 319;

// These are the values in force until T_ApplyConfigInfo runs, which overwrites the path
// validation, CRL check, content cipher and both inclusion settings; the others are not touched by
// it.
void set_creation_values(T_VERIFY_CONTEXT* vc) {
  vc->pathValidationOp = 1;
  vc->keyUsageCheckOff = 0;
  vc->crlCheckOp = 0;
  vc->ocsp.digestAlg = 2;
  vc->ocsp.signWord = 1;
  vc->ocsp.protocolWord = 2;
  vc->digestAlg = 2;
  vc->contentCipher = 10;
  vc->certInclusion = 2;
  vc->contentInclusion = 1;
  vc->contentInfoWrap = 1;
  vc->privateKeyAlg = 7;
}

void write_default_folders(T_FOLDER_INFO& f) {
  const struct {
    int slot;
    const char* name;
  } names[] = {{T_FOLDER_KEYS, "PrivateKey"},
               {T_FOLDER_CRL, "CRL"},
               {T_FOLDER_CONFIG, "Configuration"},
               {T_FOLDER_OWN, "PrivateCerts"},
               {T_FOLDER_OTHER, "OtherCerts"},
               {T_FOLDER_CA, "CA"},
               {T_FOLDER_ROOT, "KISA"}};
  for (const auto& n : names) TI_CopyIntoField(f.names[n.slot], T_FOLDER_NAME_SIZE, n.name);
}

void set_folder_field(T_CONTEXT* ctx, const char* text) {
  char* expanded = nullptr;
  std::string folder = text;
  // When expansion fails the text is kept as given. Working on a string copy also lets text point
  // into toolkitFolder itself.
  if (T_ExpandPathMacroCtx(ctx, text, 0, 1, &expanded) == T_OK) folder = expanded;
  T_Free(ctx, expanded);
  // Trimming follows the cut, because cutting can leave a separator at the end. "C:\" becomes
  // "C:", to which TI_ToolkitFilePath adds the "\" again.
  if (folder.size() > T_FOLDER_SIZE - 1) folder.resize(T_FOLDER_SIZE - 1);
  while (!folder.empty() && (folder.back() == ' ' || folder.back() == '\\' || folder.back() == '/'))
    folder.pop_back();
  TI_CopyIntoField(ctx->toolkitFolder, sizeof ctx->toolkitFolder, folder);
}

// The path of a configuration file for the presence check.
std::string check_path(T_CONTEXT* ctx, const char* name) {
  // Without a toolkit folder the joined path would begin with "\", so the default folder is used
  // for the check, unexpanded if the expansion fails.
  if (ctx->toolkitFolder[0] != '\0') return TI_ToolkitFilePath(ctx, name);
  const std::string macro = std::string(kCheckFolder) + "\\" + name;
  char* expanded = nullptr;
  std::string path = macro;
  if (T_ExpandPathMacroCtx(ctx, macro.c_str(), 0, 0, &expanded) == T_OK) path = expanded;
  T_Free(ctx, expanded);
  return path;
}

void free_certmgr(T_CONTEXT* ctx, T_CERTMGR_CONTEXT* cm) {
  TI_FreeDefaultCaInfo(cm, cm->caInfo);
  cm->caInfo = nullptr;
  cm->config = T_CONFIG_COMMON{};
  T_Free(ctx, cm->configPath);
  T_Free(ctx, cm->commonPath);
  cm->configPath = cm->commonPath = nullptr;
  cm->configKind = cm->commonKind = 0;
  TI_FreeStringList(ctx, cm->usbDllList);
  TI_FreeStringList(ctx, cm->scDllList);
  cm->usbDllList = cm->scDllList = nullptr;
  TI_UnloadSmartCardLibrary();
  TI_UnloadTokenLibrary();
  TI_FreePkcs11Drivers(cm, cm->pkcs11Drivers);
  cm->pkcs11Drivers = nullptr;
  T_Free(ctx, cm->lastCspCert.Data);
  // The bind data is wiped while the block still belongs to this code; the block itself goes last
  // because the steps above read its fields.
  plat::secure_wipe(&cm->dirBind, sizeof cm->dirBind);
  T_Free(ctx, cm);
}

}  // namespace

std::string TI_ToolkitFilePath(const T_CONTEXT* ctx, const char* name) {
  return std::string(ctx->toolkitFolder) + "\\" + name;
}

void T_SetToolkitFolder(T_CONTEXT* ctx, const char* folder) {
  if (ctx == nullptr) return;
  if (folder != nullptr && *folder != '\0') {
    set_folder_field(ctx, folder);
  } else if (folder != nullptr || ctx->toolkitFolder[0] == '\0') {
    set_folder_field(ctx, kDefaultFolder);
  }
}

int T_MVMInit(T_CONTEXT* ctx) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (ctx->verifyCtx != nullptr) return T_OK;
  if (ctx->session == nullptr && T_OpenAsn1Session(ctx) != T_OK) {
    // An opening failure that stored no code still has to return an error, as T_OK would pass for
    // a finished start.
    if (ctx->lastError == T_OK) ctx->lastError = T_ERR_NOT_INITIALISED;
    return ctx->lastError;
  }
  auto* vc = static_cast<T_VERIFY_CONTEXT*>(T_Alloc(ctx, 1, sizeof(T_VERIFY_CONTEXT)));
  if (vc == nullptr) return TI_SetResult(ctx, T_ERR_CRYPTO_MEMORY);
  vc->owner = ctx;
  ctx->verifyCtx = vc;
  set_creation_values(vc);
  TI_InstallSignedDataServices();
  TI_SetHolderNameReader(&T_GetRealNameFromCert);
  // Chain building and chain storage reach the local CA and root stores
  // through root-CA trust, which owns them.
  static constexpr T_CA_STORE_CALLS kCaStores{&T_GetCaCertByName, &T_GetRootCert, &T_SaveCaCert,
                                              &T_SaveRootCert};
  // Only the table's address is passed, so static storage keeps it valid after this function
  // returns.
  TI_SetCaStoreCalls(&kCaStores);
  T_FreeOcspServerList(ctx);
  if (const int rc = T_LoadOcspConf(ctx, TI_ToolkitFilePath(ctx, kOcspName).c_str()); rc != T_OK)
    return rc;
  return TI_SetResult(ctx, T_OK);
}

int T_MVEInit(T_CONTEXT* ctx, const char* folder) {
  if (ctx == nullptr) return T_ERR_NOT_INITIALISED;
  if (ctx->certMgrCtx != nullptr) return T_OK;
  // The folder has to be set before T_MVMInit, which builds the OCSP file path from it. A null or
  // empty argument leaves the current folder alone.
  if (folder != nullptr && *folder != '\0') T_SetToolkitFolder(ctx, folder);
  if (T_IsWindowsNT6() != 1) T_OpenLog(ctx, kStartLogMask, 1);
  if (ctx->verifyCtx == nullptr && T_MVMInit(ctx) != T_OK) {
    TK_LOG_STEP_FAILED(ctx, "T_MVMInit");
    return T_ERR_NO_CONTEXT;
  }
  auto* cm = static_cast<T_CERTMGR_CONTEXT*>(T_Alloc(ctx, 1, sizeof(T_CERTMGR_CONTEXT)));
  auto* dci = static_cast<T_DEFAULT_CA_INFO*>(T_Alloc(ctx, 1, sizeof(T_DEFAULT_CA_INFO)));
  // Both allocations are judged together, so when one fails the other is released and no
  // certificate-manager context is attached to ctx.
  if (cm == nullptr || dci == nullptr) {
    T_Free(ctx, cm);
    T_Free(ctx, dci);
    return TI_SetResult(ctx, T_ERR_MEMORY);
  }
  cm->caInfo = dci;
  cm->owner = ctx;
  cm->pcsc = T_PCSC_STATE{-1, -1, 0, 0};
  ctx->certMgrCtx = cm;
  TI_InstallPkcs11CertLister();
  const std::string ini = TI_ToolkitFilePath(ctx, kIniName);
  if (const int rc = TI_MVAConfigInit(cm, T_CONFIG_KIND_FILE, ini.c_str()); rc != T_OK) {
    TK_LOG_STEP_FAILED(ctx, "TI_MVAConfigInit");
    return TI_SetResult(ctx, rc);
  }
  write_default_folders(cm->folders);
  // This comes last since it needs both contexts attached and the configuration already read.
  return T_ApplyConfigInfo(ctx);
}

void T_MVETerm(T_CONTEXT* ctx) {
  if (ctx == nullptr) return;
  // A start that failed after the verification context was made leaves it
  // without a certificate-manager context: it is torn down all the same.
  TI_FreeVerifyContext(ctx);
  if (ctx->certMgrCtx == nullptr) return;
  free_certmgr(ctx, ctx->certMgrCtx);
  // T_MVEInit returns early while this pointer is set, so clearing it is what lets a later start
  // build a new one.
  ctx->certMgrCtx = nullptr;
}

T_MEDIA_NODE* T_ReloadConfig(T_CONTEXT* ctx) {
  if (ctx == nullptr) return nullptr;
  if (ctx->certMgrCtx == nullptr) {
    TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
    return nullptr;
  }
  if (ctx->certMgrCtx->caInfo == nullptr) {
    TI_SetResult(ctx, T_ERR_NO_CA_LIST);
    return nullptr;
  }
  // Both preconditions are checked above, because the stop cannot be undone. Pointers into the
  // former certificate-manager context are invalid from here on.
  T_MVETerm(ctx);
  if (T_MVEInit(ctx, nullptr) != T_OK) {
    TI_SetResult(ctx, T_ERR_NO_CONTEXT);
    return nullptr;
  }
  // The new context holds the default folder names again. Null keeps them, and the call only sets
  // directPcsc to 1.
  T_SetFolderInfo(ctx, nullptr, 1);
  return ctx->certMgrCtx->caInfo->mediaList;
}

int T_CheckConfigFiles(T_CONTEXT* ctx) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (!plat::file_exists(check_path(ctx, kOcspName))) return TI_SetResult(ctx, T_ERR_NO_OCSP_CONF);
  if (!plat::file_exists(check_path(ctx, kIniName))) return TI_SetResult(ctx, T_ERR_NO_CONFIG_FILE);
  return TI_SetResult(ctx, T_OK);
}

int T_ApplyConfigInfo(T_CONTEXT* ctx) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (ctx->certMgrCtx == nullptr || ctx->verifyCtx == nullptr)
    return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  const T_CONFIG_COMMON& cfg = ctx->certMgrCtx->config;
  T_VERIFY_CONTEXT* vc = ctx->verifyCtx;
  vc->contentInclusion = cfg.PKCS_SIGN_ISCONTENTINC;
  // The flag is turned into a choice of 1 or 2: 0 gives 2, any other value gives 1.
  vc->certInclusion = cfg.PKCS_SIGN_ISCERTPATHINC != 0 ? 1 : 2;
  vc->oaep = cfg.PKCS_SIGN_ISENCOAEP;
  vc->contentCipher = cfg.PKCS_ENC_ALGORITHM;
  vc->pathValidationOp = cfg.CV_PATHVALIDATIONOP;
  // The configured method (1 OCSP, 2 CRL) is what validation by method
  // follows; 0 (none configured) keeps the verification context's own.
  if (cfg.CV_VALIDATIONMETHOD == 1 || cfg.CV_VALIDATIONMETHOD == 2)
    vc->validationMethod = cfg.CV_VALIDATIONMETHOD;
  vc->crlCheckOp = cfg.CV_CRL_CHECKOP;
  ctx->certMgrCtx->caServer.isWtlsCert = cfg.CMP_ISWTLSCERT;
  return TI_SetResult(ctx, T_OK);
}

int T_SetFolderInfo(T_CONTEXT* ctx, const T_FOLDER_INFO* names, int directPcsc) {
  if (ctx == nullptr) return kNoFolderInfo;
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, kNoFolderInfo);
  if (names != nullptr) ctx->certMgrCtx->folders = *names;
  // -1 stands for no change, so a caller can set names alone; with null names and 0 only the flag
  // changes.
  if (directPcsc != -1) ctx->certMgrCtx->directPcsc = directPcsc;
  return T_OK;
}

int T_GetFolderInfo(T_CONTEXT* ctx, T_FOLDER_INFO* out) {
  if (ctx == nullptr) return kNoFolderInfo;
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, kNoFolderInfo);
  // The null check follows the context checks, so a toolkit that is not started is reported as
  // 40000 even with a null out.
  if (out == nullptr) return -1;
  *out = ctx->certMgrCtx->folders;
  return T_OK;
}
