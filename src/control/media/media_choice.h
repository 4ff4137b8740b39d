// The two steps of the storage-medium choice (dialog 207) apart from its
// window: the start (prompt, media list, which buttons the source's medium
// disables, the preselected medium) and the OK step that finds and opens
// the target medium.
#pragma once

#include <set>
#include <string>

#include "env/context.h"
#include "storage/config/ca_list.h"

inline constexpr int AX_SUBKIND_HARDDISK = 14;
inline constexpr int AX_SUBKIND_REMOVABLE = 1;
inline constexpr int AX_SUBKIND_SMARTCARD = 3;
inline constexpr int AX_SUBKIND_USBTOKEN = 4;
inline constexpr int AX_SUBKIND_CSP = 5;
inline constexpr int AX_SUBKIND_TOKEN = 6;

struct AxMediaChoice {
  T_CONTEXT* ctx = nullptr;
  T_MEDIA_NODE* media = nullptr;   // the configured list (owned by the toolkit)
  T_MEDIA_NODE* chosen = nullptr;  // the target medium
  int chosenSubKind = 0;
  int sourceKind = 0;                 // T_MEDIA_KIND of the set being copied or converted
  bool sourceOffSystemDrive = false;  // the source is not on the system drive
  int promptMode = 0;                 // 0 store, 1 backup/restore
  // What the start leaves for the window.
  std::string prompt;
  std::set<int> disabled;  // button and label ids
  int preselected = 0;     // button id
};

// The start; nothing happens without a context.
void AxInitMediaChoice(AxMediaChoice* choice);
// OK with a sub-kind: 0 with the target chosen (and opened, except a
// security token, which the operation opens later); -1 not ready or
// unknown; the medium opening's failure code; 20006.
int AxCheckMediaReady(AxMediaChoice* choice, int subKind);
