/*
 * Wraps the C calls for signing, verifying, encrypting and key generation so that tests can pass
 * and receive byte vectors, and builds the key, signature and point encodings they feed in. Calls
 * with output run through produce or generate, which lend a buffer and cut it to the length the
 * call reports. The success code differs by family, 0 for signatures and key generation and 1 for
 * encryption, and each wrapper passes on its own. The point builders start from the curve's base
 * point and spoil or re-encode it.
 */
#include "ec_scheme_util.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pubkey/ec/ec2.h"
#include "pubkey/ec/ec_curves_internal.h"
#include "pubkey/ec/ec_encrypt.h"
#include "pubkey/ec/ecdsa.h"
#include "pubkey/ec/eckcdsa.h"
#include "pubkey/ec/gf2m163.h"

namespace ec_test {

namespace {

// A value of zero loses all its bytes and comes back empty, which the callers have to allow for.
Bytes minimal(Bytes v) {
  while (!v.empty() && v[0] == 0) v.erase(v.begin());
  return v;
}

// DER integers are signed and never empty, so a zero byte goes in front when the top bit is set or
// nothing is left. 00 80 is stripped to 80 and becomes 02 02 00 80; zero becomes 02 01 00.
Bytes der_integer(Bytes v) {
  v = minimal(std::move(v));
  if (v.empty() || (v[0] & 0x80) != 0) v.insert(v.begin(), 0x00);
  return cat({Bytes{0x02, static_cast<uint8_t>(v.size())}, v});
}

// Runs a C call that writes an EC_OCTETS of at most `room` bytes.
template <class Call>
Bytes produce(std::size_t room, int success, int* rc, Call call) {
  Bytes out(room, 0xEE);
  EC_OCTETS o = octets(out);
  const int result = call(&o);
  if (rc != nullptr) *rc = result;
  out.resize(result == success ? o.Length : 0);
  return out;
}

template <class Generate>
KeyPair generate(const Curve& c, Generate fn) {
  // Both buffers are larger than needed: an uncompressed point takes at most 43 bytes. The lengths
  // stored by the call then trim them.
  Bytes priv(30), pub(50);
  EC_OCTETS po = octets(priv), qo = octets(pub);
  EXPECT_EQ(fn(c.id(), c.params(), &po, &qo), 0) << c.name();
  priv.resize(po.Length);
  pub.resize(qo.Length);
  return {priv, pub};
}

}  // namespace

Curve::Curve(EC_CURVE_ID id) : id_(id) { EXPECT_EQ(EC_GetCurveParams(id, &params_), 0); }

// Unlike a DER integer this gets no sign byte: scalar 80 gives 02 01 80, and zero gives 02 00.
Bytes private_key(Bytes scalar) {
  scalar = minimal(std::move(scalar));
  return cat({Bytes{0x02, static_cast<uint8_t>(scalar.size())}, scalar});
}

Bytes der_pair(Bytes r, Bytes s) {
  const Bytes body = cat({der_integer(std::move(r)), der_integer(std::move(s))});
  // A single length byte is valid DER up to 127; two 21-byte values make at most 48 bytes of body.
  return cat({Bytes{0x30, static_cast<uint8_t>(body.size())}, body});
}

KeyPair ecdsa_generate(const Curve& c) { return generate(c, ECDSA_GenerateKeyPair); }
KeyPair eckcdsa_generate(const Curve& c) { return generate(c, ECKCDSA_GenerateKeyPair); }

Bytes ecdsa_sign(const Curve& c, Bytes message, Bytes privateKey, int* rc) {
  const EC_OCTETS m = octets(message), k = octets(privateKey);
  return produce(ECDSA_MAX_SIGNATURE_OCTETS, 0, rc,
                 [&](EC_OCTETS* out) { return ECDSA_Sign(c.id(), c.params(), &m, out, &k); });
}

int ecdsa_verify(const Curve& c, Bytes message, Bytes signature, Bytes publicKey) {
  const EC_OCTETS m = octets(message), s = octets(signature), q = octets(publicKey);
  return ECDSA_Verify(c.id(), c.params(), &m, &s, &q);
}

Bytes eckcdsa_sign(const Curve& c, Bytes message, Bytes privateKey, Bytes publicKey, int* rc) {
  const EC_OCTETS m = octets(message), k = octets(privateKey), q = octets(publicKey);
  return produce(ECKCDSA_SIGNATURE_OCTETS, 0, rc,
                 [&](EC_OCTETS* out) { return ECKCDSA_Sign(c.id(), c.params(), &m, out, &k, &q); });
}

int eckcdsa_verify(const Curve& c, Bytes message, Bytes signature, Bytes publicKey) {
  const EC_OCTETS m = octets(message), s = octets(signature), q = octets(publicKey);
  return ECKCDSA_Verify(c.id(), c.params(), &m, &s, &q);
}

Bytes encrypt(const Curve& c, Bytes plaintext, Bytes publicKey, int* rc) {
  const EC_OCTETS m = octets(plaintext), q = octets(publicKey);
  return produce(static_cast<std::size_t>(EC_CiphertextLength(c.params(), m.Length)), 1, rc,
                 [&](EC_OCTETS* out) { return EC_Encrypt(c.id(), c.params(), out, &m, &q); });
}

Bytes decrypt(const Curve& c, Bytes ciphertext, Bytes privateKey, int* rc) {
  const EC_OCTETS ct = octets(ciphertext), k = octets(privateKey);
  return produce(ciphertext.size(), 1, rc,
                 [&](EC_OCTETS* out) { return EC_Decrypt(c.id(), c.params(), out, &ct, &k); });
}

Bytes compressed(EC_CURVE_ID curve, const Bytes& point) {
  const std::size_t w = (point.size() - 1) / 2;
  Bytes out(point.begin(), point.begin() + 1 + static_cast<std::ptrdiff_t>(w));
  // On the prime curve the parity of y tells the two roots apart, because y and p - y differ in
  // it.
  int ybit = point.back() & 1;
  if (curve != EC_SECP160R1) {
    // The bit of y / x on the binary curves.
    const int selector = curve == EC_SECT163K1 || curve == EC_SECT163R2 ? 1 : 2;
    const EC_POINT p = decode(curve, point);
    GF2M_ELEMENT x{}, y{}, q{};
    std::copy(std::begin(p.x), std::end(p.x), x.w);
    std::copy(std::begin(p.y), std::end(p.y), y.w);
    // Inverts x in place, so q below becomes y / x. This needs a point with x other than 0, which
    // has no inverse.
    EXPECT_EQ(GF2M_Inverse(selector, &x, &x), 1);
    GF2M_Multiply(selector, &y, &x, &q);
    ybit = static_cast<int>(q.w[0] & 1);
  }
  out[0] = static_cast<uint8_t>(0x02 | ybit);
  return out;
}

std::vector<BadPoint> bad_points(EC_CURVE_ID curve) {
  const Bytes g = base_point(curve);
  const std::size_t w = (g.size() - 1) / 2;
  Bytes off = g;
  off.back() ^= 1;
  Bytes outside_field = g;
  // All ones exceeds either field: 168 bits against 163, and 2^160 - 1 against a prime just below
  // 2^160.
  std::fill(outside_field.begin() + 1, outside_field.begin() + 1 + static_cast<std::ptrdiff_t>(w),
            0xFF);
  std::vector<BadPoint> bad = {
      {"the point at infinity", cat({Bytes{0x04}, Bytes(2 * w, 0)}), -1},
      {"one byte short", Bytes(g.begin(), g.end() - 1), -2},
      {"one byte long", cat({g, Bytes{0}}), -2},
      {"compressed", compressed(curve, g), -2},
      {"x outside the field", outside_field, -2},
      {"off the curve", off, -3},
  };
  // Coordinates of 21 bytes mean a binary curve; the prime curve has cofactor 1, hence no points
  // outside the subgroup.
  if (w == 21) {
    // A point of order 2n: on the curve, but not twice any point.
    const EC_COEFFS k = coefficients(curve);
    const int selector = curve == EC_SECT163K1 || curve == EC_SECT163R2 ? 1 : 2;
    for (uint32_t x0 = 2;; ++x0) {
      EC_POINT p{{x0}, {}};
      if (EC2_Decompress(selector, 0, p.x, p.y, &k) != 1) continue;
      const Bytes point = encode(curve, p);
      // Relies on multiply not reducing the scalar modulo n: otherwise n would act as 0, every
      // product would be O and no candidate would ever be accepted.
      const Bytes np = multiply(curve, order(curve), point);
      if (np == cat({Bytes{0x04}, Bytes(2 * w, 0)})) continue;
      bad.push_back({"of order 2n", point, -4});
      break;
    }
  }
  return bad;
}

}  // namespace ec_test
