/*
 * Resolves the name with AxCipherByName and tests the code; an unresolved name is refused.
 */
#include "control/channel/channel_cipher.h"

#include "control/crypto/algorithm_names.h"
#include "foundation/facade/symmetric.h"

bool AxChannelCipherAccepted(const char* name) {
  const auto cipher = AxCipherByName(name);
  return cipher && (cipher->code == T_CIPHER_SEED || cipher->code == T_CIPHER_NEAT);
}
