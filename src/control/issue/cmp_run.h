// What the issue, update and revocation operations share: the three CMP
// records of one run (released and wiped when the run ends), the CA server
// from the configuration, the boxes that close the wait window first, and
// the check of the CA's encryption certificate.
#pragma once

#include "control/control.h"
#include "env/context.h"
#include "env/cssm_data.h"
#include "services/cmp/cmp_client.h"
#include "storage/config/config_common.h"
#include "storage/media/media_info.h"

class AxCmpRun {
 public:
  explicit AxCmpRun(T_CONTEXT* ctx);
  ~AxCmpRun();
  AxCmpRun(const AxCmpRun&) = delete;
  AxCmpRun& operator=(const AxCmpRun&) = delete;

  // The signing key pair of the session's algorithm and size, generated
  // into the request. The generation's code.
  int generate_sign_pair();

  T_CONTEXT* const ctx;
  T_CMP_REQUEST request{};
  T_CMP_SESSION session{};
  T_CMP_RESULT result{};
};

// A media record wiped (password, PIN and VID random included) when it
// goes out of scope.
struct AxWipedMedia {
  explicit AxWipedMedia(T_CONTEXT* context) : ctx(context) {}
  ~AxWipedMedia();
  AxWipedMedia(const AxWipedMedia&) = delete;
  AxWipedMedia& operator=(const AxWipedMedia&) = delete;
  T_CONTEXT* const ctx;
  T_MEDIA_INFO mi{};
};

// The CA server of the configuration: 110001 (AXERR_INVALID_INPUT) without
// an address or with a port below 1, else the code of T_SetCaServerInfo.
int AxSetCaServerFromConfig(T_CONTEXT* ctx, const T_CONFIG_COMMON& cfg, int wtls);

// Closes the wait window, then shows the box; the answer.
int AxReport(AxControl* c, const char* text, const char* caption, unsigned flags);
// The text for a failure: the preferred text when it is not empty, else the
// toolkit's last message.
const char* AxFailureText(T_CONTEXT* ctx, const char* preferred);

// Validates the CA's encryption certificate of a key policy for the issue.
// By default a path validation to the trusted root for encryption; the
// validation operations of the control install theirs.
using AxCaCertValidator = int (*)(AxControl* c, const CSSM_DATA* cert);
void AxSetCaCertValidator(AxCaCertValidator validator);  // nullptr: the default
int AxValidateCaCert(AxControl* c, const CSSM_DATA* cert);

// MB_OKCANCEL
inline constexpr unsigned AX_BOX_OK_CANCEL = 0x1;
