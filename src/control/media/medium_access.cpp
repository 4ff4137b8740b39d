/*
 * Makes a storage medium reachable according to its node's kind, and asks for the PIN where the
 * caller wants it. AxOpenMedia first drops any PKCS#11 token, then branches to one opener per
 * device kind. Smart cards and USB tokens go through AxLoadTokenDriver, which tries the configured
 * libraries until one finds a device. Security tokens go through AxShowTokenDriverDlg, where the
 * user picks the driver. The openers show their own messages and write the PIN or port into the
 * node, so the caller reads the outcome from the return code and the node.
 */
#include "control/media/medium_access.h"

#include <cstring>

#include "control/media/media_dialogs.h"
#include "control/media/media_texts.h"
#include "control/message_box.h"
#include "control/select/dialog_seam.h"
#include "control/texts.h"
#include "env/alloc.h"
#include "env/messages.h"
#include "env/result.h"
#include "plat/secure.h"
#include "storage/card/sc_library.h"
#include "storage/config/cm_context.h"
#include "storage/config/toolkit_start.h"
#include "storage/media/cert_list.h"
#include "storage/media/media_setup.h"
#include "storage/token/token_handling.h"
#include "storage/token/token_library.h"

namespace {

inline constexpr int kCardPort = 1;
inline constexpr int kPinIncorrect = 0xa0;  // CKR_PIN_INCORRECT
inline constexpr int kPinLocked = 0xa4;     // CKR_PIN_LOCKED
inline constexpr int kTokenLocked = 130009;

void notice(const char* text) {
  AxMessageBox(text, kAxCaptionCertManagement, ui::kIconInformation);
}

// Shows the text and gives the code for an unrecognised device, so an opener can return both in
// one step.
int not_recognised(const char* text) {
  notice(text);
  return -2;
}

// Without a certificate-manager context the answer is false, and the openers take the
// driver-library route.
bool direct_mode(T_CONTEXT* ctx) {
  const T_CERTMGR_CONTEXT* cm = TI_CertMgrOf(ctx);
  return cm != nullptr && cm->directPcsc != 0;
}

// A reader may need a moment for a card just inserted: one more try.
bool card_answers(T_CONTEXT* ctx) {
  // Any value from 0 up counts as an answer; the second check runs only when the first one fails.
  return T_CheckSmartCard(ctx, kCardPort) >= 0 || T_CheckSmartCard(ctx, kCardPort) >= 0;
}

// none stands for a dialog that ended with neither OK nor cancel.
enum class PinAnswer { typed, cancelled, none };

// Zeroes the node's PIN and prompts until OK with a non-empty entry.
PinAnswer ask_pin(T_MEDIA_NODE* node, int mode, int port) {
  // Wiped before the prompt, so a PIN from an earlier opening does not remain after a cancel.
  plat::secure_wipe(node->devicePin, sizeof node->devicePin);
  for (;;) {
    // A new run for each round, so no earlier entry or state carries over when an empty entry
    // repeats the prompt.
    AxPasswordRun run;
    run.mode = mode;
    run.port = port;
    const int end = AxCurrentDialogs().password(run);
    if (end == AX_END_CANCEL) return PinAnswer::cancelled;
    if (end != AX_END_OK) return PinAnswer::none;
    if (run.text[0] == '\0') continue;
    // At most size - 1 bytes are copied. The last byte is still zero from the wipe and ends the
    // string even when the entry is cut.
    std::strncpy(node->devicePin, run.text, sizeof node->devicePin - 1);
    return PinAnswer::typed;
  }
}

int open_smartcard(T_CONTEXT* ctx, T_MEDIA_NODE* node, int askPin) {
  T_SetFolderInfo(ctx, nullptr, 1);
  bool found = false;
  if (direct_mode(ctx)) {
    found = card_answers(ctx);
    // The flag set to 1 above goes back to 0 before the driver libraries are tried instead.
    if (!found) T_SetFolderInfo(ctx, nullptr, 0);
  }
  if (!found && AxLoadTokenDriver(ctx, AX_DRIVERS_SMARTCARD) != 0)
    return not_recognised(kAxSmartCardNotReadyText);
  if (askPin == 0) return 0;
  return ask_pin(node, AX_PW_SMARTCARD_PIN, node->devicePort) == PinAnswer::cancelled ? -1 : 0;
}

int open_csp(T_CONTEXT* ctx, T_MEDIA_NODE* node) {
  if (direct_mode(ctx)) return card_answers(ctx) ? 0 : not_recognised(kAxSmartCardNotReadyText);
  if (AxLoadTokenDriver(ctx, AX_DRIVERS_SMARTCARD) == 0) {
    const int port = T_GetSmartCardPort(ctx, kCardPort);
    if (port >= 0) {
      // The port found is kept in the node. In direct mode the function returns earlier and leaves
      // devicePort unchanged.
      node->devicePort = port;
      return 0;
    }
  }
  return not_recognised(kAxSmartCardNotReadyText);
}

int open_usb_token(T_CONTEXT* ctx, T_MEDIA_NODE* node, int askPin) {
  if (AxLoadTokenDriver(ctx, AX_DRIVERS_USBTOKEN) != 0)
    return not_recognised(kAxUsbTokenNotReadyText);
  if (askPin == 0) return 0;
  return ask_pin(node, AX_PW_USBKEY_PIN, 0) == PinAnswer::cancelled ? -1 : 0;
}

// Only these two PIN errors bring a message here; any other log-in failure returns -1 silently.
int token_login(T_CONTEXT* ctx, T_MEDIA_NODE* node) {
  const PinAnswer answer = ask_pin(node, AX_PW_TOKEN, node->devicePort);
  if (answer == PinAnswer::cancelled) return -1;
  const int rc = T_LoginPkcs11Token(ctx, node->devicePin);
  if (rc == 0) return 0;
  if (rc == kPinIncorrect) {
    notice(kAxWrongTokenPinText);
  } else if (rc == kPinLocked) {
    // The result is set first because the message text is then fetched from the context's last
    // error.
    TI_SetResult(ctx, kTokenLocked);
    notice(T_GetLastErrorMessage(ctx));
  }
  return -1;
}

// Binds the driver's module, named by a plain file name of the toolkit
// folder: a module file from the driver list never reaches the loader as a
// path of its own.
bool open_token(T_CONTEXT* ctx, const T_PKCS11_DRIVER& driver) {
  char* path = nullptr;
  if (TI_GetLibraryPath(ctx, driver.moduleFile, &path) != 0) return false;
  // A temporary copy of the driver entry with the resolved path as its module and no successor.
  // The path has to live until T_OpenPkcs11Token returns, so it is freed after that call.
  T_PKCS11_DRIVER inFolder{driver.header, driver.displayName, path, nullptr};
  int opened = 0;
  const int rc = T_OpenPkcs11Token(ctx, &opened, &inFolder);
  T_Free(ctx, path);
  return rc == 0;
}

int open_security_token(T_CONTEXT* ctx, T_MEDIA_NODE* node, int askPin) {
  T_PKCS11_DRIVER* driver = nullptr;
  // The pointer is checked as well as the code, because AxShowTokenDriverDlg passes on the
  // dialog's end code when the name finds no driver.
  if (AxShowTokenDriverDlg(ctx, &driver) != 0 || driver == nullptr || !open_token(ctx, *driver))
    return not_recognised(kAxSecurityTokenNotReadyText);
  if (askPin != 0 && token_login(ctx, node) != 0) return -1;
  // Runs after the optional log-in; a token whose information cannot be read counts as not opened.
  if (T_GetPkcs11TokenInfo(ctx) != 0) {
    notice(kAxTokenMemoryText);
    return -1;
  }
  return 0;
}

// The library of a kind loaded alone, by its plain name.
bool load_library(T_CONTEXT* ctx, int which, const char* name) {
  char* path = nullptr;
  // Only a plain file name of the toolkit folder is ever loaded.
  if (TI_GetLibraryPath(ctx, name, &path) != 0) return false;
  // The path serves only as a check that the name resolves; the loader below gets the plain name.
  T_Free(ctx, path);
  const int rc = which == AX_DRIVERS_USBTOKEN ? T_LoadMediaDlls(ctx, nullptr, name)
                                               : T_LoadMediaDlls(ctx, name, nullptr);
  return rc == 0;
}

bool device_found(T_CONTEXT* ctx, int which) {
  if (which == AX_DRIVERS_USBTOKEN) return T_CheckUsbToken(ctx) == 0;
  const int port = T_GetSmartCardPort(ctx, kCardPort);
  // The port has to be at least 1 and the card check exactly 0, which is stricter than
  // card_answers, where any value from 0 up will do.
  return port >= 1 && T_CheckSmartCard(ctx, port) == 0;
}

}  // namespace

