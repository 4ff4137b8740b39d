/*
 * Tracks per call whether the current set is fresh, and across calls how often each page object
 * tried a set. AxBeginCall must run first: it stores the caller that key_of pairs with the DN, and
 * a stale one would charge the tries to another page object.
 */
#include "control/page/page_state.h"

#include <string>

namespace {

constexpr int kWrongPassword = 60008;
constexpr int kWrongPaddingOrKey = 30033;

AxPageTries::Key key_of(const AxControl* c, const char* dn) {
  return {c->caller, dn != nullptr ? dn : ""};
}

// Using find rather than operator[] keeps a query from inserting an entry; a missing key counts as
// 0.
int count_of(const std::map<AxPageTries::Key, int>& counts, const AxPageTries::Key& key) {
  const auto it = counts.find(key);
  return it != counts.end() ? it->second : 0;
}

}  // namespace

void AxBeginCall(AxControl* c, uint64_t caller) {
  c->caller = caller;
  c->setFresh = false;
}

void AxNoteCurrentSet(AxControl* c, bool fresh) {
  c->setFresh = fresh;
  c->multiSignOpen = false;
}

bool AxSetLocked(const AxControl* c, const char* dn) {
  return count_of(c->tries.wrongPasswords, key_of(c, dn)) >= AX_PASSWORD_TRIES;
}

void AxCountPasswordCheck(AxControl* c, const char* dn, int code) {
  if (code == 0)
    c->tries.wrongPasswords.erase(key_of(c, dn));
  else if (code == kWrongPassword || code == kWrongPaddingOrKey)
    ++c->tries.wrongPasswords[key_of(c, dn)];
}

bool AxVidChecksUsed(const AxControl* c, const char* dn) {
  return count_of(c->tries.vidChecks, key_of(c, dn)) >= AX_VID_CHECKS;
}

void AxCountVidCheck(AxControl* c, const char* dn) { ++c->tries.vidChecks[key_of(c, dn)]; }

void AxResetVidChecks(AxControl* c, const char* dn) { c->tries.vidChecks.erase(key_of(c, dn)); }
