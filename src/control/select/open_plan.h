// How an operation gets its certificate set and whether it must ask for the
// password: the decision behind AxOpenCertset, apart from the dialogs and
// the storage it drives.
#pragma once

#include "storage/media/media_info.h"

enum class AxSetSource {
  refuse,   // the DN could leave the storage folders: 110001
  choose,   // no DN: the selection dialog
  current,  // the DN names the current set: reuse it with what it holds
  lookup,   // another DN: find the set on the hard disk
};

// A DN goes into folder names on disk media, so one that holds a path
// separator or a parent step is refused before it reaches a path.
bool AxDnIsSafe(const char* dn);

// The source for a DN argument (null or empty: choose) and the current set.
// A current set counts only when it names a DN.
AxSetSource AxPlanSource(const char* dn, const T_MEDIA_INFO& current);

// Whether the password prompt runs: never when the caller gave a password;
// otherwise when the record holds none or the set was looked up by DN.
bool AxNeedsPasswordPrompt(const char* passwordArg, const T_MEDIA_INFO& record, AxSetSource source);
