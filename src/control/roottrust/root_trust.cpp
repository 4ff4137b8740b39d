/*
 * Decides whether a root CA certificate is trusted and puts it in the local store once the user
 * agrees. Every confirmation runs through AxConfirmRootCa, which decodes the certificate into a
 * view and hands it to the one installed dialog. The two check functions first confirm the stored
 * root and, failing that, offer to fetch a candidate, which confirm_and_store shows, swaps in for
 * the old root and saves. The long-path function asks only while the store holds no root. The
 * installed dialog is shared by the whole process and refuses until another is set.
 */
#include "control/roottrust/root_trust.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "control/message_box.h"
#include "control/texts.h"
#include "env/alloc.h"
#include "foundation/text/files.h"
#include "foundation/x509/cert_text.h"
#include "plat/system.h"
#include "services/validate/root_trust.h"
#include "services/validate/root_trust_texts.h"
#include "ui/ui.h"

namespace {

// "Do you want to install the root CA certificate again?"
constexpr char kAxReinstallRootText[] =
    "\xc3\xd6\xbb\xf3\xc0\xa7\xc0\xce\xc1\xf5\xb1\xe2\xb0\xfc \xc0\xce\xc1\xf5\xbc\xad\xb8\xa6 "
    "\xb4\xd9\xbd\xc3 \xbc\xb3\xc4\xa1\xc7\xcf\xbd\xc3\xb0\xda\xbd\xc0\xb4\xcf\xb1\xee?";
// "There is no certificate of a trusted root CA."
constexpr char kAxNoTrustedRootText[] =
    "\xbd\xc5\xb7\xda\xb5\xc8 \xb7\xe7\xc6\xae \xc0\xce\xc1\xf5\xb1\xe2\xb0\xfc\xc0\xc7 "
    "\xc0\xce\xc1\xf5\xbc\xad\xb0\xa1 \xbe\xf8\xbd\xc0\xb4\xcf\xb4\xd9.";

// The national root's own record, whose reinstall takes the file the
// installer put below "Program Files\NPKI\KISA" instead of the directory.
constexpr char kNationalRootDn[] = "cn=CertRSA01,ou=ROOTCA,o=KISA,c=KR";
constexpr char kNationalRootFile[] = ":\\Program Files\\NPKI\\KISA\\KISA.der";

constexpr int kRsa = 7;

class RefusingDialog final : public AxRootTrustDialog {
 public:
  int run(const AxRootTrustView&) override { return AX_ROOT_NO; }
};

RefusingDialog refusing;
// Never null, because installing nullptr puts refusing back, so AxCurrentRootTrustDialog can
// dereference it unchecked. An installed dialog must stay alive until it is replaced.
AxRootTrustDialog* installed = &refusing;

// A toolkit block freed when it goes.
struct Cert {
  T_CONTEXT* ctx;
  CSSM_DATA data{};
  explicit Cert(T_CONTEXT* c) : ctx(c) {}
  // The toolkit allocates the bytes, so they go back through T_Free with the same context; copying
  // is deleted because two owners would free one block twice.
  ~Cert() { T_Free(ctx, data.Data); }
  Cert(const Cert&) = delete;
  Cert& operator=(const Cert&) = delete;
  bool empty() const { return data.Data == nullptr || data.Length == 0; }
};

template <std::size_t N>
void put(char (&field)[N], const char* text) {
  // Text too long for the field is cut and still terminated: a 20-byte date field keeps 19
  // characters.
  std::snprintf(field, N, "%s", text != nullptr ? text : "");
}

void not_found() {
  AxMessageBox(kAxNoTrustedRootText, kAxCaptionCertManagement, ui::kIconInformation);
}

bool reinstall_wanted() {
  return AxMessageBox(kAxReinstallRootText, kRootQuestionCaption, ui::kYesNo | ui::kIconQuestion) ==
         ui::kIdYes;
}

// The user's "yes" stores exactly the certificate shown: 0, or -1. The
// stored root it replaces goes only then (drop_old), so a candidate that
// cannot be had or is refused leaves the old one in place.
template <class DropOld>
int confirm_and_store(T_CONTEXT* ctx, const Cert& candidate, DropOld drop_old) {
  if (candidate.empty() || AxConfirmRootCa(ctx, &candidate.data) != 0) return -1;
  drop_old();
  return T_SaveRootCert(ctx, &candidate.data) == 0 ? 0 : -1;
}

// The stored certificate confirmed: true. Not found: the message.
bool stored_root_confirmed(T_CONTEXT* ctx, int found, const Cert& stored) {
  // found is a return code, so 0 means the certificate was read. After the message the callers
  // still go on to offer the reinstall.
  if (found != 0) {
    not_found();
    return false;
  }
  return AxConfirmRootCa(ctx, &stored.data) == 0;
}

std::string national_root_file() {
  const std::string system = plat::system_dir();
  // The constant starts at the colon, so a system folder on D: gives "D:\Program
  // Files\NPKI\KISA\KISA.der"; C is taken when the folder is unknown.
  return std::string(1, system.empty() ? 'C' : system[0]) + kNationalRootFile;
}

}  // namespace

