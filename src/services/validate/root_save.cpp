// Storing root CA certificates (root-CA store and the second copy below
// the hard disk's "KISA" folder) and intermediate CA certificates.
#include <cstring>
#include <memory>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/dn_utils.h"
#include "foundation/text/files.h"
#include "foundation/text/hex.h"
#include "foundation/x509/algorithm.h"
#include "foundation/x509/cert_text.h"
#include "services/validate/root_trust.h"
#include "services/validate/root_trust_internal.h"
#include "services/validate/validate_codes.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/config/text_copy.h"
#include "storage/media/cert_list.h"
#include "storage/media/media_items.h"
#include "storage/media/media_setup.h"
#include "storage/media/path_component.h"

namespace {

constexpr char kSecondCopyFolder[] = "KISA";

bool has_bytes(const CSSM_DATA* d) { return d != nullptr && d->Data != nullptr && d->Length > 0; }

// "<key id>_<decimal serial>.der".
std::string key_serial_name(T_CONTEXT* ctx, const T_CERT_TEXT_INFO& info) {
  char* serial = nullptr;
  T_HexSerialToDecimal(ctx, info.serialNumber, &serial);
  std::string name =
      std::string(info.subjectKeyId) + "_" + (serial != nullptr ? serial : "") + ".der";
  T_Free(ctx, serial);
  return name;
}

// "<CN>.der", or empty when the DN has no CN that can be a file name.
std::string cn_name(T_CONTEXT* ctx, const char* dn) {
  char* cn = nullptr;
  std::string name;
  if (T_GetCNFromDN(ctx, dn, &cn) == T_OK && cn != nullptr && cn[0] != '\0')
    name = std::string(cn) + ".der";
  T_Free(ctx, cn);
  return tk::media::is_safe_path_component(name) ? name : std::string();
}

// The record of an item on the hard disk: subject DN as user folder, the
// file name given. 0, or the code of the hard disk medium; 40001 a file
// name that does not fit.
int hard_disk_record(T_CONTEXT* ctx, const T_CERT_TEXT_INFO& info, const std::string& file,
                     T_MEDIA_INFO& rec) {
  if (const int rc = T_SetHardDiskMedia(ctx->certMgrCtx, &rec); rc != T_OK) return rc;
  TI_CopyIntoField(rec.userFolder, sizeof rec.userFolder, info.subject);
  if (!TI_CopyIntoField(rec.fileName, sizeof rec.fileName, file)) return T_ERR_MEDIA_INPUT;
  return T_OK;
}

// The copy under the key-and-serial name in the folder "KISA" below the
// hard disk's path.
int write_second_copy(T_CONTEXT* ctx, const std::string& hardDisk, const std::string& name,
                      const CSSM_DATA& cert) {
  tk::media::PathBuilder folder(hardDisk);
  folder.add(kSecondCopyFolder);
  if (const int rc = folder.status(); rc != T_OK) return rc;
  T_MakeDirectory(ctx, folder.text().c_str());
  char path[T_MEDIA_PATH_SIZE];
  if (const int rc =
          T_JoinPathComponent(ctx, folder.text().c_str(), name.c_str(), path, sizeof path);
      rc != T_OK)
    return rc;
  return T_WriteFile(ctx, path, &cert);
}

constexpr int kHardDiskSubKind = 14;

const T_MEDIA_NODE* hard_disk_node(T_CONTEXT* ctx) {
  const int saved = ctx->lastError;
  const T_MEDIA_NODE* node =
      T_FindMediaNode(ctx, nullptr, T_MEDIA_FILE, kHardDiskSubKind, 3, T_GetMediaList(ctx));
  ctx->lastError = saved;
  return node;
}

std::string organisation_of(T_CONTEXT* ctx, const char* dn) {
  std::string org(std::strlen(dn) + 1, '\0');
  const int saved = ctx->lastError;
  T_GetOrgFromDN(ctx, dn, org.data());
  ctx->lastError = saved;
  org.resize(std::strlen(org.c_str()));
  return org;
}

// Points a hard-disk record at a folder of its own (path category 1): the
// folder the store's listing reads, so that a stored certificate is found.
void at_listed_folder(const std::string& folder, T_MEDIA_INFO& rec) {
  if (!TI_CopyIntoField(rec.rootPath, sizeof rec.rootPath, folder)) return;
  rec.pathCategory = 1;
}

int save_root(T_CONTEXT* ctx, const CSSM_DATA& cert) {
  if (!tk::roots::is_trust_anchor(ctx, cert)) return T_ERR_VAL_CERT_SIGNATURE;
  auto info = std::make_unique<T_CERT_TEXT_INFO>();
  if (const int rc = T_GetCertTextInfo(ctx, &cert, info.get()); rc != T_OK) return rc;
  const std::string keySerial = key_serial_name(ctx, *info);
  std::string stored = keySerial;
  if (tk::roots::key_algorithm_of(ctx, cert) != T_KEY_ALG_RSA) {
    const std::string byCn = cn_name(ctx, info->subject);
    if (!byCn.empty()) stored = byCn;
  }
  T_MEDIA_INFO rec{};
  if (const int rc = hard_disk_record(ctx, *info, stored, rec); rc != T_OK) return rc;
  const std::string hardDisk = rec.rootPath;
  // The root store is the folder the root listing reads: below the hard
  // disk, the root CA's organisation (which the layout's own "KISA" folder
  // matches only for that root CA).
  char folder[T_MEDIA_PATH_SIZE];
  if (TI_GetRootStoreFolder(ctx, hard_disk_node(ctx), folder, sizeof folder) == T_OK)
    at_listed_folder(folder, rec);
  const int first = T_WriteMediaItem(ctx, &rec, T_ITEM_SIGN_CERT, T_CLASS_ROOT, &cert);
  const int second = write_second_copy(ctx, hardDisk, keySerial, cert);
  return first != T_OK ? first : second;
}

int save_ca(T_CONTEXT* ctx, const CSSM_DATA& cert) {
  auto info = std::make_unique<T_CERT_TEXT_INFO>();
  if (const int rc = T_GetCertTextInfo(ctx, &cert, info.get()); rc != T_OK) return rc;
  int government = 0;
  T_IsGPKIDN(ctx, info->subject, &government);
  T_MEDIA_INFO rec{};
  rec.gpkiFlag = government == 1 ? 1 : 0;
  if (const int rc = hard_disk_record(ctx, *info, key_serial_name(ctx, *info), rec); rc != T_OK)
    return rc;
  // The CA listing reads the "*.der" files one folder below the hard
  // disk's path (and the government PKI's CA folder, which its layout
  // names already): the folder of the CA's organisation.
  char root[T_MEDIA_PATH_SIZE];
  if (government != 1 && TI_GetDiskListRoot(ctx, hard_disk_node(ctx), root, sizeof root) == T_OK) {
    std::string org = organisation_of(ctx, info->subject);
    if (!tk::media::is_safe_path_component(org)) org = "CA";
    at_listed_folder(std::string(root) + "\\" + org, rec);
  }
  return T_WriteMediaItem(ctx, &rec, T_ITEM_SIGN_CERT, T_CLASS_CA, &cert);
}

int check_input(T_CONTEXT* ctx, const CSSM_DATA* cert) {
  if (ctx == nullptr) return T_ERR_NOT_INITIALISED;
  if (ctx->certMgrCtx == nullptr || !has_bytes(cert))
    return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  return T_OK;
}

}  // namespace

int T_SaveRootCert(T_CONTEXT* ctx, const CSSM_DATA* cert) {
  if (const int rc = check_input(ctx, cert); rc != T_OK) return rc;
  return TI_SetResult(ctx, TI_Guarded([&] { return save_root(ctx, *cert); }));
}

int T_SaveCaCert(T_CONTEXT* ctx, const CSSM_DATA* cert) {
  if (const int rc = check_input(ctx, cert); rc != T_OK) return rc;
  return TI_SetResult(ctx, TI_Guarded([&] { return save_ca(ctx, *cert); }));
}
