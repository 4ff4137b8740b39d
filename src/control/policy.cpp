/*
 * Replaces the stored policy text; the zero fill keeps a cut copy terminated.
 */
#include "control/policy.h"

#include <cstring>

bool AxSetPolicyText(AxControl* c, const char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  std::memset(c->policyText, 0, sizeof c->policyText);
  std::strncpy(c->policyText, text, sizeof c->policyText - 1);
  return true;
}
