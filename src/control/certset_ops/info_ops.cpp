// The information and transfer methods of a page: the summary of the
// user's certificate, one of its dates, the copy and the format conversion
// of a set, and the signing trial with a certificate and key file.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "control/certset_ops/certset_ops.h"
#include "control/certset_ops/op_common.h"
#include "control/crypto/op_result.h"
#include "control/errors.h"
#include "control/media/media_choice.h"
#include "control/operations.h"
#include "control/owned_data.h"
#include "control/page/page_request.h"
#include "control/page/page_texts.h"
#include "control/select/certset.h"
#include "control/select/dialog_seam.h"
#include "control/select/open_plan.h"
#include "env/alloc.h"
#include "env/result.h"
#include "foundation/facade/signed_data_services.h"
#include "foundation/text/dn_utils.h"
#include "foundation/text/files.h"
#include "foundation/x509/cert_text.h"
#include "services/cms/signed_data.h"
#include "services/validate/policy_names.h"
#include "storage/config/ca_list.h"
#include "storage/keys/p12_keys.h"
#include "storage/media/media_items.h"

namespace {

constexpr int kNoMemory = 20006;
constexpr char kTrialContent[] = "TEST";

// The current set's password is wiped when the operation ends.
struct PasswordWipe {
  AxControl* c;
  // Runs on every return once the guard exists, early errors included. The control is only pointed
  // at, so it must outlive the guard.
  ~PasswordWipe() { plat::secure_wipe(c->current.password, sizeof c->current.password); }
};

// The copy, terminator included, is allocated from the context. Null means the allocation failed,
// which the callers turn into kNoMemory.
char* copy_text(T_CONTEXT* ctx, const std::string& text) {
  auto* out = static_cast<char*>(T_Alloc(ctx, 1, static_cast<uint32_t>(text.size() + 1)));
  if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// The signing certificate of a DN from the folders of its CA's hard-disk
// media, the first that has it.
int read_by_dn(T_CONTEXT* ctx, const char* dn, T_MEDIA_INFO* work, CSSM_DATA* cert) {
  // The DN becomes a folder name, so it is checked before any path is looked up. The length test
  // keeps room for the terminator, which is why the later copy into userFolder needs no check.
  if (!AxDnIsSafe(dn) || std::strlen(dn) >= sizeof work->userFolder) return AXERR_INVALID_INPUT;
  char* paths = nullptr;
  if (const int rc = T_GetCaMediaPath(ctx, dn, AX_SUBKIND_HARDDISK, &paths); rc != 0) return rc;
  const std::string all = paths;
  T_Free(ctx, paths);
  int rc = AXERR_INVALID_INPUT;
  for (std::size_t at = 0; at < all.size();) {
    // The paths come joined by bars: "A||B" tries A, skips the empty part, then tries B. Without a
    // further bar the position jumps to the end and stops the loop.
    const std::size_t bar = all.find('|', at);
    const std::string folder = all.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
    at = bar == std::string::npos ? all.size() : bar + 1;
    if (folder.empty()) continue;
    *work = T_MEDIA_INFO{};
    work->mediaKind = T_MEDIA_FILE;
    work->folderScheme = T_SCHEME_USER;
    // A folder too long for the field is passed over, and rc keeps the code of the attempt before
    // it.
    if (!certset_ops::copy_field(work->rootPath, folder.c_str())) continue;
    certset_ops::copy_field(work->userFolder, dn);
    rc = T_ReadMediaItem(ctx, work, T_ITEM_SIGN_CERT, T_CLASS_OWN, cert);
    if (rc == 0) return 0;
  }
  // The code of the last read that failed, or AXERR_INVALID_INPUT when no folder could be tried.
  return rc;
}

std::string first_policy(const char* policies) {
  const std::string all = policies;
  // "1.2,3.4" gives "1.2". Without a comma find returns npos and the whole text is taken.
  return all.substr(0, all.find(','));
}

// Joins five parts with bars: CA display name, common name, start, end and policy type. The codes
// of the CA and policy look-ups are not checked; their buffers start zeroed, so a look-up that
// writes nothing leaves an empty part and the number of bars stays the same.
std::string summary(T_CONTEXT* ctx, const char* dn, const T_CERT_TEXT_INFO& info) {
  std::string org(std::strlen(dn) + 1, '\0');
  T_GetOrgFromDN(ctx, dn, org.data());
  char display[T_POLICY_NAME_SIZE] = {};
  T_GetCaDisplayName(ctx, org.c_str(), display);
  char* cn = nullptr;
  std::string common;
  if (T_GetCNFromDN(ctx, dn, &cn) == 0 && cn != nullptr) common = cn;
  T_Free(ctx, cn);
  char type[T_POLICY_NAME_SIZE] = {};
  T_GetPolicyTypeName(ctx, first_policy(info.policyIds).c_str(), type);
  return std::string(display) + "|" + common + "|" + info.validityStart + "|" + info.validityEnd +
         "|" + type;
}

}  // namespace

// A given DN is searched on the hard disk, an empty or null one lets the user select a set. Both
// ways fill work.mi, whose userFolder then serves as the DN of the summary.
char* AxGetCertInfo(AxControl* c, const char* dn) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return nullptr;
  certset_ops::WipedRecord work;
  OwnedData cert(ctx);
  if (dn != nullptr && dn[0] != '\0') {
    if (const int rc = read_by_dn(ctx, dn, &work.mi, &cert.data); rc != 0)
      return AxStoreText(c, ctx, rc, nullptr);
  } else {
    // Whatever code the selection fails with, the caller is told of a cancel.
    if (AxSelectCertset(c, AX_PURPOSE_NO_PASSWORD, 1, &work.mi) != 0)
      return AxStoreText(c, ctx, AXERR_USER_CANCEL, nullptr);
    if (const int rc = T_ReadMediaItem(ctx, &work.mi, T_ITEM_SIGN_CERT, T_CLASS_OWN, &cert.data);
        rc != 0)
      return AxStoreText(c, ctx, rc, nullptr);
  }
  auto info = std::make_unique<T_CERT_TEXT_INFO>();
  if (const int rc = T_GetCertTextInfo(ctx, &cert.data, info.get()); rc != 0)
    return AxStoreText(c, ctx, rc, nullptr);
  char* text = copy_text(ctx, summary(ctx, work.mi.userFolder, *info));
  return AxStoreText(c, ctx, text == nullptr ? kNoMemory : 0, text);
}

