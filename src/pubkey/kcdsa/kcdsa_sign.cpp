// KCDSA signing and verification of a message, and the signature value.
#include <algorithm>
#include <array>

#include "plat/secure.h"
#include "pubkey/common/signing_internal.h"
#include "pubkey/dsa/dl_group_internal.h"
#include "pubkey/kcdsa/kcdsa_internal.h"
#include "pubkey/mp/mp_internal.h"

using kcdsa::detail::Form;
using kcdsa::detail::Witness;
using mp::detail::WorkInt;

namespace {

constexpr uint8_t kSequence = 0x30;
constexpr uint8_t kBitString = 0x03;
constexpr uint8_t kInteger = 0x02;
constexpr uint8_t kFirstLongForm = 0x80;

// 30 L 03 hlen+1 00 r 02 n [00] s.
int32_t encode_signature(const uint8_t* r, int32_t rLength, const MP_INT* s, uint8_t* out) {
  std::array<uint8_t, KCDSA_MAX_FIELD_OCTETS> sOctets;
  // KCDSA_Sign redraws a zero s, so there is a first octet for the sign test below.
  const int32_t sLength = MP_ToOctets(sOctets.data(), s);
  // A DER INTEGER is signed: an s whose top bit is set needs a zero octet in front or it would
  // read as negative.
  const int32_t pad = (sOctets[0] & 0x80) != 0 ? 1 : 0;
  // With a 20-octet r and a 20-octet s starting 0x9C, n is 21 and the SEQUENCE length is 20 + 21 +
  // 5 = 46. The 5 counts two tags, two length octets and the unused-bits octet.
  const int32_t n = sLength + pad;
  uint8_t* p = out;
  *p++ = kSequence;
  *p++ = static_cast<uint8_t>(rLength + n + 5);
  *p++ = kBitString;
  *p++ = static_cast<uint8_t>(rLength + 1);
  *p++ = 0x00;
  p = std::copy_n(r, rLength, p);
  *p++ = kInteger;
  *p++ = static_cast<uint8_t>(n);
  if (pad != 0) *p++ = 0x00;
  p = std::copy_n(sOctets.data(), sLength, p);
  // The total is rLength + n + 7 octets, 48 in that example. The caller's buffer must hold it, as
  // no capacity is passed in.
  return static_cast<int32_t>(p - out);
}

// A null message is accepted only with length 0; the digest then covers z alone.
bool message_ok(const uint8_t* message, int32_t messageLen) {
  return messageLen >= 0 && (message != nullptr || messageLen == 0);
}

// h = H(z || M) with z from y in the given form: the length of z, or 0
// when the digest failed.
int32_t hash_message(PK_HASH_ID hashId, Form form, const MP_INT* y, const uint8_t* message,
                     int32_t messageLen, uint8_t* h) {
  std::array<uint8_t, kcdsa::detail::kMaxZOctets> z;
  const int32_t zLength = kcdsa::detail::z_octets(y, form, z.data());
  // The length of z doubles as the success value, and KCDSA_Verify uses it to see whether
  // stripping shortened z.
  return kcdsa::detail::message_hash(hashId, {z.data(), static_cast<std::size_t>(zLength)},
                                     {message, static_cast<std::size_t>(messageLen)}, h)
             ? zLength
             : 0;
}

}  // namespace

// Hashes z and the message once, then draws nonces until s is usable. The outputs are written only
// after every step has succeeded.
int KCDSA_Sign(PK_HASH_ID hashId, const uint8_t* message, int32_t messageLen, uint8_t* signature,
               int32_t* signatureLen, const KCDSA_KEY* key) {
  const int32_t hlen = kcdsa::detail::hash_length(hashId);
  if (hlen == 0 || key == nullptr || signature == nullptr || signatureLen == nullptr ||
      !message_ok(message, messageLen) ||
      !dsa::detail::can_sign(&key->x, &key->p, &key->q, &key->g)) {
    return 0;
  }
  WorkInt y;
  // A zero y means the key holds only its private value, so y is derived from x. The key is const
  // and the result is not kept, so each such call pays for the derivation again.
  const bool yLoaded = MP_BitLength(&key->y) != 0;
  if (!(yLoaded ? MP_Copy(y, &key->y) != 0
                : kcdsa::detail::public_value(y, &key->x, &key->p, &key->q, &key->g))) {
    return 0;
  }
  std::array<uint8_t, KCDSA_MAX_FIELD_OCTETS> h, r;
  // h does not depend on the nonce, so it stays valid for every redraw below.
  if (hash_message(hashId, Form::kStandard, y, message, messageLen, h.data()) == 0) return 0;

  const Witness witness{hashId, hlen, Form::kStandard};
  WorkInt s;
  dsa::detail::Signer signer(&key->x, &key->q);
  if (!signer.ok()) return 0;
  // s = 0 would mean k = e mod q, and W would then be g^e with no part played by the key. Such a
  // draw is thrown away, and r is replaced along with s.
  if (!pk::detail::draw_until(
          [&] { return kcdsa::detail::sign_once(witness, h.data(), key, signer, r.data(), s); },
          [&] { return MP_BitLength(s) != 0; })) {
    return 0;
  }
  *signatureLen = encode_signature(r.data(), hlen, s, signature);
  return 1;
}

