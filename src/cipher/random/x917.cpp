/*
 * Produces random bytes from two word pairs that DES encrypts under separate keys and feeds into
 * each other. Seeding comes first: generation works on whatever keys and state it finds and does
 * not look at the seeded flag.
 */
#include "cipher/random/x917.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "plat/bytes.h"
#include "plat/secure.h"

namespace cipher::random {

void X917Generator::seed(std::span<const uint8_t, kSeedSize> material) {
  const uint8_t* p = material.data();
  DES_SetKey(&k1_, p);
  DES_SetKey(&k2_, p + 8);
  i_[0] = plat::load_le32(p + 16);
  i_[1] = plat::load_le32(p + 20);
  v_[0] = plat::load_le32(p + 24);
  v_[1] = plat::load_le32(p + 28);
  seeded_ = true;
}

void X917Generator::generate(std::span<uint8_t> out) {
  std::array<uint8_t, 8> block;
  plat::WipeOnExit wipe(block.data(), block.size());
  while (!out.empty()) {
    // DES overwrites V in place, so its starting value is kept for the exchange below.
    const uint32_t oldV[2] = {v_[0], v_[1]};
    i_[0] ^= v_[0];
    i_[1] ^= v_[1];
    DES_EncryptBlock(i_, &k1_);
    DES_EncryptBlock(v_, &k2_);
    v_[0] ^= i_[0];
    v_[1] ^= i_[1];
    plat::store_le32(block.data(), v_[0]);
    plat::store_le32(block.data() + 4, v_[1]);
    const std::size_t n = std::min(out.size(), block.size());
    std::memcpy(out.data(), block.data(), n);
    out = out.subspan(n);
    if (!out.empty()) {
      v_[0] = i_[0];
      v_[1] = i_[1];
      i_[0] = oldV[0];
      i_[1] = oldV[1];
    }
  }
}

void X917Generator::forget() {
  plat::secure_wipe(&k1_, sizeof k1_);
  plat::secure_wipe(&k2_, sizeof k2_);
  plat::secure_wipe(i_, sizeof i_);
  plat::secure_wipe(v_, sizeof v_);
  seeded_ = false;
}

}  // namespace cipher::random
