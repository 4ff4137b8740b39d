// The fields that every control operation shares: the portable half of the
// control object. The COM class holds one; operations get it as "c".
#pragma once

#include <cstddef>
#include <memory>

#include "storage/media/media_info.h"
#include "ui/ui.h"

inline constexpr std::size_t AX_ERROR_TEXT_SIZE = 1024;
inline constexpr std::size_t AX_POLICY_TEXT_SIZE = 1024;
inline constexpr std::size_t AX_CHANNEL_URL_SIZE = 1028;
inline constexpr std::size_t AX_CHANNEL_ALG_SIZE = 12;

struct AxControl {
  int selStoreClass = 0;  // T_STORE_CLASS of the last choice in the selection dialog
  int selItemKind = 0;    // item kind of that choice
  char customErrorText[AX_ERROR_TEXT_SIZE] = {};  // the text of code 110000
  int lastError = 0;
  int selectionMode =
      0;  // selection dialog title: 0 none, 1 renewal, 2 suspension, 3 revocation, 4 key update
  char policyText[AX_POLICY_TEXT_SIZE] = {};  // certificate-policy filter of the policy operations
  T_MEDIA_INFO current{};                     // the certificate set chosen last
  std::unique_ptr<ui::WaitWindow> waitDlg;    // the open wait window
  char channelUrl[AX_CHANNEL_URL_SIZE] = {};
  char channelAlg[AX_CHANNEL_ALG_SIZE] = {};
  char* serverCertText = nullptr;  // T_Alloc block, owned

  AxControl() = default;
  ~AxControl();
  AxControl(const AxControl&) = delete;
  AxControl& operator=(const AxControl&) = delete;
};
