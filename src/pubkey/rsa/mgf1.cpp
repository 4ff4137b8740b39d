// MGF1 over the digests by PK_HASH_ID, and the masking of OAEP and PSS
// blocks with it.
#include <algorithm>
#include <array>

#include "plat/bytes.h"
#include "plat/secure.h"
#include "pubkey/common/digest_internal.h"
#include "pubkey/rsa/pkcs1.h"
#include "pubkey/rsa/rsa_ops_internal.h"

using pk::detail::Digest;

namespace rsa::detail {

// Stretches a seed into a mask of any requested length by hashing it with a running counter, and
// XORs such a mask over a buffer. xor_mgf1 draws the whole mask first and touches the target only
// if that succeeded. The target must fit in a SecretBlock; no check is made here.
bool xor_mgf1(std::span<uint8_t> target, std::span<const uint8_t> seed, PK_HASH_ID mgf) {
  SecretBlock mask;
  const auto n = static_cast<int32_t>(target.size());
  if (PK_MGF1(mgf, seed.data(), static_cast<int32_t>(seed.size()), mask.data(), n) == 0)
    return false;
  for (std::size_t i = 0; i < target.size(); ++i) target[i] ^= mask[i];
  return true;
}

}  // namespace rsa::detail

int PK_MGF1(PK_HASH_ID hashId, const uint8_t* seed, int32_t seedLen, uint8_t* out, int32_t outLen) {
  const auto size = static_cast<std::size_t>(pk::detail::digest_size(hashId));
  // A digest size of 0 has to be refused: n would be 0 in every round below, rest would not shrink
  // and the loop would not end.
  if (size == 0 || out == nullptr || outLen < 0 || seedLen < 0 || (seed == nullptr && seedLen > 0))
    return 0;
  std::array<uint8_t, pk::detail::kMaxDigestOctets> block;
  plat::WipeOnExit wipe(block.data(), block.size());
  std::span<uint8_t> rest(out, static_cast<std::size_t>(outLen));
  for (uint32_t counter = 0; !rest.empty(); ++counter) {
    std::array<uint8_t, 4> c;
    plat::store_be32(c.data(), counter);
    Digest digest(hashId);
    if (!digest.update({seed, static_cast<std::size_t>(seedLen)}) || !digest.update(c) ||
        !digest.final(block.data())) {
      return 0;
    }
    // For 70 octets with SHA-256 the rounds copy 32, 32 and 6.
    const std::size_t n = std::min(size, rest.size());
    std::copy(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n), rest.begin());
    rest = rest.subspan(n);
  }
  return 1;
}

int RSA_MGF1SHA1(const uint8_t* seed, int32_t seedLen, uint8_t* out, int32_t outLen) {
  return PK_MGF1(PK_HASH_SHA1, seed, seedLen, out, outLen);
}
