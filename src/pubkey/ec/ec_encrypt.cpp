// Elliptic-curve encryption: ephemeral key, shared value, SHA-1 mask.
#include "pubkey/ec/ec_encrypt.h"
#include "pubkey/ec/ec_curves_internal.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cipher/digest/sha1.h"
#include "plat/bytes.h"
#include "plat/secure.h"
#include "pubkey/ec/ec_multiply.h"
#include "pubkey/ec/ec_scheme_internal.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/prime/random_int.h"

using ec::detail::CurveSpec;
using ec::detail::PointBytes;
using mp::detail::WorkInt;

namespace {

// Z: an x-coordinate, at most 21 bytes.
constexpr std::size_t kMaxShared = 21;
using Shared = std::array<uint8_t, kMaxShared>;

// data[i] ^= mask[i] for the mask over Z (at most kMaxShared bytes).
void apply_mask(std::span<const uint8_t> z, uint8_t* data, uint32_t length) {
  // The hash input is Z followed by a four-byte counter, at most 21 + 4 = 25 bytes, so a longer z
  // would overrun it. Both buffers are wiped because either one yields the mask.
  std::array<uint8_t, kMaxShared + 4> input{};
  std::array<uint8_t, SHA1_DIGEST_SIZE> block{};
  plat::WipeOnExit wipe_input(input.data(), input.size());
  plat::WipeOnExit wipe_block(block.data(), block.size());
  const std::size_t zLength = z.size();
  std::copy_n(z.begin(), zLength, input.begin());
  uint32_t counter = 1;
  // For 50 bytes the rounds start at 0, 20 and 40 with counters 1, 2 and 3, and the last uses 10
  // bytes of its block. A length of zero runs no round, so data is not touched then.
  for (uint32_t done = 0; done < length; done += SHA1_DIGEST_SIZE, ++counter) {
    // Only the four counter bytes change between rounds; Z stays in place ahead of them.
    plat::store_be32(input.data() + zLength, counter);
    SHA1_Digest(block.data(), input.data(), static_cast<uint32_t>(zLength + 4));
    const uint32_t n = std::min<uint32_t>(SHA1_DIGEST_SIZE, length - done);
    for (uint32_t i = 0; i < n; ++i) data[done + i] ^= block[i];
  }
}

// Z = x(h k P) at the curve's width into z. 0, -1 for O, or the failing
// multiplication's code (as -4).
int shared_x(const CurveSpec& curve, const MP_INT* k, const EC_OCTETS* p, uint8_t* z) {
  PointBytes kp;
  if (ec::detail::multiply(curve, k, p, kp) != 0) return -4;
  PointBytes doubled;
  const PointBytes* result = &kp;
  // The multiplication covers k alone, and one doubling supplies the cofactor 2. EC_DoublePoint
  // reports success as 1, unlike the multiplication above, which reports 0.
  if (curve.cofactor == 2) {
    if (EC_DoublePoint(curve.id, 0, nullptr, &kp.octets, &doubled.octets) != 1) return -4;
    result = &doubled;
  }
  const std::span<const uint8_t> xy = result->coordinates();
  // The point at infinity is encoded with zero coordinates. Both are tested, not x alone, because
  // a binary curve has a finite point with x = 0.
  if (std::all_of(xy.begin(), xy.end(), [](uint8_t b) { return b == 0; })) return -1;
  // z is written only here, so a failed call leaves it as it was.
  std::copy_n(result->x(), curve.coordinate_bytes(), z);
  return 0;
}

// The ephemeral point's length on the curve.
uint32_t point_length(const CurveSpec& curve) { return static_cast<uint32_t>(curve.base.size()); }

// Checks pointers only; the caller answers for the room behind out->Data.
bool output_given(const EC_PARAMS* params, const EC_OCTETS* out) {
  return params != nullptr && out != nullptr && out->Data != nullptr;
}

}  // namespace

int EC_Encrypt(EC_CURVE_ID curve, const EC_PARAMS* params, EC_OCTETS* ciphertext,
               const EC_OCTETS* plaintext, const EC_OCTETS* publicKey) {
  const CurveSpec* c = ec::detail::find_curve(curve);
  if (c == nullptr) return -4;
  const uint32_t rLength = point_length(*c);
  // The length limit keeps the sum with rLength within 32 bits: with a 43-byte point, the longest
  // plaintext is 4294967252 bytes.
  if (!output_given(params, ciphertext) || !ec::detail::message_given(plaintext) ||
      plaintext->Length > UINT32_MAX - rLength) {
    return -2;
  }
  // Runs before any random number is drawn, so a bad recipient key costs no ephemeral key.
  if (EC_ValidatePublicKey(curve, params, publicKey) != 1) return -1;
  WorkInt n, k;
  // The order comes from the curve table. params is only tested for null here, and
  // EC_ValidatePublicKey ignores it.
  ec::detail::load_order(*c, n);
  PointBytes R;
  Shared z{};
  plat::WipeOnExit wipe(z.data(), z.size());
  // A null point selects the base point, so R = k G. The same k must go into shared_x below, or
  // the recipient could not rebuild Z.
  if (MP_RandomRange(k, n) == 0 || ec::detail::multiply(*c, k, nullptr, R) != 0) return -4;
  if (const int rc = shared_x(*c, k, publicKey, z.data()); rc != 0) return rc;
  // The plaintext moves to its final place before R is written. With overlapping buffers, storing
  // R first could overwrite plaintext that has not been moved yet.
  if (plaintext->Length != 0)
    std::memmove(ciphertext->Data + rLength, plaintext->Data, plaintext->Length);
  // The mask is applied in place, over the copy in the ciphertext buffer.
  apply_mask({z.data(), c->coordinate_bytes()}, ciphertext->Data + rLength, plaintext->Length);
  std::copy_n(R.bytes, rLength, ciphertext->Data);
  ciphertext->Length = rLength + plaintext->Length;
  return 1;
}

