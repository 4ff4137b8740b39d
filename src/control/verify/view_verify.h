// The certificate viewer with validation: a set's certificate validated
// with the configured method and shown with its verdict.
#pragma once

#include <string>

#include "env/context.h"
#include "env/cssm_data.h"
#include "services/validate/validation_types.h"
#include "storage/media/media_info.h"

// What the viewer window shows.
struct AxViewerRun {
  T_CONTEXT* ctx = nullptr;
  const CSSM_DATA* cert = nullptr;
  const T_MEDIA_INFO* rec = nullptr;
  int item = 0;
  int storeClass = 0;
  int verdict = -1;  // AX_VERDICT_*
  std::string verdictText;
};

// The window that shows a run (CCertViewerDlg); its end code is not used.
// The control library installs it; without one nothing is shown.
using AxViewerWindow = int (*)(AxViewerRun& run);
void AxInstallViewerWindow(AxViewerWindow window);

// After a policy validation: a path of four or more certificates ends at a
// root the user must know. With no root in the local store he confirms the
// third certificate of the chain; false when he refuses. *store: whether
// the chain may be stored (not when the root was asked about or is in the
// store).
bool AxRootConfirmedForPath(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain, bool* store);

// The verdict of the viewer's validation of cert into *verdict and *text.
// 0 once validated (whatever the verdict); the code of a failed decode,
// issuer name or CA match, without verdict.
int AxViewerVerdict(T_CONTEXT* ctx, const CSSM_DATA* cert, int* verdict, std::string* text);

// Reads the item (3 signing, 4 key management) of the store class from
// rec's medium, validates it and shows the viewer. 0 after the viewer;
// -1 no context or record; the code of a failed read, decode, issuer name
// or CA match, without viewer.
int AxViewAndVerifyCert(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int item, int storeClass);
