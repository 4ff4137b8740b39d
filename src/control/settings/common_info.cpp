// AxSetCommonInfo: the settings dialog on a working copy of the
// configuration record; saved to "AxMOVRA.ini" and applied on OK.
#include "control/errors.h"
#include "control/library_start.h"
#include "control/message_box.h"
#include "control/operations.h"
#include "control/select/dialog_seam.h"
#include "control/settings/settings_seam.h"
#include "control/texts.h"
#include "env/result.h"
#include "foundation/text/log.h"
#include "storage/config/toolkit_start.h"

// The dialog edits a copy, so leaving it with anything but AX_END_OK keeps the live record as it
// was. On OK the order is copy back, save, then apply. Each return goes through done(), which
// closes the trace opened here.
int AxSetCommonInfo(AxControl* c) {
  T_CONTEXT* ctx = AxToolkitContext();
  T_TraceBegin(ctx, __FILE__, __LINE__, "AxSetCommonInfo");
  const auto done = [&](int result) {
    T_TraceEnd(ctx, __FILE__, __LINE__, "AxSetCommonInfo");
    return result;
  };
  T_CONFIG_COMMON* rec = ctx != nullptr ? T_GetConfigInfo(ctx) : nullptr;
  // With no record to edit, the caller gets the cancel code once AxReportNoContext has run.
  if (rec == nullptr) {
    AxReportNoContext(c);
    return done(AXERR_USER_CANCEL);
  }
  AxConfigRun run;
  run.working = *rec;
  if (AxCurrentSettingsDialogs().config(ctx, run) != AX_END_OK) {
    TI_SetResult(ctx, AXERR_USER_CANCEL);
    c->lastError = AXERR_USER_CANCEL;
    return done(AXERR_USER_CANCEL);
  }
  *rec = run.working;
  const int rc = T_SaveConfigInfo(ctx, TI_ToolkitFilePath(ctx, "AxMOVRA.ini").c_str(),
                                  T_CONFIG_KIND_FILE, rec);
  // A failed save returns its own code and skips T_ApplyConfigInfo.
  if (rc != 0) {
    c->lastError = rc;
    return done(rc);
  }
  T_ApplyConfigInfo(ctx);
  TI_SetResult(ctx, 0);
  c->lastError = 0;
  return done(0);
}
