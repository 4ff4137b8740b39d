/*
 * Loads, saves and hands out the configuration record, and runs the configuration step of the
 * toolkit start. That step settles where the common configuration lives, loads the record from
 * there, and then takes the directory identities and the CA information from the INI file. The
 * accessors work on the same record inside the certificate-manager context, so a change made
 * through one is seen by the others. Single fields are copied by way of the key table, which knows
 * each field's place and type.
 */
#include <cstring>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/files.h"
#include "plat/secure.h"
#include "plat/system.h"
#include "storage/config/cm_context.h"
#include "storage/config/config_keys_internal.h"
#include "storage/config/config_store.h"
#include "storage/config/ini_reader.h"
#include "storage/config/path_macro.h"
#include "storage/config/result_codes.h"
#include "storage/config/start_log_internal.h"
#include "storage/config/text_copy.h"
#include "storage/config/toolkit_start.h"

namespace {

using tk::config::ConfigKey;

constexpr const char* kIniName = "AxMOVRA.ini";
constexpr const char* kDefaultDirBind = "dirkomat";
constexpr const char* kDefaultAnonymousBind = "vimbo";

// The fields that T_SetConfigInfo copies.
constexpr const char* kSettable[] = {"COMMON_PKITYPE",
                                     "COMMON_ISNTCA",
                                     "COMMON_ISACTIVEDS",
                                     "CMP_CAIP",
                                     "CMP_CMPPORT",
                                     "CMP_ISWTLSCERT",
                                     "CMP_CAVER",
                                     "PKCS_SIGN_ISCONTENTINC",
                                     "PKCS_SIGN_ISCERTPATHINC",
                                     "PKCS_SIGN_CVOP",
                                     "PKCS_SIGN_ISENCOAEP",
                                     "PKCS_ENC_SIGNCERTOP",
                                     "PKCS_ENC_LOCALKMCERT",
                                     "CV_ANYPOLICY",
                                     "CV_POLICIES",
                                     "CV_PATHVALIDATIONOP",
                                     "CV_VALIDATIONMETHOD",
                                     "CV_CRL_CHECKOP",
                                     "CV_CRL_SAVEOP",
                                     "CV_DEFAULT_CAKEY",
                                     "OPP_RAADMIN_PATH",
                                     "CM_PRIKEY_ENCALG",
                                     "SUBJECT_DEFAULT_MEDIA",
                                     "SUBJECT_PWD_POLICYOP",
                                     "SUBJECT_PWD_MINLEN",
                                     "INITIAL_POLICY_MAPPING_INHIBIT",
                                     "INITIAL_EXPLICIT_POLICY",
                                     "INITIAL_ANY_POLICY_INHIBIT"};

// Null for a name the table lacks. T_SetConfigInfo dereferences the result unchecked, so each name
// in kSettable must have a row in the key table.
const ConfigKey* key_named(const char* name) {
  for (const ConfigKey& k : tk::config::config_keys())
    if (std::strcmp(k.name, name) == 0) return &k;
  return nullptr;
}

// Keyword fields hold their code as a number, so they take the same branch as number fields. Text
// goes through the bounded copy with the field's size from the table.
void copy_field(T_CONFIG_COMMON* to, const T_CONFIG_COMMON* from, const ConfigKey& k) {
  if (k.kind == tk::config::FieldKind::text) {
    TI_CopyIntoField(tk::config::text_field(to, k), k.size, tk::config::text_view(from, k));
  } else {
    *tk::config::number_field(to, k) = tk::config::number_field(from, k);
  }
}

// The registry key of the variant: the path and the configuration folder name.
std::string registry_key(const T_CERTMGR_CONTEXT* cm, const char* path) {
  // "SOFTWARE\X" with the folder name "Configuration" gives "SOFTWARE\X\Configuration"; an empty
  // folder name leaves the path as it is. Loading and saving both build the key here, so they
  // address the same place.
  std::string key(path);
  const char* sub = cm->folders.names[T_FOLDER_CONFIG];
  if (*sub != '\0') key += std::string("\\") + sub;
  return key;
}

// Covers both a missing value (0) and an unknown keyword (-1); 7 is the code of
// "PBE_ENCALGO_SHA1SEED".
void default_prikey_alg(T_CONFIG_COMMON* rec) {
  if (rec->CM_PRIKEY_ENCALG <= 0) rec->CM_PRIKEY_ENCALG = 7;
}

int load_file(T_CONTEXT* ctx, const char* path, T_CONFIG_COMMON* rec) {
  CSSM_DATA content{};
  if (const int rc = T_ReadFile(ctx, path, &content); rc != T_OK) return TI_SetResult(ctx, rc);
  // The result is held back until the file content is freed, so a parse error and a success take
  // the same way out.
  const int rc = TI_GetSectionInfoFromIniContent(ctx->certMgrCtx, &content, "CONFIG_COMMON",
                                                 T_INI_CONFIG, rec);
  T_Free(ctx, content.Data);
  return rc;
}

// The directory identities: the built-in default unless the file says otherwise.
void load_dir_bind(T_CERTMGR_CONTEXT* cm, const char* iniPath) {
  // Clearing the whole structure first means that identities without a built-in default, such as
  // the customer's, end up empty when the file does not set them, instead of keeping values from
  // an earlier load.
  plat::secure_wipe(&cm->dirBind, sizeof cm->dirBind);
  // The defaults go in before the file is read: they stay in force when it cannot be opened, and
  // the section can still overwrite them.
  TI_CopyIntoField(cm->dirBind.defaultBind, sizeof cm->dirBind.defaultBind, kDefaultDirBind);
  TI_CopyIntoField(cm->dirBind.anonymousBind, sizeof cm->dirBind.anonymousBind,
                   kDefaultAnonymousBind);
  CSSM_DATA content{};
  if (T_ReadFile(cm->owner, iniPath, &content) != T_OK) return;
  TI_GetSectionInfoFromIniContent(cm, &content, "DIRECTORY_BIND", T_INI_DIR_BIND, &cm->dirBind);
  // The raw file text can contain bind passwords, so it is wiped while the buffer is still owned,
  // before it is freed.
  plat::secure_wipe(content.Data, content.Length);
  T_Free(cm->owner, content.Data);
}

// Both kind and subKind must be PKCS#11; a node where just one of them matches does not count.
bool has_pkcs11_medium(const T_CERTMGR_CONTEXT* cm) {
  if (cm->caInfo == nullptr) return false;
  for (const T_MEDIA_NODE* n = cm->caInfo->mediaList; n != nullptr; n = n->next)
    if (n->kind == T_MEDIA_PKCS11 && n->subKind == T_MEDIA_PKCS11) return true;
  return false;
}

}  // namespace

