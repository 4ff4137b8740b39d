// Keys shared by the public-key benchmarks, made once per run by OpenSSL
// and held in both libraries' forms, so that ours and the anchor work on the
// same key.
#pragma once

#include "anchors.h"
#include "mp_num.h"

namespace tk_bench {

struct RsaKey {
  Owned<EVP_PKEY> pkey;  // OpenSSL's
  Num n, e, d, p, q, dp, dq, qinv;
};

// An RSA-2048 key with e = 65537.
const RsaKey& rsa2048();

}  // namespace tk_bench
