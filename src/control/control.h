// The fields that every control operation shares: the portable half of the
// control object. The COM class holds one; operations get it as "c".
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "storage/media/media_info.h"
#include "ui/ui.h"

inline constexpr std::size_t AX_ERROR_TEXT_SIZE = 1024;
inline constexpr std::size_t AX_POLICY_TEXT_SIZE = 1024;
inline constexpr std::size_t AX_CHANNEL_URL_SIZE = 1028;
inline constexpr std::size_t AX_CHANNEL_ALG_SIZE = 12;
inline constexpr std::size_t AX_KEY_TEXT_SIZE = 260;

// What pages tried with the person's sets: counts per page object and set
// (subject DN).
struct AxPageTries {
  using Key = std::pair<uint64_t, std::string>;
  std::map<Key, int> wrongPasswords;  // wrong passwords in a row
  std::map<Key, int> vidChecks;       // VID checks with a number the page gave
};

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
  // The object's own keys (Base64 of key and IV): the one agreed with the
  // server of channelUrl, and the last one made here (by GenSymmetricKey or
  // the channel), which the symmetric methods use when given none.
  char channelKey[AX_KEY_TEXT_SIZE] = {};
  char sessionKey[AX_KEY_TEXT_SIZE] = {};

  // The person's say over what pages do with the current set
  // (control/page/page_state.h).
  uint64_t caller = 0;          // the page object the running call came from
  bool setFresh = false;        // the current set was chosen, or its password typed or given, in this call
  bool multiSignOpen = false;   // the person let a series of multi-signatures run on it
  AxPageTries tries;

  AxControl() = default;
  ~AxControl();
  AxControl(const AxControl&) = delete;
  AxControl& operator=(const AxControl&) = delete;
};
