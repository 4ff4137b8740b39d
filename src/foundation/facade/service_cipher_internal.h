// The ciphers the symmetric facade runs through the crypto service layer:
// DES (0), RC4 (3), RC5 (4), IDEA (5) and Blowfish (6), each keyed by the
// service's key generation from the raw key bytes. The block ciphers run in
// ECB, CBC, CFB or OFB (modes 0 to 3) with PKCS#5 padding in every mode;
// RC4 has no mode and no padding.
#pragma once

#include <cstdint>
#include <span>

#include "env/context.h"
#include "foundation/facade/cipher_request_internal.h"
#include "foundation/facade/secret_bytes_internal.h"

namespace facade {

// 0 and the ciphertext in `out`; else 20006, 30002 (key refused), 30004
// (mode), 30005, 30006 or 30007 (the service's init, update or final).
int service_encrypt(T_CONTEXT* ctx, const CipherRequest& request, std::span<const uint8_t> in,
                    SecretBytes& out);

// 0 and the plaintext in `out`; else the code of the step that failed:
// 20006, 30002, 30004, 30010, 30011, or 30033 for a ciphertext that is not a
// non-empty whole number of blocks or whose padding is malformed.
int service_decrypt(T_CONTEXT* ctx, const CipherRequest& request, std::span<const uint8_t> in,
                    SecretBytes& out);

}  // namespace facade