int AxOpenMedia(T_CONTEXT* ctx, T_MEDIA_NODE* node, int askPin) {
  if (ctx == nullptr || node == nullptr) return -1;
  // Done for every kind, so moving from a security token to a file or a card also closes the
  // token.
  T_ClosePkcs11Token(ctx);
  T_ResetPkcs11Token();
  switch (node->kind) {
    case T_MEDIA_SMARTCARD:
      return open_smartcard(ctx, node, askPin);
    case T_MEDIA_CSP:
      return open_csp(ctx, node);
    case T_MEDIA_USBTOKEN:
      return open_usb_token(ctx, node, askPin);
    case T_MEDIA_PKCS11:
      return open_security_token(ctx, node, askPin);
    default:
      return 0;
  }
}

int AxLoadTokenDriver(T_CONTEXT* ctx, int which) {
  T_STRING_LIST* list = which == AX_DRIVERS_USBTOKEN ? T_GetUsbDllList(ctx) : T_GetScDllList(ctx);
  if (list == nullptr) return -1;
  for (int i = 0; i < list->count; ++i) {
    // Loading alone is not enough: a library that loads but finds no device is passed over for the
    // next in the list.
    if (load_library(ctx, which, list->texts[i]) && device_found(ctx, which)) return 0;
  }
  return -1;
}

int AxShowTokenDriverDlg(T_CONTEXT* ctx, T_PKCS11_DRIVER** driver) {
  T_CERTMGR_CONTEXT* cm = ctx != nullptr ? TI_CertMgrOf(ctx) : nullptr;
  if (cm == nullptr) return -1;
  AxTokenDriverRun run;
  for (const T_PKCS11_DRIVER* d = cm->pkcs11Drivers; d != nullptr; d = d->next)
    run.names.emplace_back(d->displayName != nullptr ? d->displayName : "");
  const int end = AxCurrentMediaDialogs().token_driver(run);
  if (end == AX_END_CANCEL) return -1;
  if (end == AX_END_OK && run.chosen.empty()) return 1;
  // The dialog returns only a text, so the driver entry is looked up again by its display name.
  T_PKCS11_DRIVER* found = T_FindPkcs11Driver(ctx, run.chosen.c_str());
  if (found == nullptr) return end;
  if (driver != nullptr) *driver = found;
  return 0;
}
