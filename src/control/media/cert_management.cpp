// ManagementCert: the certificate manager, run modally.
#include "control/errors.h"
#include "control/library_start.h"
#include "control/media/media_dialogs.h"
#include "control/message_box.h"
#include "control/operations.h"
#include "control/texts.h"
#include "env/result.h"
#include "foundation/text/log.h"

int AxCertManagement(AxControl* c) {
  T_CONTEXT* ctx = AxToolkitContext();
  if (ctx == nullptr) {
    AxReportNoContext(c);
    return -1;
  }
  T_TraceBegin(ctx, __FILE__, __LINE__, "AxCertManagement");
  const int end = AxCurrentMediaDialogs().cert_manager(ctx);
  // The dialog's end value goes back to the caller unchanged, while lastError and the context's
  // result are set to 0 whatever it was. c may be null, so it is tested before the write.
  if (c != nullptr) c->lastError = 0;
  TI_SetResult(ctx, 0);
  T_TraceEnd(ctx, __FILE__, __LINE__, "AxCertManagement");
  return end;
}