T_CERTMGR_CONTEXT* TI_CertMgrOf(T_CONTEXT* ctx) {
  if (ctx == nullptr) return nullptr;
  if (ctx->certMgrCtx == nullptr) TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  return ctx->certMgrCtx;
}

T_CONFIG_COMMON* T_GetConfigInfo(T_CONTEXT* ctx) {
  T_CERTMGR_CONTEXT* cm = TI_CertMgrOf(ctx);
  return cm != nullptr ? &cm->config : nullptr;
}

T_DIR_BIND_INFO* T_GetDirBindInfo(T_CONTEXT* ctx) {
  T_CERTMGR_CONTEXT* cm = TI_CertMgrOf(ctx);
  return cm != nullptr ? &cm->dirBind : nullptr;
}

int T_SetConfigInfo(T_CONTEXT* ctx, const T_CONFIG_COMMON* rec) {
  if (ctx == nullptr || ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (rec == nullptr) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  // Fields outside kSettable keep their present value whatever rec holds: a changed CMP_CAIP is
  // taken over, a changed CMP_DSIP is not.
  for (const char* name : kSettable) copy_field(&ctx->certMgrCtx->config, rec, *key_named(name));
  return T_OK;
}

int T_LoadConfigInfo(T_CONTEXT* ctx, const char* path, int kind, T_CONFIG_COMMON* rec) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (path == nullptr || *path == '\0' || rec == nullptr)
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  int rc = T_OK;
  if (kind == T_CONFIG_KIND_FILE) {
    rc = load_file(ctx, path, rec);
  } else if (kind == T_CONFIG_KIND_REGISTRY) {
    // The registry variant needs the certificate-manager context even when rec is the caller's own
    // record, because the subkey's name comes from the context's folder names.
    if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
    rc = TI_LoadRegistryConfig(ctx, registry_key(ctx->certMgrCtx, path).c_str(), rec);
  } else {
    return TI_SetResult(ctx, T_ERR_MEDIA_KIND);
  }
  // A failed load returns before the default algorithm is filled in, so rec is not touched any
  // further.
  if (rc != T_OK) return TI_SetResult(ctx, rc);
  default_prikey_alg(rec);
  return TI_SetResult(ctx, T_OK);
}

