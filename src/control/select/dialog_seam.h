// The seam between the certificate-set operations and the three dialogs
// they run: the certificate choice, the password prompt and the
// password-change dialog. The control library installs the windowed ones;
// tests install scripted ones. Without any, every dialog answers cancel.
#pragma once

#include <cstddef>

#include "control/control.h"
#include "storage/media/media_info.h"

// Every password or PIN edit accepts exactly what the buffer that receives
// it can hold, so no entry is ever cut on the way to the key.
inline constexpr std::size_t AX_PASSWORD_MAX = sizeof(T_MEDIA_INFO::password) - 1;
inline constexpr std::size_t AX_PIN_MAX = sizeof(T_MEDIA_INFO::pin) - 1;

// Dialog end codes.
inline constexpr int AX_END_OK = 1;
inline constexpr int AX_END_CANCEL = 2;
inline constexpr int AX_END_MANAGE = 254;

// Password-prompt modes.
inline constexpr int AX_PW_SMARTCARD_PIN = 1;
inline constexpr int AX_PW_USBKEY_PIN = 2;
inline constexpr int AX_PW_DECRYPT = 3;
inline constexpr int AX_PW_CERT = 4;
inline constexpr int AX_PW_TOKEN = 5;

// Selection purposes.
inline constexpr int AX_PURPOSE_USE = 1;
inline constexpr int AX_PURPOSE_USE2 = 2;
inline constexpr int AX_PURPOSE_NO_PASSWORD = 3;
inline constexpr int AX_PURPOSE_OPEN = 4;

struct AxCertSelectRun {
  int purpose = AX_PURPOSE_USE;
  int usage = 1;
  int opMode = -1;        // title mode; 5 when the caller's record names a security token
  T_MEDIA_INFO record{};  // the chosen set with the typed password (end code 1)
  int storeClass = 0;     // of the chosen certificate
  int itemKind = 0;
  ~AxCertSelectRun();  // wipes the record
};

struct AxPasswordRun {
  int mode = AX_PW_CERT;
  int port = 0;
  char text[AX_PASSWORD_MAX + 1] = {};  // what was typed (end code 1)
  ~AxPasswordRun();
};

struct AxChangePasswordRun {
  int mode = 0;  // 1: PIN change
  int ruleSwitch = 0;
  int minLength = 8;
  int ruleLevel = 0;
  char oldPassword[AX_PASSWORD_MAX + 1] = {};
  char newPassword[AX_PASSWORD_MAX + 1] = {};
  ~AxChangePasswordRun();
};

class AxDialogs {
 public:
  virtual ~AxDialogs() = default;
  // Each runs its dialog modally and returns the end code.
  virtual int cert_select(AxControl* c, AxCertSelectRun& run) = 0;
  virtual int password(AxPasswordRun& run) = 0;
  virtual int change_password(AxChangePasswordRun& run) = 0;
};

AxDialogs& AxCurrentDialogs();
// Installs dialogs (not owned); nullptr restores the cancelling default.
void AxInstallDialogs(AxDialogs* dialogs);
