// Password-protected key files of every protection scheme, opened with the
// password the kept corpus was written under.
#include <vector>

#include "env/alloc.h"
#include "env/cssm_data.h"
#include "file_fuzz_targets.h"
#include "storage/config/verify_context.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_private_key.h"
#include "storage/media/media_fixture.h"

namespace file_fuzz {

namespace {

using Bytes = std::vector<uint8_t>;

struct Opened {
  int rc = 0;
  Bytes key, random;
};

Bytes take(CSSM_DATA& d) {
  Bytes out = d.Data != nullptr ? Bytes(d.Data, d.Data + d.Length) : Bytes();
  T_Free(nullptr, d.Data);
  return out;
}

Opened open_key(T_CONTEXT* ctx, const Bytes& file) {
  CSSM_DATA in{static_cast<uint32_t>(file.size()), const_cast<uint8_t*>(file.data())};
  CSSM_DATA key{}, random{};
  Opened o;
  o.rc = T_PBE_DecryptPrivateKey(ctx, kKeyFilePassword, &in, &key, &random);
  o.key = take(key);
  o.random = take(random);
  if (o.rc != 0) require(o.key.empty() && o.random.empty());
  return o;
}

}  // namespace

// What opens is written again (the way it was protected, which the writer
// follows after a key opened in the PKCS#12 manner) and opens to the same
// key and R.
void key_file_one(const uint8_t* data, std::size_t size) {
  if (size > UINT32_MAX) return;
  static tk_test::StartedToolkit toolkit;
  T_CONTEXT* ctx = toolkit.get();
  const Opened first = open_key(ctx, Bytes(data, data + size));
  if (first.rc != 0 || first.key.empty()) return;
  // An EC key opens as its stored IETFECPrivateKey encoding but is written
  // from the bare key octets, so it takes no round trip here.
  const int alg = ctx->verifyCtx->privateKeyAlg;
  if (alg == 12 || alg == 15) return;
  CSSM_DATA key{static_cast<uint32_t>(first.key.size()), const_cast<uint8_t*>(first.key.data())};
  CSSM_DATA random{static_cast<uint32_t>(first.random.size()),
                   const_cast<uint8_t*>(first.random.data())};
  CSSM_DATA out{};
  if (T_PBE_EncryptPrivateKey(ctx, T_PBE_SHA1_SEED, kKeyFilePassword,
                              first.random.empty() ? nullptr : &random, &key, &out) != 0)
    return;
  const Opened again = open_key(ctx, take(out));
  require(again.rc == 0 && again.key == first.key && again.random == first.random);
}

}  // namespace file_fuzz
