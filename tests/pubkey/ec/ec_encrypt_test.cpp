// Elliptic-curve encryption: the reference model's ciphertexts reproduced
// and opened, round trips on every curve, the mask, and the keys and
// ephemeral points refused.
#include <gtest/gtest.h>

#include "cipher/digest/sha1.h"
#include "ec_scheme_util.h"
#include "pubkey/ec/ec_curves_internal.h"
#include "pubkey/ec/ec_encrypt.h"
#include "support/range_injection.h"
#include "support/test_paths.h"

namespace {

using ec_test::Bytes;
using ec_test::Curve;
using tk_test::to_hex;

// Point and scalar come by value because octets needs buffers it can take by non-const reference.
// The result has room for 21 bytes, the widest field element, and starts as 0xEE, so bytes left
// unwritten would not pass for zeros.
Bytes shared_x(const Curve& c, Bytes point, Bytes scalar, int* rc) {
  Bytes z(21, 0xEE);
  const EC_OCTETS p = ec_test::octets(point), k = ec_test::octets(scalar);
  EC_OCTETS zo = ec_test::octets(z);
  *rc = EC_SharedX(c.id(), c.params(), &p, &k, &zo);
  // Success is 0 here, unlike the 1 of EC_Encrypt and EC_Decrypt. A failure gives back an empty
  // string, which cannot equal an expected x.
  z.resize(*rc == 0 ? zo.Length : 0);
  return z;
}

// The requested length travels in the output's Length, so the size of out decides how many mask
// bytes are derived.
Bytes mask(Bytes z, std::size_t length) {
  Bytes out(length, 0xEE);
  const EC_OCTETS zo = ec_test::octets(z);
  EC_OCTETS mo = ec_test::octets(out);
  EXPECT_EQ(EC_DeriveMaskX963(EC_SECT163K1, &zo, &mo), 1);
  return out;
}

TEST(EcEncrypt, CiphertextsOfTheModel) {
  const auto cases = tk_test::load_vector_file(tk_test::data_path("pubkey/ec-encrypt.txt"));
  // The exact count keeps a shortened or half-read vector file from passing with fewer cases.
  ASSERT_EQ(cases.size(), 37u);
  for (const auto& v : cases) {
    SCOPED_TRACE(v.where());
    const Curve c(ec_test::curve_id(v.text("Curve")));
    const Bytes ct = v.bytes("Ct"), msg = v.bytes("Msg"), priv = ec_test::private_key(v.bytes("D"));
    {
      // K is supplied as the ephemeral scalar, which makes the ciphertext reproducible. The inner
      // block ends the substitution as soon as the encryption is done.
      tk_test::ScopedRangeValues k({v.bytes("K")});
      EXPECT_EQ(to_hex(ec_test::encrypt(c, msg, v.bytes("Q"))), to_hex(ct));
    }
    int rc = 0;
    EXPECT_EQ(to_hex(ec_test::decrypt(c, ct, priv, &rc)), to_hex(msg));
    EXPECT_EQ(rc, 1);
    // The ephemeral point leads the ciphertext and is as long as the uncompressed base point: 43
    // bytes on the binary curves, 41 on secp160r1.
    const Bytes R(ct.begin(), ct.begin() + c.params()->base.Length);
    // Both sides must reach the same Z, since D times R and K times Q are the same point. The
    // scalars go in bare here, while decrypt takes the form built by private_key.
    EXPECT_EQ(to_hex(shared_x(c, R, v.bytes("D"), &rc)), to_hex(v.bytes("Z")));
    EXPECT_EQ(to_hex(shared_x(c, v.bytes("Q"), v.bytes("K"), &rc)), to_hex(v.bytes("Z")));
  }
}

TEST(EcEncrypt, RoundTripOnEveryCurve) {
  for (const ec_test::NamedCurve& nc : ec_test::kCurves) {
    SCOPED_TRACE(nc.name);
    const Curve c(nc.id);
    const ec_test::KeyPair key = ec_test::ecdsa_generate(c);
    // The lengths straddle the 20-byte SHA-1 block: none, part of one, exactly one, one byte into
    // a second, and 333 = 16 * 20 + 13, which ends in a partial block.
    for (const std::size_t length : {0u, 1u, 20u, 21u, 333u}) {
      Bytes msg(length);
      for (std::size_t i = 0; i < length; ++i) msg[i] = static_cast<uint8_t>(i * 7 + 1);
      const Bytes a = ec_test::encrypt(c, msg, key.publicKey);
      // The ciphertext is the point and the masked message with no tag, so 333 bytes become 376 on
      // a binary curve.
      ASSERT_EQ(a.size(), c.params()->base.Length + length);
      EXPECT_EQ(ec_test::decrypt(c, a, key.privateKey), msg);
      const Bytes R(a.begin(), a.begin() + c.params()->base.Length);
      const EC_OCTETS ro = ec_test::octets(const_cast<Bytes&>(R));
      EXPECT_EQ(EC_ValidatePublicKey(nc.id, c.params(), &ro), 1);
      // The wrong-key check needs a message long enough not to match by chance. An empty message
      // would always match, and a single byte would about once in 256 tries.
      if (length != 21) continue;
      // A fresh ephemeral key each time; another private key opens the
      // ciphertext to something else.
      const Bytes b = ec_test::encrypt(c, msg, key.publicKey);
      EXPECT_NE(a, b);
      EXPECT_EQ(ec_test::decrypt(c, b, key.privateKey), msg);
      EXPECT_NE(ec_test::decrypt(c, a, ec_test::ecdsa_generate(c).privateKey), msg);
    }
  }
}

// The mask: SHA-1(Z || counter) with a 32-bit counter, so that block 257
// differs from block 1.
TEST(EcEncrypt, MaskBlocks) {
  const Bytes z = tk_test::from_hex("0102030405060708090a0b0c0d0e0f101112131415");
  Bytes block(20);
  const Bytes first = ec_test::cat({z, Bytes{0, 0, 0, 1}});
  SHA1_Digest(block.data(), first.data(), static_cast<uint32_t>(first.size()));
  EXPECT_EQ(to_hex(mask(z, 20)), to_hex(block));
  // A length that is no multiple of 20 takes the leading bytes of the last block.
  EXPECT_EQ(to_hex(mask(z, 7)), to_hex(Bytes(block.begin(), block.begin() + 7)));
  // Block 257 has the counter 00 00 01 01. A counter kept in one byte would be back at 1 there and
  // repeat the first block.
  const Bytes m = mask(z, 257 * 20);
  const Bytes b257 = ec_test::cat({z, Bytes{0, 0, 1, 1}});
  SHA1_Digest(block.data(), b257.data(), static_cast<uint32_t>(b257.size()));
  EXPECT_EQ(to_hex(Bytes(m.end() - 20, m.end())), to_hex(block));
  EXPECT_NE(Bytes(m.end() - 20, m.end()), Bytes(m.begin(), m.begin() + 20));
  // Z is limited to 21 bytes, so one byte more is refused with 0.
  Bytes longer = ec_test::cat({z, Bytes{0}}), out(20);
  const EC_OCTETS zo = ec_test::octets(longer);
  EC_OCTETS mo = ec_test::octets(out);
  EXPECT_EQ(EC_DeriveMaskX963(EC_SECT163K1, &zo, &mo), 0);
}

// A recipient key and an ephemeral point are used only when they are
// points of order n: an invalid point in a ciphertext would otherwise make
// the decryption a multiplication of the private key by the sender's
// chosen point.
TEST(EcEncrypt, UnusablePointsAndKeys) {
  for (const ec_test::NamedCurve& nc : ec_test::kCurves) {
    SCOPED_TRACE(nc.name);
    const Curve c(nc.id);
    const ec_test::KeyPair key = ec_test::ecdsa_generate(c);
    const Bytes msg = tk_test::bytes_of("secret");
    const Bytes ct = ec_test::encrypt(c, msg, key.publicKey);
    const std::size_t rLength = c.params()->base.Length;
    int rc = 0;
    for (const ec_test::BadPoint& bad : ec_test::bad_points(nc.id)) {
      EXPECT_TRUE(ec_test::encrypt(c, msg, bad.point, &rc).empty()) << bad.what;
      EXPECT_EQ(rc, -1) << bad.what;
      // A point of another length would shift the boundary between point and masked message, and
      // the case would no longer test the point it names.
      if (bad.point.size() != rLength) continue;
      const Bytes forged = ec_test::cat(
          {bad.point, Bytes(ct.begin() + static_cast<std::ptrdiff_t>(rLength), ct.end())});
      EXPECT_TRUE(ec_test::decrypt(c, forged, key.privateKey, &rc).empty()) << bad.what;
      EXPECT_EQ(rc, -1) << bad.what;
    }
    // Encryption takes the uncompressed form only, even on the curves where EC_DecodePublicKey can
    // expand a compressed key.
    EXPECT_TRUE(ec_test::encrypt(c, msg, ec_test::compressed(nc.id, key.publicKey), &rc).empty());
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(ec_test::decrypt(
                    c, Bytes(ct.begin(), ct.begin() + static_cast<std::ptrdiff_t>(rLength) - 1),
                    key.privateKey, &rc)
                    .empty());
    // A ciphertext too short to hold the point has its own code, -2, while a bad point or key
    // gives -1.
    EXPECT_EQ(rc, -2);
    EXPECT_TRUE(ec_test::decrypt(c, ct, {0x02, 0x00}, &rc).empty());
    EXPECT_EQ(rc, -1);
  }
}

TEST(EcEncrypt, Lengths) {
  const Curve binary(EC_SECT163R2), prime(EC_SECP160R1);
  EXPECT_EQ(EC_CiphertextLength(binary.params(), 10), 53);
  // The sum passes 32 bits, so the length has to be computed and returned in 64.
  EXPECT_EQ(EC_CiphertextLength(prime.params(), 0xFFFFFFFFu), INT64_C(0xFFFFFFFF) + 41);
  Bytes ct(43);
  EC_OCTETS o = ec_test::octets(ct);
  // A ciphertext of just the point is valid and holds an empty message: 43 - 43 = 0. The same 43
  // bytes leave 2 on secp160r1, and 40 bytes fall short of its 41.
  EXPECT_EQ(EC_PlaintextLength(binary.params(), &o), 0);
  EXPECT_EQ(EC_PlaintextLength(prime.params(), &o), 2);
  o.Length = 40;
  EXPECT_EQ(EC_PlaintextLength(prime.params(), &o), -1);
}

// The output may be the input's own buffer, at either end.
TEST(EcEncrypt, InPlace) {
  const Curve c(EC_SECT163K1);
  const ec_test::KeyPair key = ec_test::ecdsa_generate(c);
  const Bytes msg(100, 0x42);
  // The 43 spare bytes are the room the ephemeral point adds to the 100-byte message.
  Bytes buffer = ec_test::cat({msg, Bytes(43, 0)});
  const EC_OCTETS q = ec_test::octets(const_cast<Bytes&>(key.publicKey));
  const EC_OCTETS d = ec_test::octets(const_cast<Bytes&>(key.privateKey));
  // Both outputs go in with Length 0 and come back with the real length, so that field does not
  // tell the callee the capacity. The caller must provide the room.
  EC_OCTETS in{100, buffer.data()}, out{0, buffer.data()};
  // The point lands on the first 43 bytes of the message, so those must be read or moved before it
  // is written.
  ASSERT_EQ(EC_Encrypt(c.id(), c.params(), &out, &in, &q), 1);
  ASSERT_EQ(out.Length, 143u);
  const EC_OCTETS ct{143, buffer.data()};
  EC_OCTETS pt{0, buffer.data()};
  ASSERT_EQ(EC_Decrypt(c.id(), c.params(), &pt, &ct, &d), 1);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + pt.Length), msg);
}

}  // namespace