// Gives up to three rounds of selecting a set and opening it with the password entered, then reads
// one date from its signing certificate. A failed selection ends the call at once; only a failed
// opening uses up a round.
char* AxGetCertData(AxControl* c, const char* fieldName) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return nullptr;
  PasswordWipe wipe{c};
  bool opened = false;
  for (int round = 0; round < 3 && !opened; ++round) {
    if (const int rc = AxSelectCertset(c, AX_PURPOSE_USE2, 1, &c->current); rc != 0)
      return AxStoreText(c, ctx, rc, nullptr);
    // A CSP set is not opened with a password here. The loop ends with opened still false, so the
    // test after it has to except this kind.
    if (c->current.mediaKind == T_MEDIA_CSP) break;
    // DN and password are passed from a copy, so that the arguments do not point into c->current
    // while the control itself is handed over. The copy is wiped at the end of each round.
    certset_ops::WipedRecord chosen;
    chosen.mi = c->current;
    opened = AxOpenCertset(c, chosen.mi.userFolder, chosen.mi.password, 1) == 0;
  }
  if (!opened && c->current.mediaKind != T_MEDIA_CSP)
    return AxStoreText(c, ctx, AXERR_PASSWORD_3_FAILURES, nullptr);
  OwnedData cert(ctx);
  if (const int rc = T_ReadMediaItem(ctx, &c->current, T_ITEM_SIGN_CERT, T_CLASS_OWN, &cert.data);
      rc != 0)
    return AxStoreText(c, ctx, rc, nullptr);
  auto info = std::make_unique<T_CERT_TEXT_INFO>();
  if (const int rc = T_GetCertTextInfo(ctx, &cert.data, info.get()); rc != 0)
    return AxStoreText(c, ctx, rc, nullptr);
  const std::string field = fieldName != nullptr ? fieldName : "";
  const char* value = field == "Valid_to"     ? info->validityEnd
                      : field == "Valid_from" ? info->validityStart
                                              : nullptr;
  // The names are compared with their exact case. An unknown or null one is no error: code 0 is
  // stored with no text.
  if (value == nullptr) return AxStoreText(c, ctx, 0, nullptr);
  char* text = copy_text(ctx, value);
  return AxStoreText(c, ctx, text == nullptr ? kNoMemory : 0, text);
}

