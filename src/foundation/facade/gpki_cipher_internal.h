// The NEAT cipher (code 15), which only the GPKI library offers: the key and
// IV are handed to it for its algorithm 64, and the padding is its own.
#pragma once

#include <cstdint>
#include <span>

#include "env/context.h"
#include "foundation/facade/cipher_request_internal.h"
#include "foundation/facade/secret_bytes_internal.h"

namespace facade {

// 0 and the result in `out`; 60004 when the library is not bound (nothing
// stored); 100000 when one of its calls fails, with its error text, or
// "GPKI ErrCode = <code>\n" when it has none, in the context's second
// detail text.
int gpki_crypt(T_CONTEXT* ctx, const CipherRequest& request, std::span<const uint8_t> in,
               bool encrypt, SecretBytes& out);

}  // namespace facade