// Recovers W from the signature and compares its hash with r, first in the standard form and then
// in the stripped one. A match in either form is enough.
int KCDSA_Verify(PK_HASH_ID hashId, const uint8_t* message, int32_t messageLen,
                 const uint8_t* signature, int32_t signatureLen, const KCDSA_KEY* key) {
  const int32_t hlen = kcdsa::detail::hash_length(hashId);
  if (hlen == 0 || key == nullptr || !message_ok(message, messageLen) ||
      !dsa::detail::can_verify(&key->y, &key->p, &key->q, &key->g)) {
    return 0;
  }
  std::array<uint8_t, KCDSA_MAX_FIELD_OCTETS> r, sOctets, h;
  int32_t rLength = 0, sLength = 0;
  // The later steps read exactly hlen octets of r, so a 20-octet r offered with SHA-256 must stop
  // here. The decoder also does the null check on signature.
  if (KCDSA_DecodeSignature(r.data(), &rLength, sOctets.data(), &sLength, signature,
                            signatureLen) != 1 ||
      rLength != hlen) {
    return 0;
  }
  WorkInt s, W;
  if (MP_FromOctets(s, sOctets.data(), sLength) == 0 || !pk::detail::in_scalar_range(s, &key->q))
    return 0;
  const Witness standard{hashId, hlen, Form::kStandard};
  if (hash_message(hashId, Form::kStandard, &key->y, message, messageLen, h.data()) == 0 ||
      !kcdsa::detail::recover_witness(standard, h.data(), r.data(), s, key, W)) {
    return 0;
  }
  if (kcdsa::detail::witness_matches(standard, W, &key->p, r.data())) return 1;
  // Peers that drop the leading zero octets of z and W sign too. Their h
  // differs only when z has such octets; W' is recovered again then.
  const Witness stripped{hashId, hlen, Form::kStripped};
  const int32_t zLength =
      hash_message(hashId, Form::kStripped, &key->y, message, messageLen, h.data());
  // A z of full length is the same in both forms, so h is unchanged and the W recovered above is
  // still right. Only a shorter z costs a second exponentiation.
  if (zLength == 0 || (zLength < kcdsa::detail::kMaxZOctets &&
                       !kcdsa::detail::recover_witness(stripped, h.data(), r.data(), s, key, W))) {
    return 0;
  }
  // This can succeed even with an unchanged h, because W itself may have leading zero octets that
  // the two forms hash differently.
  return kcdsa::detail::witness_matches(stripped, W, &key->p, r.data()) ? 1 : 0;
}

// Splits the encoding into r and the magnitude of s. Both output buffers must hold
// KCDSA_MAX_FIELD_OCTETS, and nothing is written to them unless every check passes.
int KCDSA_DecodeSignature(uint8_t* r, int32_t* rLength, uint8_t* s, int32_t* sLength,
                          const uint8_t* signature, int32_t signatureLength) {
  if (r == nullptr || rLength == nullptr || s == nullptr || sLength == nullptr ||
      signature == nullptr || signatureLength < 4) {
    return 0;
  }
  const uint8_t* const end = signature + signatureLength;
  // The length octet must count exactly what follows it, which rules out trailing data.
  if (signature[0] != kSequence || signature[1] != signatureLength - 2 ||
      signature[2] != kBitString)
    return 0;
  // The BIT STRING: no unused bits, then r.
  const uint8_t* p = signature + 3;
  const int32_t bitsLength = *p++;
  // The bounds are tested before *p is read. The minimum of 2 covers the unused-bits octet and at
  // least one octet of r.
  if (bitsLength >= kFirstLongForm || bitsLength > end - p || bitsLength < 2 || *p != 0x00)
    return 0;
  const uint8_t* rStart = p + 1;
  const int32_t rCount = bitsLength - 1;
  p += bitsLength;
  // The INTEGER, which must end the input: non-negative and minimal, so
  // that a signature has one encoding.
  if (end - p < 3 || p[0] != kInteger) return 0;
  const int32_t intLength = p[1];
  p += 2;
  // At least three octets were left before the header was skipped, so p[0] exists and a matching
  // intLength is at least 1.
  if (intLength >= kFirstLongForm || intLength != end - p || (p[0] & 0x80) != 0) return 0;
  // A leading zero is allowed only where the sign needs it: 00 9C passes, 00 7C is refused, and a
  // lone 00 passes as the value zero.
  if (intLength > 1 && p[0] == 0x00 && (p[1] & 0x80) == 0) return 0;
  const uint8_t* sStart = p;
  int32_t sCount = intLength;
  // Drops the sign octet, so a 21-octet INTEGER yields a 20-octet s.
  if (sCount > 1 && *sStart == 0x00) {
    ++sStart;
    --sCount;
  }
  if (rCount > KCDSA_MAX_FIELD_OCTETS || sCount > KCDSA_MAX_FIELD_OCTETS) return 0;
  std::copy_n(rStart, rCount, r);
  std::copy_n(sStart, sCount, s);
  *rLength = rCount;
  *sLength = sCount;
  return 1;
}
