/*
 * Finds the drives that can serve as a removable medium and, on request, settles on one of them.
 * AxRemovableCandidates asks a prober about each letter and filters the answers.
 * AxSelectRemovableDrive does this with the installed prober and opens the drive dialog only when
 * several candidates remain.
 */
#include "control/media/removable_drives.h"

#include <cstring>

#include "control/media/media_dialogs.h"
#include "control/select/dialog_seam.h"

namespace {

// storageQuery is left false here, so with this prober no fixed drive becomes a candidate.
AxDriveProbe probe_drive(char letter) {
  AxDriveProbe p;
  p.type = plat::drive_type(letter);
  if (p.type != plat::DriveType::none) p.ready = plat::drive_ready(letter);
  return p;
}

char first_drive() {
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (plat::drive_type(letter) != plat::DriveType::none) return letter;
  return 0;
}

AxDriveProber prober = AxDefaultDriveProber();

bool is_candidate(const AxDriveProbe& p, char letter, char first) {
  if (!p.ready) return false;
  switch (p.type) {
    case plat::DriveType::removable:
    case plat::DriveType::remote:
      return true;
    case plat::DriveType::fixed:
      return letter != first && p.storageQuery;
    default:
      return false;
  }
}

}  // namespace

AxDriveProber AxDefaultDriveProber() { return {probe_drive, first_drive}; }
void AxSetDriveProber(const AxDriveProber& p) { prober = p; }

std::string AxRemovableCandidates(const AxDriveProber& p) {
  std::string letters;
  if (p.probe == nullptr) return letters;
  // Without a firstDrive function the value 0 matches no letter, and no fixed drive is left out
  // for being first.
  const char first = p.firstDrive != nullptr ? p.firstDrive() : 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (is_candidate(p.probe(letter), letter, first)) letters += letter;
  return letters;
}

int AxSelectRemovableDrive(int choose, char* letters, int* count, int* chosen) {
  const std::string found = AxRemovableCandidates(prober);
  // Copies the terminator too: 26 letters at most, hence the 27 characters.
  if (letters != nullptr) std::memcpy(letters, found.c_str(), found.size() + 1);
  if (count != nullptr) *count = static_cast<int>(found.size());
  if (found.empty()) return -1;
  // A plain listing ends here with chosen untouched.
  if (choose == 0 || chosen == nullptr) return 0;
  if (found.size() == 1) {
    *chosen = found[0];
    return 0;
  }
  AxDriveSelectRun run;
  run.letters = found;
  if (AxCurrentMediaDialogs().drive_select(run) != AX_END_OK || run.chosen == 0) return -2;
  *chosen = run.chosen;
  return 0;
}
