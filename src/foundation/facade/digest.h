// The digest facade: the digest of one buffer by the toolkit's digest code.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

// T_HASH_ALG, the toolkit's digest codes (also those of the algorithm
// identification).
enum T_HASH_ALG : int {
  T_HASH_MD2 = 0,
  T_HASH_MD5 = 1,
  T_HASH_SHA1 = 2,
  T_HASH_MD4 = 3,
  T_HASH_RIPEMD160 = 4,
  T_HASH_HAS160 = 5,
  T_HASH_SHA256 = 6,
  T_HASH_SHA384 = 7,
  T_HASH_SHA512 = 8,
};

// 0 and the digest in *out (a new block; Length the digest length). -1 for
// a null context (not stored); else the code is stored: 30001 no output
// record, or no memory for the result; 30000 no session marker or no input;
// 30015, 30016, 30017 the service layer's init (also an unknown code),
// update or final failed; 20006 no memory for the service context. *out is
// empty on failure.
int T_Digest(T_CONTEXT* ctx, int hashAlg, const CSSM_DATA* in, CSSM_DATA* out);
