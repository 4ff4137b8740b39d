// The removable-drive candidates of the medium access and the choice among
// them. Probing a drive only asks for its kind and whether its root can be
// read: it never changes the process's current drive or folder, so a later
// relative read still lands where it did before.
#pragma once

#include <string>

#include "plat/path.h"

struct AxDriveProbe {
  plat::DriveType type = plat::DriveType::none;
  bool ready = false;         // the root folder can be read now
  bool storageQuery = false;  // the volume answers the storage device property query
};

// What the drives report; the control library installs the Windows one.
struct AxDriveProber {
  AxDriveProbe (*probe)(char letter) = nullptr;
  // The first letter of the system's drive list.
  char (*firstDrive)() = nullptr;
};
AxDriveProber AxDefaultDriveProber();
void AxSetDriveProber(const AxDriveProber& prober);

// The candidate letters from A to Z: a ready drive that is removable or
// remote, or a ready fixed drive other than the first of the system's list
// whose storage query succeeds.
std::string AxRemovableCandidates(const AxDriveProber& prober);

// Lists the candidates into letters (room for 27 characters, may be null)
// and count; with choose nonzero and chosen given, picks one: the only one
// directly, among several through the drive dialog. 0; -1 no candidate;
// -2 the dialog was cancelled.
int AxSelectRemovableDrive(int choose, char* letters, int* count, int* chosen);