int T_SaveConfigInfo(T_CONTEXT* ctx, const char* path, int kind, const T_CONFIG_COMMON* rec) {
  if (ctx == nullptr) return T_ERR_NOT_INITIALISED;
  if (path == nullptr || *path == '\0' || rec == nullptr)
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  if (kind == T_CONFIG_KIND_REGISTRY) {
    if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
    return TI_SaveRegistryConfig(ctx, registry_key(ctx->certMgrCtx, path).c_str(), rec);
  }
  // The writer's own code is replaced, so callers see a single code for a file that could not be
  // written.
  if (TI_WriteConfigFile(ctx, path, rec) != T_OK) return TI_SetResult(ctx, T_ERR_CONFIG_SAVE);
  return TI_SetResult(ctx, T_OK);
}

int T_GetConfigPath(T_CONTEXT* ctx, int* kind, char* pathOut) {
  if (ctx == nullptr || ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (pathOut == nullptr) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  const T_CERTMGR_CONTEXT* cm = ctx->certMgrCtx;
  // The kind is optional and is set before the path is copied, so it is valid even when the copy
  // fails. Without a stored common path, pathOut is left as it was.
  if (kind != nullptr) *kind = cm->commonKind;
  if (cm->commonPath != nullptr && !TI_CopyIntoField(pathOut, T_COMMON_PATH_SIZE, cm->commonPath))
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  return TI_SetResult(ctx, T_OK);
}

int T_IsDefaultCaKey(T_CONTEXT* ctx, char** key) {
  if (ctx == nullptr || ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (key == nullptr) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  // A null text counts as a plain mismatch, not as an input error, and stores nothing in the
  // context.
  if (*key == nullptr) return -1;
  return std::strcmp(*key, ctx->certMgrCtx->config.CV_DEFAULT_CAKEY) == 0 ? 0 : -1;
}

int TI_GetCommonInfoPath(T_CERTMGR_CONTEXT* cm, const char* iniPath, T_COMMON_PATH* out) {
  if (cm == nullptr || cm->owner == nullptr) return T_ERR_NOT_INITIALISED;
  T_CONTEXT* ctx = cm->owner;
  if (iniPath == nullptr || *iniPath == '\0' || out == nullptr)
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  CSSM_DATA content{};
  if (const int rc = T_ReadFile(ctx, iniPath, &content); rc != T_OK) return TI_SetResult(ctx, rc);
  *out = T_COMMON_PATH{};
  const int rc =
      TI_GetSectionInfoFromIniContent(cm, &content, "CONFIG_COMMON_PATH", T_INI_COMMON_PATH, out);
  T_Free(ctx, content.Data);
  if (rc != T_OK) {
    TK_LOG_STEP_FAILED(ctx, "TI_GetSectionInfoFromIniContent");
    return rc;
  }
  // An empty path means the section named none. The kind is then forced to file, whatever the
  // section said, and the path is that of the toolkit's own INI file, not iniPath.
  if (out->path[0] == '\0') {
    out->kind = T_CONFIG_KIND_FILE;
    if (!TI_CopyIntoField(out->path, sizeof out->path, TI_ToolkitFilePath(ctx, kIniName)))
      return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  }
  TK_LOG_STEP_DONE(ctx, "TI_GetCommonInfoPath");
  return TI_SetResult(ctx, T_OK);
}

int TI_MVAConfigInit(T_CERTMGR_CONTEXT* cm, int kind, const char* path) {
  if (cm == nullptr) return T_ERR_NO_CONTEXT;
  T_CONTEXT* ctx = cm->owner;
  if (ctx == nullptr) return T_ERR_NOT_INITIALISED;
  // A copy is taken here because path may point into the context, whose old texts are freed
  // further down.
  const std::string iniPath =
      (path != nullptr && *path != '\0') ? std::string(path) : TI_ToolkitFilePath(ctx, kIniName);

  T_COMMON_PATH common{};
  // A null path and an empty one differ: null asks the INI file's "CONFIG_COMMON_PATH" section for
  // the location, while empty keeps the caller's kind, stores an empty common path and later loads
  // the record from the toolkit's INI file.
  if (path == nullptr) {
    if (const int rc = TI_GetCommonInfoPath(cm, iniPath.c_str(), &common); rc != T_OK) {
      TK_LOG_STEP_FAILED(ctx, "TI_GetCommonInfoPath");
      return rc;
    }
  } else {
    common.kind = kind;
    char* expanded = nullptr;
    if (*path != '\0' && T_ExpandPathMacro(cm, path, 0, 1, &expanded) == T_OK)
      TI_CopyIntoField(common.path, sizeof common.path, expanded);
    // When the macro expansion yields nothing, the path is used as it was written.
    if (common.path[0] == '\0') TI_CopyIntoField(common.path, sizeof common.path, path);
    T_Free(ctx, expanded);
  }
  // The step can run again on the same context, so the text of an earlier run is released before
  // the new one is stored.
  T_Free(ctx, cm->commonPath);
  cm->commonPath = TI_CopyText(ctx, common.path);
  cm->commonKind = common.kind;
  if (cm->commonPath == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);

  // A record that cannot be loaded keeps its values.
  if (common.path[0] != '\0')
    T_LoadConfigInfo(ctx, common.path, common.kind, &cm->config);
  else
    T_LoadConfigInfo(ctx, iniPath.c_str(), T_CONFIG_KIND_FILE, &cm->config);
  // The identities come from the INI file even when the record itself was loaded from another file
  // or from the registry.
  load_dir_bind(cm, iniPath.c_str());

  // Takes the loaded record as input, so it must follow T_LoadConfigInfo. Its failure ends the
  // step before configPath and configKind are updated.
  if (const int rc = TI_SetDefaultCaInfo(cm, iniPath.c_str(), &cm->config); rc != T_OK) {
    TK_LOG_STEP_FAILED(ctx, "TI_SetDefaultCaInfo");
    return rc;
  }
  // The driver list is read only when the CA information names a PKCS#11 medium, and a failed read
  // does not stop the start.
  if (has_pkcs11_medium(cm)) {
    const std::string cnf = plat::system_dir() + "\\npki_pkcs11.cnf";
    TI_ReadPkcs11Drivers(cm, cnf.c_str(), &cm->pkcs11Drivers);
  }
  T_Free(ctx, cm->configPath);
  cm->configPath = TI_CopyText(ctx, iniPath);
  if (cm->configPath == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  // Set last, after each step that can end the start early, so a first run that fails does not
  // mark the configuration as loaded.
  cm->configKind = T_CONFIG_KIND_FILE;
  return TI_SetResult(ctx, T_OK);
}
