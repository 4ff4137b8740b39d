/*
 * Prepares the medium choice for its window and then carries out the user's pick.
 * AxInitMediaChoice loads the media list and works out the disabled and preselected buttons from
 * where the source lies. AxCheckMediaReady looks up the picked node in that same list, so the
 * start has to run first. It opens most media through AxOpenMedia and records the target in the
 * AxMediaChoice that both steps share.
 */
#include "control/media/media_choice.h"

#include <cstring>
#include <string>

#include "control/media/media_ids.h"
#include "control/media/media_texts.h"
#include "control/media/medium_access.h"
#include "control/media/removable_drives.h"
#include "control/message_box.h"
#include "control/texts.h"
#include "env/alloc.h"
#include "env/result.h"

namespace {

inline constexpr int kNoMemory = 20006;

// One row per source kind with the button and label it turns off. The file kind stands for the
// removable disk here, because a source on the system drive is handled without the table.
struct SourceButtons {
  int kind;
  int button;
  int label;
};
constexpr SourceButtons kSourceButtons[] = {
    {T_MEDIA_FILE, IDC_CHOICE_REMOVABLE, IDC_LABEL_REMOVABLE},
    {T_MEDIA_SMARTCARD, IDC_CHOICE_SMARTCARD, IDC_LABEL_SMARTCARD},
    {T_MEDIA_USBTOKEN, IDC_CHOICE_USBTOKEN, IDC_LABEL_USBTOKEN},
    {T_MEDIA_PKCS11, IDC_CHOICE_TOKEN, IDC_LABEL_TOKEN},
};

T_MEDIA_NODE* node_of(AxMediaChoice* choice, int kind, int subKind) {
  if (choice->media == nullptr) return nullptr;
  return T_FindMediaNode(choice->ctx, nullptr, kind, subKind, 3, choice->media);
}

// The removable disk's path on the first candidate drive (a new block).
int point_at_drive(T_CONTEXT* ctx, T_MEDIA_NODE* node, char letter) {
  const std::string drive = std::string(1, letter) + ":";
  const std::string old = node->path != nullptr ? node->path : "";
  // Nothing is allocated when the path already starts with this drive. The comparison is
  // case-sensitive, so "e:" is rewritten as "E:".
  if (old.compare(0, drive.size(), drive) == 0) return 0;
  // A path that names another drive moves to this one; a path without a
  // drive is put on it.
  const bool hasDrive = old.size() >= 2 && old[1] == ':';
  // For drive E, "D:\dir" and "\dir" both become "E:\dir", and a missing path becomes "E:".
  const std::string joined = drive + (hasDrive ? old.substr(2) : old);
  auto* path = static_cast<char*>(T_Alloc(ctx, static_cast<uint32_t>(joined.size() + 1), 1));
  if (path == nullptr) return TI_SetResult(ctx, kNoMemory);
  std::memcpy(path, joined.c_str(), joined.size() + 1);
  // The old block is freed only after the new one is filled, so a failed allocation leaves the
  // node's path as it was.
  T_Free(ctx, node->path);
  node->path = path;
  return 0;
}

}  // namespace

void AxInitMediaChoice(AxMediaChoice* choice) {
  if (choice == nullptr || choice->ctx == nullptr) return;
  choice->prompt = choice->promptMode == 1 ? kAxChoosePromptBackup : kAxChoosePromptStore;
  // Has to come before node_of, which answers null while media is null.
  choice->media = T_GetMediaList(choice->ctx);
  choice->chosen = node_of(choice, T_MEDIA_FILE, AX_SUBKIND_HARDDISK);
  choice->disabled.clear();
  if (choice->sourceOffSystemDrive) {
    for (const SourceButtons& s : kSourceButtons) {
      if (s.kind != choice->sourceKind) continue;
      choice->disabled.insert(s.button);
      choice->disabled.insert(s.label);
    }
    choice->preselected = IDC_CHOICE_HARDDISK;
    choice->chosenSubKind = AX_SUBKIND_HARDDISK;
  } else {
    choice->disabled.insert(IDC_CHOICE_HARDDISK);
    choice->disabled.insert(IDC_LABEL_HARDDISK);
    choice->preselected = IDC_CHOICE_REMOVABLE;
    choice->chosenSubKind = AX_SUBKIND_REMOVABLE;
  }
}

int AxCheckMediaReady(AxMediaChoice* choice, int subKind) {
  if (choice == nullptr || choice->ctx == nullptr) return -1;
  T_MEDIA_NODE* node = nullptr;
  switch (subKind) {
    case AX_SUBKIND_HARDDISK:
      node = node_of(choice, T_MEDIA_FILE, AX_SUBKIND_HARDDISK);
      break;
    case AX_SUBKIND_REMOVABLE: {
      // Room for the letters A to Z and the terminator.
      char letters[27] = {};
      int count = 0;
      if (AxSelectRemovableDrive(0, letters, &count, nullptr) != 0) {
        AxMessageBox(kAxRemovableNotReadyText, kAxCaptionCertManagement, ui::kIconInformation);
        return -1;
      }
      node = node_of(choice, T_MEDIA_FILE, AX_SUBKIND_REMOVABLE);
      // The first candidate letter is taken without asking the user.
      if (node != nullptr && point_at_drive(choice->ctx, node, letters[0]) != 0) return -1;
      break;
    }
    case AX_SUBKIND_SMARTCARD:
    case AX_SUBKIND_USBTOKEN:
      // For these two media the sub-kind number is also passed as the kind.
      node = node_of(choice, subKind, subKind);
      break;
    case AX_SUBKIND_TOKEN:
      choice->chosen = node_of(choice, T_MEDIA_PKCS11, AX_SUBKIND_TOKEN);
      choice->chosenSubKind = subKind;
      return 0;
    default:
      return -1;
  }
  if (node == nullptr) return -1;
  const int rc = AxOpenMedia(choice->ctx, node, 0);
  if (rc != 0) return rc;
  // Set only after a successful opening, so a failure leaves the earlier choice in place.
  choice->chosen = node;
  choice->chosenSubKind = subKind;
  return 0;
}
