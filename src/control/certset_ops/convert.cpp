// The format conversion of a set: export into a PKCS#12 file, or import of
// a file's signing and key-management sets onto a medium named in the
// dialog.
#include <cstring>
#include <memory>
#include <string>

#include "control/certset_ops/certset_dialogs.h"
#include "control/certset_ops/certset_ops.h"
#include "control/certset_ops/certset_texts.h"
#include "control/certset_ops/convert_texts.h"
#include "control/certset_ops/op_common.h"
#include "control/certset_ops/target_medium.h"
#include "control/errors.h"
#include "control/media/media_texts.h"
#include "control/media/removable_drives.h"
#include "control/owned_data.h"
#include "control/select/dialog_seam.h"
#include "env/env.h"
#include "env/result.h"
#include "foundation/text/files.h"
#include "foundation/text/strings.h"
#include "foundation/x509/cert_text.h"
#include "storage/keys/media_keys.h"
#include "storage/media/cert_node.h"
#include "storage/media/media_items.h"
#include "storage/media/media_vid.h"
#include "storage/media/set_change.h"
#include "storage/pkcs12/p12_media.h"
#include "storage/pkcs12/pkcs12.h"

namespace {

using certset_ops::cancelled;
using certset_ops::copy_field;
using certset_ops::set_message;

constexpr int kNotASet = 10002;

int ask_password(T_MEDIA_INFO* rec) {
  if (rec->password[0] != '\0') return 0;
  AxPasswordRun prompt;
  prompt.mode = AX_PW_CERT;
  const int end = AxCurrentDialogs().password(prompt);
  if (end == AX_END_CANCEL) return -1;
  if (end == AX_END_OK && !copy_field(rec->password, prompt.text)) return -1;
  return 0;
}

// One key set of the file.
struct KeySet {
  OwnedData key, random, cert;
  explicit KeySet(T_CONTEXT* ctx) : key(ctx), random(ctx), cert(ctx) {}
};

struct ImportedFile {
  KeySet first, second;
  OwnedData caCerts;
  explicit ImportedFile(T_CONTEXT* ctx) : first(ctx), second(ctx), caCerts(ctx) {}
};

struct Decoded {
  std::unique_ptr<T_CERT_TEXT_INFO> info = std::make_unique<T_CERT_TEXT_INFO>();
  int certItem = T_ITEM_KM_CERT;
};

// The certificate's items: 3 and 1 for a signing certificate, else 4 and 2.
int decode(T_CONTEXT* ctx, const CSSM_DATA& cert, Decoded& out) {
  if (const int rc = T_GetCertTextInfo(ctx, &cert, out.info.get()); rc != 0) return rc;
  int usage = T_ITEM_KM_CERT;
  if (T_GetKeyUsageKind(ctx, out.info->keyUsage, &usage) != 0) usage = T_ITEM_KM_CERT;
  out.certItem = usage;
  return TI_SetResult(ctx, 0);
}

bool government_org(T_CONTEXT* ctx, const char* dn) {
  std::string org(std::strlen(dn) + 1, '\0');
  T_GetOrgFromDN(ctx, dn, org.data());
  return T_StrICmp(org.c_str(), "Government of Korea") == 0;
}

// A 2048-bit RSA key (270 bytes) or its 2046-bit kin (260) goes to the
// hard-disk medium of Windows NT 6.x; everything else to the other one.
int hard_disk_sub_kind(const T_CERT_TEXT_INFO& info) {
  const std::size_t bytes = std::strlen(info.publicKey) / 2;
  return (bytes == 260 || bytes == 270) && T_IsWindowsNT6() == 1 ? 14 : 15;
}

T_MEDIA_NODE* media_node(T_CONTEXT* ctx, int kind) {
  T_MEDIA_NODE* list = T_GetMediaList(ctx);
  return list == nullptr ? nullptr : T_FindMediaNode(ctx, nullptr, kind, kind, 3, list);
}

// Points the record at the medium named in the dialog.
int choose_target(T_CONTEXT* ctx, const std::string& medium, const T_CERT_TEXT_INFO& info,
                  T_MEDIA_INFO* rec, char* msg) {
  const bool government = government_org(ctx, info.subject);
  if (medium == kAxMediumFloppy || medium == kAxMediumHardDisk) {
    char drive = 0;
    int subKind = hard_disk_sub_kind(info);
    if (medium == kAxMediumFloppy) {
      if (const int rc = AxChooseTargetDrive(ctx, &drive, msg); rc != 0) return rc;
      subKind = AX_SUBKIND_REMOVABLE;
    }
    T_MEDIA_INFO target{};
    const int rc =
        AxDiskTarget(ctx, info.subject, subKind, drive, government, rec->fileName, &target);
    if (rc != 0) return TI_SetResult(ctx, rc);
    std::memcpy(target.password, rec->password, sizeof target.password);
    target.vidRandom = rec->vidRandom;
    *rec = target;
    return 0;
  }
  struct Device {
    const char* text;
    int kind;
  } const devices[] = {{kAxMediumSmartCard, AX_SUBKIND_SMARTCARD},
                       {"MSCSP", AX_SUBKIND_CSP},
                       {kAxMediumUsb, AX_SUBKIND_USBTOKEN},
                       {kAxMediumToken, AX_SUBKIND_TOKEN}};
  for (const Device& d : devices) {
    if (medium != d.text) continue;
    const int rc = AxDeviceTarget(ctx, media_node(ctx, d.kind), AxDeviceNotReadyCode(d.kind), rec);
    if (rc == -1) return cancelled(msg);
    return rc == 0 ? 0 : TI_SetResult(ctx, rc);
  }
  return 0;
}

// Stages one set: its R into the record first (none when it has none), the
// key protected under the record's password, then its certificate.
int stage_set(T_CONTEXT* ctx, T_MEDIA_INFO* rec, tk::media::SetChange& change, KeySet& set,
              int certItem) {
  TI_ReleaseMediaVidRandom(ctx, rec);
  if (set.random.data.Length != 0) {
    if (const int rc = TI_SetMediaVidRandom(ctx, rec, &set.random.data); rc != 0) return rc;
  }
  const int keyItem = certItem == T_ITEM_SIGN_CERT ? T_ITEM_SIGN_KEY : T_ITEM_KM_KEY;
  OwnedData stored(ctx);
  if (const int rc = TI_ProtectPrivateKey(ctx, rec, &set.key.data, &stored.data); rc != 0)
    return rc;
  if (const int rc = change.write(keyItem, &stored.data); rc != 0) return rc;
  return change.write(certItem, &set.cert.data);
}

// Both sets of the file and its CA certificates go onto the medium as one
// change of the set: all of them, or nothing.
int store_file(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int storeClass, ImportedFile& p12,
               const Decoded& first) {
  tk::media::SetChange change(ctx, rec, storeClass);
  int rc = change.status();
  if (rc == 0) rc = stage_set(ctx, rec, change, p12.first, first.certItem);
  if (rc == 0 && p12.second.key.data.Length != 0 && p12.second.cert.data.Length != 0) {
    Decoded second;
    rc = decode(ctx, p12.second.cert.data, second);
    if (rc == 0) rc = stage_set(ctx, rec, change, p12.second, second.certItem);
  }
  if (rc == 0 && rec->folderScheme != T_SCHEME_GPKI && p12.caCerts.data.Length != 0)
    rc = change.write(T_ITEM_CA_CERTS, &p12.caCerts.data);
  if (rc != 0) return rc;
  rc = change.commit();
  // A key that could not be stored reads as the key saving reports it.
  const int failed = change.failed_item();
  if (rc != 0 && (failed == T_ITEM_SIGN_KEY || failed == T_ITEM_KM_KEY))
    return TI_SetResult(ctx, T_ERR_KEY_STORE);
  return rc;
}

int import_file(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int storeClass, const AxConvertRun& run,
                char* msg) {
  OwnedData file(ctx);
  ImportedFile p12(ctx);
  int rc = T_ReadFile(ctx, run.fileName, &file.data);
  if (rc == 0)
    rc = T_ParsePkcs12(ctx, rec->password, &file.data, &p12.first.key.data,
                       &p12.first.random.data, &p12.first.cert.data, &p12.second.key.data,
                       &p12.second.random.data, &p12.second.cert.data, &p12.caCerts.data);
  // A file whose parts are not known, or that holds no key set, is no
  // set to import; -1 would read as the user's cancel.
  if (rc == -1 || (rc == 0 && (p12.first.key.data.Length == 0 || p12.first.cert.data.Length == 0)))
    return TI_SetResult(ctx, kNotASet);
  if (rc != 0) return rc;
  Decoded first;
  if ((rc = decode(ctx, p12.first.cert.data, first)) != 0) return rc;
  if (!copy_field(rec->userFolder, first.info->subject)) return TI_SetResult(ctx, AXERR_INVALID_INPUT);
  if ((rc = choose_target(ctx, run.mediumText, *first.info, rec, msg)) != 0) return rc;
  if ((rc = store_file(ctx, rec, storeClass, p12, first)) != 0) return rc;
  return TI_SetResult(ctx, 0);
}

int convert(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int storeClass, int rowChosen, char* msg) {
  AxConvertRun run;
  run.ctx = ctx;
  run.storeClass = storeClass;
  run.rowChosen = rowChosen != 0;
  const int end = AxCurrentCertsetDialogs().convert(run);
  plat::WipeOnExit wipeName(run.fileName, sizeof run.fileName);
  if (end != AX_END_OK) return cancelled(msg);
  if (ask_password(rec) != 0) return cancelled(msg);
  if (run.direction == AX_CONVERT_EXPORT) {
    certset_ops::clear_file_name_unless_government(ctx, rec);
    const int items = run.includeKeyManagement ? T_P12_EXPORT_BOTH : T_ITEM_SIGN_CERT;
    return T_ExportPkcs12(ctx, rec, items, storeClass, run.fileName, nullptr);
  }
  return import_file(ctx, rec, storeClass, run, msg);
}

}  // namespace

int AxConvertCertset(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int, int storeClass, int rowChosen,
                     char* msg) {
  if (ctx == nullptr || rec == nullptr) return -1;
  const int rc = convert(ctx, rec, storeClass, rowChosen, msg);
  if (rc != 0 && rc != -1 && T_GetLastError(ctx) < AXERR_CUSTOM)
    certset_ops::set_library_message(ctx, msg);
  TI_ReleaseMediaVidRandom(ctx, rec);
  return rc;
}
