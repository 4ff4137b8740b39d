// The MAC facade: 8-byte MACs of one buffer under raw key bytes, by the
// toolkit's MAC code.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

// T_MAC_ALG, the toolkit's MAC codes, and the key each takes.
enum T_MAC_ALG : int {
  T_MAC_DES_CBC = 0,   // DES CBC-MAC, an 8-byte key
  T_MAC_3DES_CBC = 1,  // two-key triple-DES CBC-MAC, a 16-byte key
  T_MAC_MD5 = 2,       // MD5-MAC keyed with the RC2 schedule of the first 8 key bytes
};

// 0 and the MAC in *out (a new block). -1 for a null context (not stored);
// else the code is stored: 30000 no session marker or a null argument;
// 20006 no memory; 30002 the key bytes are refused (too few); 30019 an
// unknown code or the MAC init failed; 30021 the update or final failed.
// *out is empty on failure.
int T_GenerateMAC(T_CONTEXT* ctx, int macAlg, const CSSM_DATA* key, const CSSM_DATA* data,
                  CSSM_DATA* out);

// 0 when `mac` is the MAC of the data under the key (nothing stored). -1
// (stored) when it is not: another length, other bytes, an unknown code, or
// a failure of the service layer. -1 for a null context (not stored); 30000,
// 20006, 30002 as T_GenerateMAC.
int T_VerifyMAC(T_CONTEXT* ctx, int macAlg, const CSSM_DATA* key, const CSSM_DATA* data,
                const CSSM_DATA* mac);
