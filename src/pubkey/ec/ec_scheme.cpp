// The private-key form and the multiplications the elliptic-curve schemes
// share.
#include <algorithm>
#include <array>
#include <span>

#include "plat/secure.h"
#include "pubkey/common/constant_time_internal.h"
#include "pubkey/ec/ec2.h"
#include "pubkey/ec/ec_curves_internal.h"
#include "pubkey/ec/ec_encoding.h"
#include "pubkey/ec/ec_multiply.h"
#include "pubkey/ec/ec_multiply_internal.h"
#include "pubkey/ec/ec_scheme_internal.h"
#include "pubkey/ec/ecp_internal.h"
#include "pubkey/mp/limbs_internal.h"
#include "pubkey/mp/mp_internal.h"

namespace ec::detail {

namespace {

// Scalars reach the multiplications as octets: at most six words.
constexpr std::size_t kScalarArea = 4 * kScalarWords;

// k as kScalarArea big-endian octets; false when it needs more.
bool fixed_octets(const MP_INT* k, std::array<uint8_t, kScalarArea>& out) {
  // The limit must be tested before the offset below is formed: with n above 24, kScalarArea - n
  // would wrap round.
  if (MP_BitLength(k) > static_cast<int32_t>(8 * kScalarArea)) return false;
  const int32_t n = (MP_BitLength(k) + 7) / 8;
  std::fill(out.begin(), out.end(), 0);
  // The octets go to the end of the zeroed area: a three-octet k fills positions 21 to 23. The
  // position follows the length of k, which is acceptable for the public scalars that combine
  // passes.
  MP_ToOctets(out.data() + (kScalarArea - static_cast<std::size_t>(n)), k);
  return true;
}

}  // namespace

bool read_private_key(const CurveSpec& curve, const EC_OCTETS* key, MP_INT* d) {
  const std::span<const uint8_t> bytes = bytes_of(key);
  if (bytes.size() < 2) return false;
  const uint32_t length = bytes[1];
  // The last test keeps every read of the loop below inside the key. Bytes beyond 2 + length are
  // accepted and ignored.
  if (length == 0 || length > EC_MAX_SCALAR_OCTETS || bytes.size() < 2 + length) return false;
  // The scalar right-aligned in a field of the largest length, every
  // position visited the same way (the key's length is in its encoding,
  // but no work should follow it), then held against the order by masks.
  std::array<uint8_t, kScalarArea> field{};
  std::array<uint32_t, kScalarWords> v{}, n{}, difference{};
  plat::WipeOnExit wipe_field(field.data(), field.size());
  plat::WipeOnExit wipe_v(v.data(), sizeof(v));
  plat::WipeOnExit wipe_difference(difference.data(), sizeof(difference));
  // For a 20-octet scalar skip is 4: positions 0 to 3 read bytes[2] and mask it to zero, position
  // 4 takes bytes[2] and position 23 takes bytes[21].
  const std::size_t skip = kScalarArea - length;
  for (std::size_t i = 0; i < kScalarArea; ++i) {
    const uint32_t inside =
        ~pk::ct::lt<uint32_t>(static_cast<uint32_t>(i), static_cast<uint32_t>(skip));
    const std::size_t from = 2 + (i >= skip ? i - skip : 0);
    field[i] = static_cast<uint8_t>(bytes[from] & inside);
  }
  be_to_words(field, v);
  be_to_words(curve.order, n);
  // Only the borrow matters: it is 1 exactly when v is below n. The difference itself is
  // discarded, but wiped because it derives from the key.
  const uint32_t below = mp::detail::sub_n(difference.data(), v.data(), n.data(), kScalarWords);
  const uint32_t valid = pk::ct::mask_of_bit(below) & ~pk::ct::is_zero_n(v.data(), kScalarWords);
  // Both range tests are joined before this one branch, so it tells that the scalar was refused
  // but not whether it was zero or too large. d is written only after it.
  if (pk::ct::value_barrier(valid) == 0) return false;
  return mp::detail::store_secret(d, v.data(), kScalarWords) != 0;
}

void write_private_key(const MP_INT* d, EC_OCTETS* out) {
  // The scalar goes in first because its octet count is needed for the length byte. For d = 0x0100
  // the result is 02 02 01 00 with Length 4.
  const int32_t n = MP_ToOctets(out->Data + 2, d);
  out->Data[0] = 0x02;
  out->Data[1] = static_cast<uint8_t>(n);
  out->Length = static_cast<uint32_t>(2 + n);
}

void load_order(const CurveSpec& curve, MP_INT* n) {
  MP_FromOctets(n, curve.order.data(), static_cast<int32_t>(curve.order.size()));
}

int multiply(const CurveSpec& curve, const MP_INT* k, const EC_OCTETS* p, PointBytes& out) {
  std::array<uint32_t, kScalarWords> words{};
  plat::WipeOnExit wipe(words.data(), sizeof(words));
  // The words are a second copy of the secret, hence the wipe on every way out, including this
  // refusal.
  if (!mp::detail::read_secret(words.data(), kScalarWords, k)) return -1;
  return multiply(curve, words.data(), p, out);
}

int multiply(const CurveSpec& curve, const uint32_t* k, const EC_OCTETS* p, PointBytes& out) {
  // The scalar at full width: its octets' count would tell its length.
  std::array<uint8_t, kScalarArea> scalar{};
  plat::WipeOnExit wipe(scalar.data(), scalar.size());
  words_to_be(std::span<const uint32_t>(k, kScalarWords), scalar);
  const EC_OCTETS s{static_cast<uint32_t>(scalar.size()), scalar.data()};
  // EC_OCTETS holds a non-const pointer, so the constant base point needs the cast; it is passed
  // on as a const input and must stay unwritten.
  const EC_OCTETS base{static_cast<uint32_t>(curve.base.size()),
                       const_cast<uint8_t*>(curve.base.data())};
  return EC_ScalarMultiply(curve.id, 0, nullptr, &s, p != nullptr ? p : &base, &out.octets);
}

int combine(const CurveSpec& curve, const MP_INT* a, const MP_INT* b, const EC_OCTETS* q,
            EC_POINT& sum) {
  std::array<uint8_t, kScalarArea> octets{};
  std::array<uint32_t, 6> aw{}, bw{};
  EC_POINT qp{};
  // One buffer serves both scalars, since fixed_octets clears it before writing: no octets of a
  // can remain in b.
  if (!fixed_octets(a, octets)) return -1;
  be_to_words(octets, aw);
  if (!fixed_octets(b, octets)) return -1;
  be_to_words(octets, bw);
  // EC_DecodePoint reports success as 1, not 0. The curve check must follow it and come before
  // combine_public, which expects points of the curve.
  if (EC_DecodePoint(curve.id, q, &qp) != 1 || !valid_point(curve, qp)) return -3;
  return combine_public(curve, base_point(curve), aw.data(), qp, bw.data(), sum) ? 0 : -2;
}

bool x_value(const CurveSpec& curve, const EC_POINT& p, MP_INT* v) {
  // O has no affine x, so it must be turned away before its coordinates are read.
  if (EC2_IsInfinity(&p) != 0) return false;
  std::array<uint8_t, EC_MAX_SCALAR_OCTETS> x;
  // The span covers just the curve's coordinate width, so no unused tail octets enter the number.
  // The value is not reduced modulo n here; a caller that needs that must do it.
  const std::span<uint8_t> bytes(x.data(), curve.coordinate_bytes());
  words_to_be(p.x, bytes);
  return MP_FromOctets(v, bytes.data(), static_cast<int32_t>(bytes.size())) != 0;
}

bool message_given(const EC_OCTETS* message) {
  return message != nullptr && (message->Data != nullptr || message->Length == 0);
}

bool outputs_given(const EC_PARAMS* params, const EC_OCTETS* privateKey,
                   const EC_OCTETS* publicKey) {
  return params != nullptr && privateKey != nullptr && privateKey->Data != nullptr &&
         publicKey != nullptr && publicKey->Data != nullptr;
}

int finish_key_pair(const CurveSpec& curve, const MP_INT* d, const MP_INT* q, EC_OCTETS* privateKey,
                    EC_OCTETS* publicKey) {
  PointBytes point;
  // The point is computed before anything is written, so a failure leaves both outputs untouched.
  // q is separate from d because the public key need not be d G; it is multiplied as a secret all
  // the same.
  if (multiply(curve, q, nullptr, point) != 0) return -1;
  write_private_key(d, privateKey);
  std::copy_n(point.bytes, point.octets.Length, publicKey->Data);
  publicKey->Length = point.octets.Length;
  return 0;
}

int signer_inputs(EC_CURVE_ID curve, const EC_PARAMS* params, const EC_OCTETS* message,
                  const EC_OCTETS* signature, const EC_OCTETS* privateKey, const CurveSpec*& c,
                  MP_INT* d, MP_INT* n) {
  c = find_curve(curve);
  if (c == nullptr) return -4;
  // The curve comes first, so an unknown one gives -4 whatever else is missing. read_private_key
  // stands last in the chain: d is set only once the other arguments have passed.
  if (params == nullptr || !message_given(message) || signature == nullptr ||
      signature->Data == nullptr || !read_private_key(*c, privateKey, d)) {
    return -1;
  }
  load_order(*c, n);
  return 0;
}

int verifier_inputs(EC_CURVE_ID curve, const EC_PARAMS* params, const EC_OCTETS* message,
                    const EC_OCTETS* publicKey, const CurveSpec*& c, PointBytes& q, MP_INT* n) {
  c = find_curve(curve);
  if (c == nullptr) return -4;
  load_order(*c, n);
  // The short circuit means read_public_key never sees null params. n is already loaded here, so
  // it is set even when the result is -1.
  return params != nullptr && message_given(message) && read_public_key(*c, params, publicKey, q)
             ? 0
             : -1;
}

}  // namespace ec::detail
