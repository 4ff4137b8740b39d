// The media of the certificate choice: each medium's configuration name and
// the button that lists it, and the medium the choice opens on.
#pragma once

#include <span>

#include "storage/config/config_common.h"

struct AxMediumButton {
  const char* name;  // as in SUBJECT_DEFAULT_MEDIA and the media list
  int buttonId;
  int subKind;  // the medium's MID code in the media list
};

// Hard disk, removable disk, smart card, USB token, CryptoAPI provider,
// security token, in the dialog's order.
std::span<const AxMediumButton> AxMediumButtons();

// The button of a medium name (without regard to case); null for none.
const AxMediumButton* AxFindMediumButton(const char* name);
const AxMediumButton* AxFindMediumButton(int buttonId);

// The medium the choice starts on: SUBJECT_DEFAULT_MEDIA of the record;
// any other value is replaced by "HARDDISK" in the record itself.
const AxMediumButton& AxDefaultMedium(T_CONFIG_COMMON* config);
