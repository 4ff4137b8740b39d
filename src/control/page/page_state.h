// What the control keeps of the person's say over a page's requests, and
// of what a page tried: whether the current set came into this call with
// the person (chosen, or its password typed or given now) or is held from
// an earlier one; the series of multi-signatures the person let run; the
// wrong passwords in a row and the VID checks with the page's own numbers,
// each per page object and set.
#pragma once

#include <cstdint>

#include "control/control.h"

// The start of every call: nothing is chosen or typed in it yet. caller
// tells the page objects that share the control fields apart.
void AxBeginCall(AxControl* c, uint64_t caller);
// The current set changed: fresh when it was chosen, or its password typed
// or given, in this call. Any series of multi-signatures ends.
void AxNoteCurrentSet(AxControl* c, bool fresh);

// A page object may get a set's password wrong this often in a row; then
// the set is locked for it.
inline constexpr int AX_PASSWORD_TRIES = 10;
bool AxSetLocked(const AxControl* c, const char* dn);
// The outcome of a check of the set's password: a wrong password (60008,
// 30033) counts one more, success starts the count again, other failures
// leave it.
void AxCountPasswordCheck(AxControl* c, const char* dn, int code);

// A page object may check numbers of its own against a set this often
// before the person is asked; the person's yes gives it as many again.
inline constexpr int AX_VID_CHECKS = 3;
bool AxVidChecksUsed(const AxControl* c, const char* dn);
void AxCountVidCheck(AxControl* c, const char* dn);
void AxResetVidChecks(AxControl* c, const char* dn);
