// The digests of the public-key library by number, as RSA's v2.1 forms and
// KCDSA choose them, and the one-shot digest by number.
#pragma once

#include <cstdint>

// Any other value is refused by every operation that takes one.
using PK_HASH_ID = int32_t;
inline constexpr PK_HASH_ID PK_HASH_MD5 = 1;
inline constexpr PK_HASH_ID PK_HASH_SHA1 = 2;
inline constexpr PK_HASH_ID PK_HASH_HAS160 = 5;
inline constexpr PK_HASH_ID PK_HASH_SHA256 = 6;
inline constexpr PK_HASH_ID PK_HASH_SHA384 = 7;
inline constexpr PK_HASH_ID PK_HASH_SHA512 = 8;

// The digest of the data into out when it has room (outSize octets): the
// digest length, or -1.
int32_t PK_HashById(PK_HASH_ID hashId, const uint8_t* data, int32_t length, uint8_t* out,
                    int32_t outSize);
