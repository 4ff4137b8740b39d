// HMAC-SHA1 (RFC 2104) of data under a key, made and checked.
#pragma once

#include <cstdint>

#include "env/context.h"
#include "env/cssm_data.h"

// The 20-byte MAC in *out. 0; 60000 no context (not stored) or
// verification context; 60001 no key record, no output or empty data;
// 60022 an empty key; 20006. Stored.
int T_GenHMACsha1(T_CONTEXT* ctx, const CSSM_DATA* key, const CSSM_DATA* data, CSSM_DATA* out);
// 0 when mac is the MAC of the data under the key (compared in length
// first, then in constant time). 60000; 60001; 60023 another MAC or an
// empty key or MAC. Stored.
int T_VerifyHMACsha1(T_CONTEXT* ctx, const CSSM_DATA* key, const CSSM_DATA* data,
                     const CSSM_DATA* mac);
// The MAC into out (20 bytes). 0, or 60022 for an empty key or data.
int TI_HMAC_SHA1(T_CONTEXT* ctx, const CSSM_DATA* key, const CSSM_DATA* data, uint8_t out[20]);
