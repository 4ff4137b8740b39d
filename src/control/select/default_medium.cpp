/*
 * Looks up rows of one fixed table, by name or by control id, and picks the starting medium,
 * writing the fallback name back into the configuration record. Returned pointers and references
 * lead into the table, so they stay valid and nobody frees them.
 */
#include "control/select/default_medium.h"

#include <array>
#include <cstring>

#include "control/select/dialog_ids.h"
#include "foundation/text/strings.h"

namespace {

// The first row is also the fallback of AxDefaultMedium, so reordering the rows changes the
// default medium.
constexpr std::array<AxMediumButton, 6> kButtons{{
    {"HARDDISK", IDC_MEDIA_HARDDISK, 14},
    {"REMOVABLEDISK", IDC_MEDIA_REMOVABLE, 1},
    {"SMARTCARD", IDC_MEDIA_SMARTCARD, 3},
    {"USBTOKEN", IDC_MEDIA_USBTOKEN, 4},
    {"MSCSP", IDC_MEDIA_MSCSP, 5},
    {"CRYPTOKI", IDC_MEDIA_CRYPTOKI, 6},
}};

}  // namespace

std::span<const AxMediumButton> AxMediumButtons() { return kButtons; }

const AxMediumButton* AxFindMediumButton(const char* name) {
  if (name == nullptr) return nullptr;
  for (const AxMediumButton& b : kButtons)
    if (T_StrICmp(b.name, name) == 0) return &b;
  return nullptr;
}

const AxMediumButton* AxFindMediumButton(int buttonId) {
  for (const AxMediumButton& b : kButtons)
    if (b.buttonId == buttonId) return &b;
  return nullptr;
}

const AxMediumButton& AxDefaultMedium(T_CONFIG_COMMON* config) {
  const AxMediumButton* found = AxFindMediumButton(config->SUBJECT_DEFAULT_MEDIA);
  if (found != nullptr) return *found;
  // The copy below brings no terminator; zeroing the whole field first supplies it and removes the
  // rest of a longer old name.
  std::memset(config->SUBJECT_DEFAULT_MEDIA, 0, sizeof config->SUBJECT_DEFAULT_MEDIA);
  std::memcpy(config->SUBJECT_DEFAULT_MEDIA, kButtons[0].name, std::strlen(kButtons[0].name));
  return kButtons[0];
}
