// The user's trust in the national root CA's certificate: the confirmation
// dialog (117) with the certificate's summary and fingerprint, the checks
// of the certificate manager's root-CA button, and the confirmation the
// certificate viewer asks for after validating a long path. The decisions
// live here; the control library installs the windowed dialog, tests
// install scripted ones; without any the dialog answers "no".
#pragma once

#include <string>

#include "env/context.h"
#include "env/cssm_data.h"
#include "storage/media/media_info.h"

// What the dialog shows: the fields of the certificate's printable record
// and its fingerprint (the SHA-1 of its DER in groups of four hex digits).
struct AxRootTrustView {
  char subject[512] = {};
  char issuer[512] = {};
  char notBefore[20] = {};
  char notAfter[20] = {};
  char serial[50] = {};
  char fingerprint[4096] = {};
};

// End codes of the dialog.
inline constexpr int AX_ROOT_YES = 1;
inline constexpr int AX_ROOT_NO = 2;

class AxRootTrustDialog {
 public:
  virtual ~AxRootTrustDialog() = default;
  // Runs the dialog modally: AX_ROOT_YES, AX_ROOT_NO or another end.
  virtual int run(const AxRootTrustView& view) = 0;
};

AxRootTrustDialog& AxCurrentRootTrustDialog();
// Installs the dialog (not owned); nullptr restores the refusing default.
void AxInstallRootTrustDialog(AxRootTrustDialog* dialog);

// The dialog's instruction (edit 201) and the page its button opens.
std::string AxRootTrustInstruction();
const char* AxRootCaWebPage();

// Fills the view of a certificate (DER or Base64): 0, or the code of the
// printable record. A fingerprint that cannot be made stays empty.
int AxMakeRootTrustView(T_CONTEXT* ctx, const CSSM_DATA* cert, AxRootTrustView* view);

// Shows the certificate and asks for trust: 0 "yes", -1 "no" (also for a
// null context or an empty certificate); the decode code (no dialog).
int AxConfirmRootCa(T_CONTEXT* ctx, const CSSM_DATA* cert);

// Whether the local root-CA store holds the RSA root.
bool AxRootCertInStore(T_CONTEXT* ctx);

// The root-CA button without a selected row: confirm the stored root, or
// reinstall it from the root CA's directory entry. 0 or -1.
int AxCheckRootCa(T_CONTEXT* ctx);
// The same for the root of the CA of a selected record: its own file, then
// the national root's file below "Program Files\NPKI\KISA" for that root's
// own record, else the record's directory entry. 0 or -1.
int AxCheckRootCaFile(T_CONTEXT* ctx, const T_MEDIA_INFO* rec);

// After the viewer validated a path of four or more certificates: when the
// root-CA store holds no RSA root, the user confirms the top of the path
// (the certificate shown) and "yes" stores exactly that certificate as the
// root. AX_ROOT_ALREADY_STORED when the store holds one (nothing asked,
// nothing stored); AX_ROOT_CONFIRMED when the user said "yes" and the root
// was stored; -1 when the user refused, when the certificate is no
// self-signed root (nothing asked) or when it could not be stored; the
// decode code of a certificate that cannot be shown.
inline constexpr int AX_ROOT_ALREADY_STORED = 0;
inline constexpr int AX_ROOT_CONFIRMED = 1;
int AxConfirmRootOfLongPath(T_CONTEXT* ctx, const CSSM_DATA* top);