AxRootTrustDialog& AxCurrentRootTrustDialog() { return *installed; }

void AxInstallRootTrustDialog(AxRootTrustDialog* dialog) {
  installed = dialog != nullptr ? dialog : &refusing;
}

std::string AxRootTrustInstruction() { return TI_RootTrustInstruction("\r\n"); }

const char* AxRootCaWebPage() { return kRootCaFingerprintPage; }

int AxMakeRootTrustView(T_CONTEXT* ctx, const CSSM_DATA* cert, AxRootTrustView* view) {
  auto info = std::make_unique<T_CERT_TEXT_INFO>();
  // The caller's view stays untouched when decoding fails; it is reset only after this.
  if (const int rc = T_GetCertTextInfo(ctx, cert, info.get()); rc != 0) return rc;
  *view = AxRootTrustView{};
  put(view->subject, info->subject);
  put(view->issuer, info->issuer);
  put(view->notBefore, info->validityStart);
  put(view->notAfter, info->validityEnd);
  put(view->serial, info->serialNumber);
  char* fingerprint = nullptr;
  if (TI_CertFingerprintText(ctx, cert, &fingerprint) == 0) put(view->fingerprint, fingerprint);
  T_Free(ctx, fingerprint);
  return 0;
}

int AxConfirmRootCa(T_CONTEXT* ctx, const CSSM_DATA* cert) {
  if (ctx == nullptr || cert == nullptr || cert->Data == nullptr || cert->Length == 0) return -1;
  auto view = std::make_unique<AxRootTrustView>();
  if (const int rc = AxMakeRootTrustView(ctx, cert, view.get()); rc != 0) return rc;
  return AxCurrentRootTrustDialog().run(*view) == AX_ROOT_NO ? -1 : 0;
}

bool AxRootCertInStore(T_CONTEXT* ctx) {
  Cert stored(ctx);
  return ctx != nullptr && T_GetRootCert(ctx, kRsa, T_ROOT_FROM_STORE, &stored.data) == 0;
}

int AxCheckRootCa(T_CONTEXT* ctx) {
  if (ctx == nullptr) return -1;
  {
    Cert stored(ctx);
    const int found = T_GetRootCert(ctx, kRsa, T_ROOT_FROM_STORE, &stored.data);
    if (stored_root_confirmed(ctx, found, stored)) return 0;
  }
  // Declining the reinstall also ends with 0 and leaves the store as it was, whereas refusing the
  // fetched certificate below gives -1.
  if (!reinstall_wanted()) return 0;
  Cert fetched(ctx);
  if (T_GetRootCert(ctx, kRsa, T_ROOT_FROM_DIRECTORY, &fetched.data) != 0) {
    not_found();
    return -1;
  }
  return confirm_and_store(ctx, fetched, [&] { T_DeleteRootCert(ctx, kRsa); });
}

int AxCheckRootCaFile(T_CONTEXT* ctx, const T_MEDIA_INFO* rec) {
  if (ctx == nullptr || rec == nullptr) return -1;
  {
    Cert stored(ctx);
    const int found = T_GetRootCertOfCa(ctx, kRsa, T_ROOT_FROM_STORE, rec, &stored.data);
    if (stored_root_confirmed(ctx, found, stored)) return 0;
  }
  if (!reinstall_wanted()) return 0;
  const std::string dn(rec->userFolder, strnlen(rec->userFolder, sizeof rec->userFolder));
  Cert candidate(ctx);
  // The match is exact, so a DN that differs in case or spacing takes the directory branch.
  if (dn == kNationalRootDn) {
    // A read that yields no data needs no check here: confirm_and_store turns an empty candidate
    // away with -1 before any dialog.
    T_ReadFile(ctx, national_root_file().c_str(), &candidate.data);
  } else if (T_GetRootCertOfCa(ctx, kRsa, T_ROOT_FROM_DIRECTORY, rec, &candidate.data) != 0) {
    not_found();
    return -1;
  }
  return confirm_and_store(ctx, candidate,
                           [&] { T_DeleteRootCertOfCa(ctx, dn.c_str(), kRsa); });
}

int AxConfirmRootOfLongPath(T_CONTEXT* ctx, const CSSM_DATA* top) {
  if (ctx == nullptr || top == nullptr || top->Data == nullptr || top->Length == 0) return -1;
  if (AxRootCertInStore(ctx)) return AX_ROOT_ALREADY_STORED;
  if (TI_IsSelfSignedRoot(ctx, top) != 1) return -1;
  const int answer = AxConfirmRootCa(ctx, top);
  // A yes arrives as 0, which is also the value of AX_ROOT_ALREADY_STORED, so it goes on to the
  // save and comes back as AX_ROOT_CONFIRMED, 1.
  if (answer != 0) return answer;
  return T_SaveRootCert(ctx, top) == 0 ? AX_ROOT_CONFIRMED : -1;
}