int EC_Decrypt(EC_CURVE_ID curve, const EC_PARAMS* params, EC_OCTETS* plaintext,
               const EC_OCTETS* ciphertext, const EC_OCTETS* privateKey) {
  const CurveSpec* c = ec::detail::find_curve(curve);
  if (c == nullptr) return -4;
  const uint32_t rLength = point_length(*c);
  if (!output_given(params, plaintext) || !ec::detail::message_given(ciphertext) ||
      ciphertext->Length < rLength) {
    return -2;
  }
  WorkInt d;
  // An unreadable private key and an invalid ephemeral point both give -1.
  if (!ec::detail::read_private_key(*c, privateKey, d)) return -1;
  // R is a view of the ciphertext's first bytes, not a copy. It must be used up before anything is
  // written to plaintext->Data, which may overlap it.
  const EC_OCTETS R{rLength, ciphertext->Data};
  // The sender's point is checked for curve and subgroup before the private scalar multiplies it.
  if (EC_ValidatePublicKey(curve, params, &R) != 1) return -1;
  Shared z{};
  plat::WipeOnExit wipe(z.data(), z.size());
  if (const int rc = shared_x(*c, d, &R, z.data()); rc != 0) return rc;
  // Cannot wrap, since the length was checked above. A 63-byte ciphertext with a 43-byte point
  // leaves 20 bytes; one of 43 bytes leaves none.
  const uint32_t n = ciphertext->Length - rLength;
  if (n != 0) std::memmove(plaintext->Data, ciphertext->Data + rLength, n);
  // XOR undoes itself, so the mask that Encrypt applied restores the plaintext.
  apply_mask({z.data(), c->coordinate_bytes()}, plaintext->Data, n);
  plaintext->Length = n;
  return 1;
}

int EC_DeriveMaskX963(EC_CURVE_ID, const EC_OCTETS* z, EC_OCTETS* mask) {
  if (z == nullptr || z->Data == nullptr || z->Length > kMaxShared || mask == nullptr ||
      (mask->Data == nullptr && mask->Length != 0)) {
    return 0;
  }
  // XOR onto zeros leaves the mask itself in the buffer.
  if (mask->Length != 0) std::memset(mask->Data, 0, mask->Length);
  apply_mask({z->Data, z->Length}, mask->Data, mask->Length);
  return 1;
}

int EC_SharedX(EC_CURVE_ID curve, const EC_PARAMS*, const EC_OCTETS* point, const EC_OCTETS* scalar,
               EC_OCTETS* z) {
  const CurveSpec* c = ec::detail::find_curve(curve);
  if (c == nullptr || z == nullptr || z->Data == nullptr || scalar == nullptr ||
      scalar->Length > 4 * ec::detail::kScalarWords ||
      (scalar->Length != 0 && scalar->Data == nullptr)) {
    return -4;
  }
  // The scalar right-aligned at its full width: reading it as an integer
  // would skip its leading zero octets one by one.
  std::array<uint8_t, 4 * ec::detail::kScalarWords> field{};
  std::array<uint32_t, ec::detail::kScalarWords> words{};
  plat::WipeOnExit wipe_field(field.data(), field.size());
  plat::WipeOnExit wipe_words(words.data(), sizeof(words));
  // A 3-byte scalar lands in the last three of the 24 bytes, with zeros before it, so its value is
  // unchanged. The length check above keeps the start inside the array.
  if (scalar->Length != 0) std::copy_n(scalar->Data, scalar->Length, field.end() - scalar->Length);
  ec::detail::be_to_words(field, words);
  WorkInt k;
  if (mp::detail::store_secret(k, words.data(), ec::detail::kScalarWords) == 0) return -4;
  // z->Length is set only after success, and -1 for a product of O passes through unchanged.
  if (const int rc = shared_x(*c, k, point, z->Data); rc != 0) return rc;
  z->Length = static_cast<uint32_t>(c->coordinate_bytes());
  return 0;
}

int64_t EC_CiphertextLength(const EC_PARAMS* params, uint32_t plaintextLength) {
  // Widened to 64 bits before adding, so a plaintext near the 32-bit limit gives the true sum
  // instead of wrapping.
  return int64_t{params->base.Length} + plaintextLength;
}

int64_t EC_PlaintextLength(const EC_PARAMS* params, const EC_OCTETS* ciphertext) {
  if (params == nullptr || ciphertext == nullptr || ciphertext->Data == nullptr ||
      ciphertext->Length < params->base.Length) {
    return -1;
  }
  // The check above keeps the difference from going negative, so -1 can only mean failure.
  return int64_t{ciphertext->Length} - params->base.Length;
}
