/*
 * Computes DES and two-key triple-DES CBC-MACs one 8-byte chunk at a time. One template holds the
 * logic; two aliases bind it to a key schedule type and a CBC routine, and the exported functions
 * only forward to them. Nothing is kept here between calls: the running value lives in the
 * caller's chaining area and the pending bytes in its chunk buffer, so the void state arguments go
 * unused. An init comes first, then an update for each whole chunk, then one final or verify with
 * the remaining 0 to 7 bytes.
 */
#include "cipher/mac/cbc_mac.h"

#include <cstring>

#include "cipher/base/key_data.h"
#include "cipher/base/last_error.h"
#include "cipher/block64/des.h"
#include "cipher/mac/mac_output_internal.h"

namespace {

namespace mac = cipher::mac;

constexpr uint32_t kChunk = CBCMAC_CHUNK_SIZE;

template <class Schedule,
          void (*CbcEncrypt)(const uint8_t*, uint8_t*, const Schedule*, uint32_t, const uint8_t*)>
struct CbcMac {
  static int init(const CSSM_KEY* key, uint8_t* chunk, uint8_t* chaining) {
    if (csp::key_data(key, sizeof(Schedule)) == nullptr) {
      return CSP_SetLastError(CSP_ERR_MAC_KEY_SHORT);
    }
    std::memset(chunk, 0, kChunk);
    std::memset(chaining, 0, kChunk);
    return 0;
  }

  // chaining = E(chunk XOR chaining), the chunk zeroed; false without usable
  // key data.
  static bool absorb(const CSSM_KEY* key, uint8_t* chunk, uint8_t* chaining) {
    uint8_t* keyData = csp::key_data(key, sizeof(Schedule));
    if (keyData == nullptr) return false;
    // The chaining value goes in both as the IV and as the output, so encrypting a single 8-byte
    // block replaces it with the next one.
    csp::with_key_data<Schedule>(
        keyData, [&](const Schedule* ks) { CbcEncrypt(chunk, chaining, ks, kChunk, chaining); });
    std::memset(chunk, 0, kChunk);
    return true;
  }

  // The last chunk (fewer than 8 bytes: the service hands over every whole
  // chunk), zero-completed. When it is empty this is the extra zero block.
  static bool absorb_last(const CSSM_KEY* key, uint8_t* chunk, uint32_t count, uint8_t* chaining) {
    // Has to precede the memset: with count 9, kChunk - count would wrap to 4294967295. With count
    // 5, bytes 5 to 7 are zeroed.
    if (count >= kChunk) return false;
    std::memset(chunk + count, 0, kChunk - count);
    return absorb(key, chunk, chaining);
  }

  static int update(const CSSM_KEY* key, uint8_t* chunk, uint8_t* chaining) {
    return absorb(key, chunk, chaining) ? 0 : -1;
  }

  static int final(const CSSM_KEY* key, CSSM_DATA* out, uint8_t* chunk, uint32_t count,
                   uint8_t* chaining) {
    // Both conditions under which absorb_last returns false are tested here, so its result is not
    // read below. The test and prepare_output come first because absorbing overwrites chunk and
    // chaining; after a refused buffer the running MAC is intact and the final can be repeated.
    if (count >= kChunk || csp::key_data(key, sizeof(Schedule)) == nullptr) {
      return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
    }
    if (mac::prepare_output(out) != 0) return -1;
    absorb_last(key, chunk, count, chaining);
    mac::write_output(out, chaining);
    return 0;
  }

  static int verify(const CSSM_KEY* key, const CSSM_DATA* given, uint8_t* chunk, uint32_t count,
                    uint8_t* chaining) {
    // No output buffer is needed, so absorb_last's own checks are enough. Afterwards chaining
    // holds the finished MAC, and the running computation is over even when the comparison fails.
    if (!absorb_last(key, chunk, count, chaining)) return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
    return mac::matches(given, chaining) ? 0 : -1;
  }
};

using DesMac = CbcMac<DES_KEY_SCHEDULE, DES_CBCEncrypt>;
using Des3Mac = CbcMac<DES3_KEY_SCHEDULE2, DES3_CBCEncrypt>;

}  // namespace

int DES_CspMacInit(const CSSM_KEY* key, void**, uint8_t* chunk, uint8_t* chaining) {
  return DesMac::init(key, chunk, chaining);
}
int DES3_CspMacInit(const CSSM_KEY* key, void**, uint8_t* chunk, uint8_t* chaining) {
  return Des3Mac::init(key, chunk, chaining);
}

int DES_CspMacUpdate(const CSSM_KEY* key, void*, uint8_t* chunk, uint8_t* chaining) {
  return DesMac::update(key, chunk, chaining);
}
int DES3_CspMacUpdate(const CSSM_KEY* key, void*, uint8_t* chunk, uint8_t* chaining) {
  return Des3Mac::update(key, chunk, chaining);
}

int DES_CspMacFinal(const CSSM_KEY* key, CSSM_DATA* out, void*, uint8_t* chunk, uint32_t count,
                    uint8_t* chaining) {
  return DesMac::final(key, out, chunk, count, chaining);
}
int DES3_CspMacFinal(const CSSM_KEY* key, CSSM_DATA* out, void*, uint8_t* chunk, uint32_t count,
                     uint8_t* chaining) {
  return Des3Mac::final(key, out, chunk, count, chaining);
}

int DES_CspMacVerify(const CSSM_KEY* key, const CSSM_DATA* given, void*, uint8_t* chunk,
                     uint32_t count, uint8_t* chaining) {
  return DesMac::verify(key, given, chunk, count, chaining);
}
int DES3_CspMacVerify(const CSSM_KEY* key, const CSSM_DATA* given, void*, uint8_t* chunk,
                      uint32_t count, uint8_t* chaining) {
  return Des3Mac::verify(key, given, chunk, count, chaining);
}
