/*
 * Makes one pass over the password to count digits, other bytes and repeats, then tests the mix
 * before the repeats, so a password that breaks both rules reports only the mix.
 */
#include "foundation/text/password_rule.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "env/result.h"
#include "plat/secure.h"

int T_CheckPasswordRule(T_CONTEXT* ctx, const char* password, int minNonDigits, int minDigits,
                        int repeatCheck) {
  const std::string_view pw = password != nullptr ? password : "";
  std::array<uint32_t, 256> seen{};
  const plat::WipeOnExit wipe(seen.data(), sizeof seen);  // the counts tell which characters it has

  int digits = 0;
  int others = 0;
  bool repeated = false;
  for (const char c : pw) {
    (c >= '0' && c <= '9' ? digits : others) += 1;
    // The count rises before the test, so the third occurrence sets the flag: "abab" passes,
    // "ababa" does not.
    repeated |= ++seen[static_cast<unsigned char>(c)] > 2;
  }
  if (others < minNonDigits || digits < minDigits) {
    TI_SetResult(ctx, T_ERR_PASSWORD_MIX);
    return -1;
  }
  if (repeatCheck >= 2 && repeated) {
    TI_SetResult(ctx, T_ERR_PASSWORD_REPEAT);
    return -1;
  }
  return T_OK;
}
