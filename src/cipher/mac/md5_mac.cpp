/*
 * Computes an MD5-based MAC over 16-byte chunks, using a state allocated for each context. The
 * init derives one 16-byte key from the raw key bytes and uses it as the starting chaining value,
 * the step key and the source of the final block. Updates then feed whole chunks, and a final or
 * verify adds the last 0 to 15 bytes and uses the first 8 bytes of the result. The later calls
 * ignore their key argument because the state holds all they need. The release wipes and frees the
 * state, which neither final nor verify does.
 */
#include "cipher/mac/md5_mac.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "cipher/base/last_error.h"
#include "cipher/digest/md5.h"
#include "cipher/mac/mac_output_internal.h"
#include "plat/secure.h"

namespace {

namespace mac = cipher::mac;

constexpr uint32_t kChunk = MD5MAC_CHUNK_SIZE;
constexpr uint32_t kConstantSize = 16;

// The three constants of the published MD5-MAC.
constexpr uint8_t kT[3][kConstantSize] = {
    {0x97, 0xef, 0x45, 0xac, 0x29, 0x0f, 0x43, 0xcd, 0x45, 0x7e, 0x1b, 0x55, 0x1c, 0x80, 0x11,
     0x34},
    {0xb1, 0x77, 0xce, 0x96, 0x2e, 0x72, 0x8e, 0x7c, 0x5f, 0x5a, 0xab, 0x0a, 0x36, 0x43, 0xbe,
     0x18},
    {0x9d, 0x21, 0xb4, 0x21, 0xbc, 0x87, 0xb9, 0x4d, 0xa2, 0x9d, 0x27, 0xbd, 0xc7, 0x5b, 0xd7,
     0xc3},
};

struct Md5MacState {
  MD5_CTX md5;                         // chaining value from K0, compressed under K1
  uint8_t stepKey[MD5MAC_KEY_SIZE];    // K1
  uint8_t finalBlock[MD5_BLOCK_SIZE];  // F, the source of the last block's padding bytes
};

// K = the MD5 chaining value, without padding, after k | U | k, where k is
// the key repeated or cut to 16 bytes and U = T0 T1 T2 T0 T1 T2.
void derive_key(const uint8_t* key, uint32_t length, uint8_t (&derived)[MD5MAC_KEY_SIZE]) {
  uint8_t material[2 * MD5_BLOCK_SIZE];
  MD5_CTX ctx;
  plat::WipeOnExit wipeMaterial(material, sizeof material);
  plat::WipeOnExit wipeCtx(&ctx, sizeof ctx);
  uint8_t* p = material;
  // The length must not be 0, since it is the divisor; the init refuses empty key data. A 5-byte
  // key fills the 16 places as bytes 0 to 4 three times and then byte 0 again, while a 20-byte key
  // loses its last four.
  for (uint32_t i = 0; i < MD5MAC_KEY_SIZE; ++i) *p++ = key[i % length];
  for (int round = 0; round < 2; ++round) {
    for (const auto& t : kT) p = std::copy(std::begin(t), std::end(t), p);
  }
  // The key copy lands at offset 112, after 16 key bytes and two rounds of 48 constant bytes, and
  // fills the material to exactly 128 bytes. These are two whole MD5 blocks, so the state read
  // below covers all of it with no bytes pending.
  std::memcpy(p, material, MD5MAC_KEY_SIZE);
  MD5_Init(&ctx);
  MD5_Update(&ctx, material, sizeof material);
  MD5_GetState(&ctx, derived);
}

void key_state(Md5MacState* s, const uint8_t* key, uint32_t length) {
  uint8_t k[MD5MAC_KEY_SIZE];  // K0 = K1 = K2
  plat::WipeOnExit wipe(k, sizeof k);
  derive_key(key, length, k);
  MD5MAC_SetState(&s->md5, k);
  std::memcpy(s->stepKey, k, sizeof k);
  std::memcpy(s->finalBlock, k, sizeof k);
  for (int i = 0; i < 3; ++i) {
    for (uint32_t j = 0; j < kConstantSize; ++j) {
      // Rows 0 to 2 fill offsets 16, 32 and 48, after the plain key at offset 0, which completes
      // the 64-byte block.
      s->finalBlock[kConstantSize * (i + 1) + j] = k[j] ^ kT[i][j];
    }
  }
}

// The MAC of the message absorbed so far and its last `count` bytes; the
// state is spent.
void compute(Md5MacState* s, const uint8_t* chunk, uint32_t count,
             uint8_t (&value)[MD5_DIGEST_SIZE]) {
  // A count of 0 is normal here: the message then ended on a chunk boundary and the earlier
  // updates took all of it.
  MD5MAC_Update(&s->md5, chunk, count, s->stepKey);
  MD5MAC_Final(&s->md5, value, s->finalBlock, s->stepKey);
}

}  // namespace

int MD5MAC_CspInit(const CSSM_KEY* key, void** state, uint8_t*, uint8_t*) {
  if (state == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  if (key == nullptr || key->KeyData.Data == nullptr || key->KeyData.Length == 0) {
    return CSP_SetLastError(CSP_ERR_KEY_UNUSABLE);
  }
  auto* s = static_cast<Md5MacState*>(std::calloc(1, sizeof(Md5MacState)));
  if (s == nullptr) return CSP_SetLastError(CSP_ERR_MEMORY);
  key_state(s, key->KeyData.Data, key->KeyData.Length);
  *state = s;
  return 0;
}

int MD5MAC_CspUpdate(const CSSM_KEY*, void* state, uint8_t* chunk, uint8_t*) {
  auto* s = static_cast<Md5MacState*>(state);
  if (s == nullptr) return -1;
  MD5MAC_Update(&s->md5, chunk, kChunk, s->stepKey);
  return 0;
}

int MD5MAC_CspFinal(const CSSM_KEY*, CSSM_DATA* out, void* state, uint8_t* chunk, uint32_t count,
                    uint8_t*) {
  auto* s = static_cast<Md5MacState*>(state);
  if (s == nullptr || count >= kChunk) return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  // Done before compute, which uses up the state; when the buffer is refused, the final can be
  // repeated with a better one.
  if (mac::prepare_output(out) != 0) return -1;
  uint8_t value[MD5_DIGEST_SIZE];
  plat::WipeOnExit wipe(value, sizeof value);
  compute(s, chunk, count, value);
  mac::write_output(out, value);
  return 0;
}

int MD5MAC_CspVerify(const CSSM_KEY*, const CSSM_DATA* given, void* state, uint8_t* chunk,
                     uint32_t count, uint8_t*) {
  auto* s = static_cast<Md5MacState*>(state);
  if (s == nullptr || count >= kChunk) return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  uint8_t value[MD5_DIGEST_SIZE];
  // The full 16-byte value is wiped on return, as only its first 8 bytes are ever meant for the
  // caller.
  plat::WipeOnExit wipe(value, sizeof value);
  compute(s, chunk, count, value);
  return mac::matches(given, value) ? 0 : -1;
}

void MD5MAC_CspRelease(void* state) {
  if (state == nullptr) return;
  // Wiped before the free, while the block still belongs to this code: it holds the derived key in
  // several places.
  plat::secure_wipe(state, sizeof(Md5MacState));
  std::free(state);
}
