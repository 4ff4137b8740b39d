// The DER codec against OpenSSL's: INTEGERs of both signs written and read
// the same way, and PKCS#1 RSA keys read and written back byte for byte.
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pubkey/der/der.h"
#include "pubkey/mp/mp_values.h"
#include "support/openssl_keys.h"
#include "support/vector_file.h"

namespace {

using tk_test::Bytes;
using tk_test::MpValue;
using tk_test::to_hex;

using Bn = tk_test::OpensslPtr<BIGNUM, BN_free>;
using Integer = tk_test::OpensslPtr<ASN1_INTEGER, ASN1_INTEGER_free>;

// OpenSSL's DER of the INTEGER with this magnitude (no leading zeros) and sign.
Bytes openssl_integer(const Bytes& magnitude, bool negative) {
  // BN_bin2bn reads the octets most significant first. An empty magnitude gives zero.
  Bn bn(BN_bin2bn(magnitude.data(), static_cast<int>(magnitude.size()), nullptr));
  BN_set_negative(bn.get(), negative ? 1 : 0);
  Integer value(BN_to_ASN1_INTEGER(bn.get(), nullptr));
  // A null der makes i2d_ASN1_INTEGER allocate the buffer and store its address here. That buffer
  // belongs to OpenSSL's allocator, so it goes back through OPENSSL_free once its octets are
  // copied out.
  unsigned char* der = nullptr;
  const int n = i2d_ASN1_INTEGER(value.get(), &der);
  Bytes out(der, der + n);
  OPENSSL_free(der);
  return out;
}

// Gives 0 to 39 octets, the empty result standing for zero. A first octet of 0 is raised to 1,
// because a BIGNUM drops leading zeros and the decoded magnitude could then differ from the one
// sent in.
Bytes magnitude_of(std::mt19937_64& rng) {
  Bytes m(rng() % 40);
  for (auto& b : m) b = static_cast<uint8_t>(rng());
  if (!m.empty()) {
    switch (rng() % 4) {  // first octets where the sign rules turn
      case 0:
        m[0] = 0x80;
        break;
      case 1:
        m[0] = 0xFF;
        break;
      case 2:
        // 80 00 and 80 FF lie on either side of a size step. Negated, 80 00 still fits in two
        // content octets (80 00), while 80 FF needs three (FF 7F 01).
        std::fill(m.begin() + 1, m.end(), rng() % 2 == 0 ? 0x00 : 0xFF);
        m[0] = 0x80;
        break;
      default:
        break;
    }
    if (m[0] == 0) m[0] = 1;
  }
  return m;
}

TEST(DerAgainstOpenSsl, IntegersOfBothSigns) {
  std::mt19937_64 rng(11);
  for (int i = 0; i < 3000; ++i) {
    Bytes magnitude = magnitude_of(rng);
    // Zero has no sign in DER and decodes as DER_TYPE_INTEGER, so an empty magnitude is not paired
    // with the negative type.
    const bool negative = !magnitude.empty() && rng() % 2 == 0;
    const Bytes theirs = openssl_integer(magnitude, negative);

    const DER_STRING s{static_cast<int32_t>(magnitude.size()),
                       negative ? DER_TYPE_NEG_INTEGER : DER_TYPE_INTEGER, magnitude.data(), 0};
    // A call with a null output only returns the size. The second call writes through p and moves
    // it, so the result is read from ours.
    Bytes ours(static_cast<std::size_t>(DER_EncodeInteger(&s, nullptr)));
    uint8_t* p = ours.data();
    DER_EncodeInteger(&s, &p);
    ASSERT_EQ(to_hex(ours), to_hex(theirs)) << (negative ? "-" : "") << to_hex(magnitude);

    const uint8_t* q = theirs.data();
    DER_STRING* back = nullptr;
    ASSERT_EQ(DER_DecodeInteger(&back, &q, static_cast<int32_t>(theirs.size())), 1);
    EXPECT_EQ(to_hex({back->data, static_cast<std::size_t>(back->length)}),
              magnitude.empty() ? "00" : to_hex(magnitude));
    EXPECT_EQ(back->type, negative ? DER_TYPE_NEG_INTEGER : DER_TYPE_INTEGER);
    DER_StringFree(back);
  }
}

TEST(DerAgainstOpenSsl, Pkcs1RsaKeysReadAndWriteBack) {
  for (const int bits : {1024, 2048}) {
    const tk_test::Pkey key(EVP_RSA_gen(static_cast<unsigned>(bits)));
    ASSERT_NE(key, nullptr);
    for (const bool private_part : {false, true}) {
      // For an RSA key the public form holds n and e alone. The private form starts with the
      // version, which shifts the modulus from member 0 to member 1.
      const Bytes der = tk_test::i2d(private_part ? i2d_PrivateKey : i2d_PublicKey, key.get());
      const int count = private_part ? 9 : 2;  // version, n, e, d, p, q, dP, dQ, qInv
      std::vector<MpValue> values(static_cast<std::size_t>(count), MpValue(150));
      std::vector<MP_INT*> members;
      for (auto& v : values) members.push_back(v.get());
      ASSERT_EQ(
          DER_DecodeIntegers(der.data(), static_cast<int32_t>(der.size()), members.data(), count),
          1);
      EXPECT_EQ(MP_BitLength(members[private_part ? 1 : 0]), bits);

      std::vector<const MP_INT*> in(members.begin(), members.end());
      Bytes again(static_cast<std::size_t>(DER_EncodeIntegers(in.data(), count, nullptr)));
      ASSERT_EQ(DER_EncodeIntegers(in.data(), count, again.data()),
                static_cast<int32_t>(again.size()));
      EXPECT_EQ(to_hex(again), to_hex(der)) << bits << (private_part ? " private" : " public");
      if (bits == 1024 && !private_part) {
        // For 1024 bits, n takes 132 octets (02 81 81 00 and 128 of modulus) and e = 65537 takes
        // 5. That makes 137 = 0x89 of content after a three-octet header, 140 in all.
        EXPECT_EQ(der.size(), 140u);
        EXPECT_EQ(to_hex(Bytes(der.begin(), der.begin() + 7)), "30818902818100");
      }
    }
  }
}

}  // namespace