int AxCertExport(AxControl* c) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return 0;
  PasswordWipe wipe{c};
  int rc = AxOpenCertset(c, nullptr, nullptr, 1);
  char msg[AX_OP_MESSAGE_SIZE] = {};
  if (rc == 0) rc = AxCopyCertset(ctx, &c->current, T_ITEM_SIGN_CERT, T_CLASS_OWN, msg);
  // The failing code is put into the context before AxStore is given the same code.
  if (rc != 0) TI_SetResult(ctx, rc);
  return AxStore(c, ctx, rc);
}

// Opens no set beforehand, unlike AxCertExImport, and passes 0 where that one passes 1. The caller
// sees just 0 or -1, not the conversion's own code.
int AxCertImport(AxControl* c) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return 0;
  PasswordWipe wipe{c};
  char msg[AX_OP_MESSAGE_SIZE] = {};
  const int rc = AxConvertCertset(ctx, &c->current, T_ITEM_SIGN_CERT, T_CLASS_OWN, 0, msg);
  c->lastError = rc == 0 ? 0 : -1;
  return c->lastError;
}

int AxCertExImport(AxControl* c) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return 0;
  PasswordWipe wipe{c};
  // A failed opening is stored with its own code, while a failed conversion further down is
  // reduced to -1.
  if (const int rc = AxOpenCertset(c, nullptr, nullptr, 1); rc != 0) {
    TI_SetResult(ctx, rc);
    return AxStore(c, ctx, rc);
  }
  char msg[AX_OP_MESSAGE_SIZE] = {};
  const int rc = AxConvertCertset(ctx, &c->current, T_ITEM_SIGN_CERT, T_CLASS_OWN, 1, msg);
  c->lastError = rc == 0 ? 0 : -1;
  return c->lastError;
}

// Signs a short text with the given key and certificate, then verifies the result and reads its
// content back. The return value is 0 on every path; the outcome goes through AxStore. The fourth
// argument is ignored.
int AxKeyCMP_Signed(AxControl* c, const char* certPath, const char* keyPath, const char*,
                    int gpki) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return 0;
  // The page names the files: read under the path rule, with the person's
  // yes given before either is opened.
  AxPageRequest request(ctx, kAxActionKeyTrial);
  const std::optional<std::string> certFile = certPath != nullptr ? request.read(certPath) : std::nullopt;
  const std::optional<std::string> keyFile = keyPath != nullptr ? request.read(keyPath) : std::nullopt;
  if (!certFile || !keyFile) {
    AxStore(c, ctx, AXERR_INVALID_INPUT);
    return 0;
  }
  // Asked only once both paths have passed, and a refusal leaves before any file is read.
  if (const int answer = request.confirm(); answer != 0) {
    AxStore(c, ctx, answer);
    return 0;
  }
  OwnedData cert(ctx), file(ctx), key(ctx), message(ctx), content(ctx);
  int rc = T_ReadFile(ctx, certFile->c_str(), &cert.data);
  if (rc == 0) rc = T_ReadFile(ctx, keyFile->c_str(), &file.data);
  // A PrivateKeyInfo gives its privateKey octets; any other DER is the key.
  if (rc == 0 && TI_GetPrivateKeyFromInfo(ctx, &file.data, &key.data) != 0) {
    // Swapping hands the whole file content to key without a copy, and each buffer still has one
    // owner.
    std::swap(key.data, file.data);
    // Clears the code that the failed parse may have left in the context, since plain key DER is
    // an accepted input.
    TI_SetResult(ctx, 0);
  }
  // The length leaves out the terminator: the array has 5 bytes, 4 are signed.
  const CSSM_DATA trial{sizeof kTrialContent - 1,
                        reinterpret_cast<uint8_t*>(const_cast<char*>(kTrialContent))};
  if (rc == 0)
    rc = T_MakeSignatureForCert(ctx, gpki, nullptr, 0, &key.data, &cert.data, &trial,
                                &message.data);
  // Each step runs only while rc is 0, so AxStore receives the code of the first one that failed.
  if (rc == 0) rc = T_VerifySignedData(ctx, &message.data, nullptr, nullptr);
  if (rc == 0) rc = T_GetSignedDataContent(ctx, &message.data, &content.data);
  AxStore(c, ctx, rc);
  return 0;
}
