// The key record: PKCS#1 DER forms, capacities, generation and the CRT.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_values.h"
#include "pubkey/prime/prime.h"
#include "pubkey/rsa/rsa_ops_internal.h"
#include "support/seed_injection.h"
#include "test_keys.h"

namespace {

using tk_test::Bytes;
using tk_test::from_hex;
using tk_test::member_octets;
using tk_test::MpValue;
using tk_test::TestKey;
using tk_test::to_hex;

// DER pieces written by hand, so that malformed keys can be made.
std::string der_length(std::size_t n) {
  // Lengths below 128 take one octet, then come the 81 and 82 forms: 5 gives "05", 129 gives
  // "8181" and 602 gives "82025a". The last form keeps 16 bits, so content must stay below 65536
  // octets.
  if (n < 0x80) return to_hex(Bytes{static_cast<uint8_t>(n)});
  if (n < 0x100) return "81" + to_hex(Bytes{static_cast<uint8_t>(n)});
  return "82" + to_hex(Bytes{static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
}
std::string der_integer(const std::string& content) {
  // The content is hex, two characters to an octet, hence the halved length. No sign octet is
  // added: the caller writes 00 before a value whose top bit is set, unless a negative INTEGER is
  // wanted.
  return "02" + der_length(content.size() / 2) + content;
}
std::string der_sequence(const std::string& content) {
  return "30" + der_length(content.size() / 2) + content;
}

const TestKey& vector_key(const std::string& number) {
  // Loaded on the first call and kept until the program ends, so tests may hold the returned
  // reference.
  static const tk_test::KeyedVectors v = tk_test::load_keyed_vectors("pubkey/rsa-oaep.txt");
  return *v.keys.at(number);
}

Bytes encode_public(const RSA_KEY* key) {
  Bytes out(static_cast<std::size_t>(RSA_PublicKeySize(key)));
  // Ties the size function to the encoder: the buffer has exactly the announced size and the
  // encoder must report the same count. EXPECT is used because ASSERT cannot return from a
  // function that yields a value.
  EXPECT_EQ(RSA_EncodePublicKey(key, out.data()), static_cast<int32_t>(out.size()));
  return out;
}

Bytes encode_private(const RSA_KEY* key) {
  Bytes out(static_cast<std::size_t>(RSA_PrivateKeySize(key)));
  EXPECT_EQ(RSA_EncodePrivateKey(key, out.data()), static_cast<int32_t>(out.size()));
  return out;
}

// Whole octets, so 65537 reads "010001". The decoding cases below expect an empty string for a
// member that is zero.
std::string hex_of(const MP_INT* m) { return to_hex(member_octets(m)); }

TEST(RsaKey, PublicKeyOf1024BitsIs140Octets) {
  const Bytes der = encode_public(vector_key("1"));
  // 3 octets of SEQUENCE header, 3 of INTEGER header, 129 for the modulus with its sign octet, and
  // 5 for the exponent make 140. The exponent therefore starts at 3 + 3 + 129 = 135.
  ASSERT_EQ(der.size(), 140u);
  EXPECT_EQ(to_hex({der.data(), 7}), "30818902818100");
  EXPECT_EQ(to_hex({der.data() + 135, 5}), "0203010001");
}

TEST(RsaKey, KeysDecodeToWhatTheyWereEncodedFrom) {
  for (const char* number : {"1", "2", "10"}) {
    const TestKey& key = vector_key(number);
    const Bytes priv = encode_private(key);
    TestKey back;
    ASSERT_NE(RSA_DecodePrivateKey(back.get(), priv.data(), static_cast<int32_t>(priv.size())), 0);
    // Encoding the decoded key again compares all the encoded members at once, without naming
    // them.
    EXPECT_EQ(to_hex(encode_private(back)), to_hex(priv));
    EXPECT_EQ(hex_of(&back.get()->qInv), hex_of(&key.get()->qInv));

    const Bytes pub = encode_public(key);
    TestKey pubBack;
    ASSERT_NE(RSA_DecodePublicKey(pubBack.get(), pub.data(), static_cast<int32_t>(pub.size())), 0);
    EXPECT_EQ(hex_of(&pubBack.get()->n), hex_of(&key.get()->n));
    EXPECT_EQ(hex_of(&pubBack.get()->e), "010001");
  }
}

TEST(RsaKey, ZeroMembersAndNullKeys) {
  TestKey empty;
  // A zero member is still written as one zero octet, 020100. The version and eight members make
  // nine such INTEGERs, 27 octets, hence the length 1b.
  EXPECT_EQ(to_hex(encode_private(empty)),
            "301b020100020100020100020100020100020100020100020100020100");
  EXPECT_EQ(RSA_PublicKeySize(nullptr), 0);
  EXPECT_EQ(RSA_EncodePublicKey(nullptr, nullptr), -1);
  EXPECT_EQ(RSA_DecodePublicKey(empty.get(), nullptr, 0), 0);
}

// Each public key: its DER, whether it decodes, and e afterwards.
struct PublicCase {
  const char* what;
  std::string der;
  bool decodes;
  // Checked after failed decodes as well, so it also fixes what a refused key leaves behind.
  const char* e;
};

TEST(RsaKey, PublicKeyDecoding) {
  // c5, 62 octets of aa and b1 make a 64-octet modulus. Its top bit is set, so 00 goes in front to
  // keep it positive.
  const std::string n = der_integer("00c5" + std::string(124, 'a') + "b1");
  const std::string e = der_integer("010001");
  // As three octets of two's complement, feffff is 0xfeffff - 0x1000000 = -0x010001, which is why
  // 010001 is expected. The surplus element comes after n and e, so e is already stored when that
  // decode fails. The cut input keeps 10 octets of a SEQUENCE that announces 72.
  const PublicCase cases[] = {
      {"plain", der_sequence(n + e), true, "010001"},
      {"exponent 2^31 + 1 with its sign octet", der_sequence(n + der_integer("0080000001")), true,
       "80000001"},
      {"exponent with surplus zero octets", der_sequence(n + der_integer("0000010001")), true,
       "010001"},
      {"exponent of five significant octets", der_sequence(n + der_integer("0100000001")), false,
       ""},
      {"negative exponent read as its magnitude", der_sequence(n + der_integer("feffff")), true,
       "010001"},
      {"extra element", der_sequence(n + e + e), false, "010001"},
      {"exponent missing", der_sequence(n), false, ""},
      {"SEQUENCE longer than the input", der_sequence(n + e).substr(0, 20), false, ""},
      {"not a SEQUENCE", "31" + der_sequence(n + e).substr(2), false, ""},
      {"empty", "", false, ""},
  };
  for (const PublicCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestKey key;
    const Bytes der = from_hex(c.der);
    EXPECT_EQ(RSA_DecodePublicKey(key.get(), der.data(), static_cast<int32_t>(der.size())) != 0,
              c.decodes);
    EXPECT_EQ(hex_of(&key.get()->e), c.e);
  }
}

TEST(RsaKey, ModulusCapacityIs4800Bits) {
  const std::string e = der_integer("03");
  // 600 octets of ff are exactly 4800 bits and must be accepted; one octet more must be refused.
  // The leading 00 is the sign octet and does not count towards the capacity.
  for (const std::size_t octets : {600u, 601u}) {
    SCOPED_TRACE(octets);
    const Bytes der = from_hex(der_sequence(der_integer("00" + std::string(2 * octets, 'f')) + e));
    TestKey key;
    EXPECT_EQ(RSA_DecodePublicKey(key.get(), der.data(), static_cast<int32_t>(der.size())) != 0,
              octets == 600);
  }
}

TEST(RsaKey, PrivateKeyDecodingFailures) {
  const Bytes good = encode_private(vector_key("1"));
  const std::string hex = to_hex(good);
  const std::string content = hex.substr(8);  // after 30 82 xx xx

  // The SEQUENCE header is rebuilt around the longer content, so the lengths agree and the surplus
  // INTEGER is what has to be noticed.
  const Bytes extra = from_hex(der_sequence(content + der_integer("01")));
  TestKey withExtra;
  EXPECT_EQ(RSA_DecodePrivateKey(withExtra.get(), extra.data(), static_cast<int32_t>(extra.size())),
            0);

  // Cut after d: what was read stays, the rest is zero.
  TestKey cut;
  const RSA_KEY* k = vector_key("1").get();
  // Version, n, e and d in the order of the private key form, under a header that matches this
  // shorter content: the SEQUENCE is whole, but p is missing.
  const std::string head = der_integer("00") + der_integer("00" + hex_of(&k->n)) +
                           der_integer("010001") + der_integer(hex_of(&k->d));
  const Bytes truncated = from_hex(der_sequence(head));
  EXPECT_EQ(
      RSA_DecodePrivateKey(cut.get(), truncated.data(), static_cast<int32_t>(truncated.size())), 0);
  EXPECT_EQ(hex_of(&cut.get()->n), hex_of(&k->n));
  EXPECT_EQ(hex_of(&cut.get()->d), hex_of(&k->d));
  EXPECT_EQ(MP_BitLength(&cut.get()->p), 0);

  // A prime beyond 2400 bits does not fit its member.
  TestKey wide;
  // 01 followed by 300 zero octets is 2^2400, a number of 2401 bits, one more than a prime member
  // holds. The members before it are tiny, so decoding gets as far as p.
  const Bytes widePrime =
      from_hex(der_sequence(der_integer("00") + der_integer("01") + der_integer("03") +
                            der_integer("01") + der_integer("01" + std::string(600, '0'))));
  EXPECT_EQ(
      RSA_DecodePrivateKey(wide.get(), widePrime.data(), static_cast<int32_t>(widePrime.size())),
      0);
}

// e d = 1 mod lcm(p - 1, q - 1), d below it, and the CRT values agree.
void expect_consistent(const RSA_KEY* k) {
  // With p = 11, q = 7 and e = 7 the lcm of 10 and 6 is 30 and d is 13, since 91 = 3 * 30 + 1. The
  // product 60 would give d = 43, which the first check rejects. Then dP = 3, dQ = 1 and qInv = 8,
  // since 7 * 8 = 56 = 5 * 11 + 1.
  MpValue pm1, qm1, lambda, ed, product;
  MP_SubWord(pm1, &k->p, 1);
  MP_SubWord(qm1, &k->q, 1);
  MP_Lcm(lambda, pm1, qm1);
  EXPECT_LT(MP_CompareMagnitude(&k->d, lambda), 0);
  MP_Mul(ed, &k->e, &k->d);
  MP_Mod(ed, ed, lambda);
  EXPECT_EQ(ed.hex(), "1");
  MpValue dP, dQ;
  MP_Mod(dP, &k->d, pm1);
  MP_Mod(dQ, &k->d, qm1);
  // hex_of writes whole octets ("01") where MpValue::hex() writes "1", so the member passes
  // through an MpValue to compare both in one form.
  EXPECT_EQ(dP.hex(), MpValue(hex_of(&k->dP)).hex());
  EXPECT_EQ(dQ.hex(), MpValue(hex_of(&k->dQ)).hex());
  MP_Mul(product, &k->q, &k->qInv);
  MP_Mod(product, product, &k->p);
  EXPECT_EQ(product.hex(), "1");
  MP_Mul(product, &k->p, &k->q);
  EXPECT_EQ(MP_CompareMagnitude(product, &k->n), 0);
}

TEST(RsaKey, GeneratedKeyHasItsSizesAndConsistentValues) {
  // The odd size shows how the bits are split: 521 gives p 261 bits and q 260, while 512 gives 256
  // to both.
  for (const int32_t bits : {512, 521}) {
    SCOPED_TRACE(bits);
    TestKey key;
    ASSERT_EQ(RSA_GenerateKey(key.get(), bits, 65537), 1);
    const RSA_KEY* k = key.get();
    EXPECT_EQ(MP_BitLength(&k->n), bits);
    EXPECT_EQ(MP_BitLength(&k->p), bits - bits / 2);
    EXPECT_EQ(MP_BitLength(&k->q), bits / 2);
    EXPECT_GT(MP_CompareMagnitude(&k->p, &k->q), 0);
    expect_consistent(k);
  }
}

// The CRT values of primes whose p - 1 and q - 1 share a large factor c
// (p = q = 1 mod 2c), which the lcm must divide out, for several e; and
// of primes of different word counts, either one the larger.
TEST(RsaKey, CrtValuesOfPrimesWithACommonFactor) {
  // Stands before the first prime is drawn and lasts to the end of the test, so it covers all the
  // generation below.
  const tk_test::ScopedSeedSource seed(0xC0FFEE);
  MpValue c, twoC, one("1");
  ASSERT_EQ(MP_GeneratePrime(c, 80), 1);
  // A prime that is 1 modulo 2c is odd and has c as a divisor of p - 1. Using this modulus for
  // both p and q plants the common factor.
  MP_ShiftLeft1(twoC, c);
  struct Case {
    uint32_t e;
    int32_t pBits, qBits;
  };
  for (const Case& t : {Case{3, 300, 200}, Case{17, 200, 300}, Case{65537, 288, 280}}) {
    SCOPED_TRACE(t.e);
    TestKey key;
    RSA_KEY* k = key.get();
    MpValue pm1, qm1, e, gp, gq, g;
    MP_SetWord(e, t.e);
    // A gcd of bit length 1 is 1. Without this condition e could lack an inverse and the
    // computation below would rightly fail. With e = 3 about half of all primes have p - 1
    // divisible by 3, so redrawing is common.
    do {
      ASSERT_EQ(MP_GeneratePrimeCongruent(&k->p, t.pBits, twoC, one), 1);
      ASSERT_EQ(MP_GeneratePrimeCongruent(&k->q, t.qBits, twoC, one), 1);
      MP_SubWord(pm1, &k->p, 1);
      MP_SubWord(qm1, &k->q, 1);
      MP_Gcd(gp, pm1, e);
      MP_Gcd(gq, qm1, e);
    } while (MP_BitLength(gp) != 1 || MP_BitLength(gq) != 1);  // e must be prime to both
    MP_SetWord(&k->e, t.e);
    // Set by hand because expect_consistent compares n with p q.
    MP_Mul(&k->n, &k->p, &k->q);
    ASSERT_EQ(RSA_ComputeCrtValues(k), 1);
    expect_consistent(k);
    MP_Gcd(g, pm1, qm1);
    // Both p - 1 and q - 1 are multiples of 2c, and c has 80 bits, so their gcd has at least 81.
    // This confirms that the keys really had the large common factor.
    EXPECT_GT(MP_BitLength(g), 80);
  }
}

TEST(RsaKey, GenerationRefusesWhatCouldNeverEnd) {
  struct Case {
    int32_t bits;
    uint32_t e;
  };
  // p - 1 is even for an odd prime, so an even e such as 65536 or 2 never has an inverse and a
  // search for fitting primes would not end. 4801 bits is one more than the modulus capacity.
  for (const Case c :
       {Case{512, 65536}, Case{512, 2}, Case{512, 1}, Case{127, 65537}, Case{4801, 3}}) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, e " + std::to_string(c.e));
    TestKey key;
    EXPECT_EQ(RSA_GenerateKey(key.get(), c.bits, c.e), 0);
    // A refusal must leave the record's modulus at zero, not half filled.
    EXPECT_EQ(MP_BitLength(&key.get()->n), 0);
  }
  EXPECT_EQ(RSA_GenerateKey(nullptr, 512, 3), 0);
}

TEST(RsaKey, ExponentWithoutInverseHasNoCrtValues) {
  // p - 1 = 12 is a multiple of e = 3.
  TestKey key;
  RSA_KEY* k = key.get();
  MP_SetWord(&k->p, 13);
  // q - 1 = 10 has no factor in common with 3, so p alone is the reason for the failure.
  MP_SetWord(&k->q, 11);
  MP_SetWord(&k->e, 3);
  EXPECT_EQ(RSA_ComputeCrtValues(k), 0);
  EXPECT_EQ(MP_BitLength(&k->d), 0);
}

TEST(RsaKey, CrtExponentiationAgreesWithThePlainOne) {
  // The same key with the primes the other way round: p below q.
  TestKey swapped;
  RSA_KEY* s = swapped.get();
  const RSA_KEY* g = tk_test::generated_key(512).get();
  MP_Copy(&s->n, &g->n);
  MP_Copy(&s->e, &g->e);
  MP_Copy(&s->p, &g->q);
  MP_Copy(&s->q, &g->p);
  // n and e stay the same, but dP, dQ and qInv belong to a particular order of the primes and must
  // be computed anew after the swap.
  ASSERT_EQ(RSA_ComputeCrtValues(s), 1);
  // A const reference, so that its address has the same pointer type as the other two entries; the
  // braced list in the loop needs one common type.
  const TestKey& swappedKey = swapped;
  for (const TestKey* key : {&vector_key("2"), &tk_test::generated_key(512), &swappedKey}) {
    const RSA_KEY* k = key->get();
    const Bytes n = member_octets(&k->n);
    Bytes nm1 = n;
    nm1.back() = static_cast<uint8_t>(nm1.back() - 1);  // n is odd
    // The edge values: zero as an empty string, 1, n - 1, which is -1 modulo both primes, and p
    // and q themselves, each of which is zero modulo one prime and not the other.
    for (const Bytes& c : {Bytes{}, Bytes{1}, Bytes{2}, nm1, member_octets(&k->p),
                           member_octets(&k->q), from_hex("123456789abcdef0fedcba9876543210")}) {
      SCOPED_TRACE(to_hex(c));
      MpValue in, r;
      MP_FromOctets(in, c.data(), static_cast<int32_t>(c.size()));
      ASSERT_EQ(RSA_CrtExp(r, in, k), 1);
      Bytes crt = member_octets(r);
      // member_octets drops leading zeros, while the plain result is as wide as the modulus, so
      // zeros go in front. A zero result becomes n.size() zero octets.
      crt.insert(crt.begin(), n.size() - crt.size(), 0);
      EXPECT_EQ(to_hex(crt), to_hex(tk_test::raw_private(k, c)));
    }
  }
}

}  // namespace

namespace {

// c^e mod n through the key's own public operation, which keeps the
// constants of its modulus in the record.
Bytes public_op(const RSA_KEY* key, const Bytes& c) {
  // The result has the full width of the modulus. The input must be below the modulus, as the
  // range argument says.
  Bytes out(static_cast<std::size_t>(rsa::detail::modulus_octets(key)));
  EXPECT_TRUE(rsa::detail::public_exp(out.data(), c.data(), static_cast<int32_t>(c.size()), key,
                                      rsa::detail::Range::kBelowModulus));
  return out;
}

TEST(RsaKey, KeptModulusConstantsFollowTheModulus) {
  const RSA_KEY* a = vector_key("1").get();
  // Both moduli have 1024 bits, so a check of the size alone could not tell that the kept
  // constants are out of date.
  const RSA_KEY* b = tk_test::generated_key(1024).get();
  const Bytes c = from_hex("0123456789abcdef0123456789abcdef");
  TestKey shared;
  RSA_KEY* k = shared.get();
  // The first operation keeps a's constants; a modulus set behind the
  // decoders' back (MP_Copy), and one set by a decoder, are not served
  // with them.
  MP_Copy(&k->n, &a->n);
  MP_Copy(&k->e, &a->e);
  EXPECT_EQ(public_op(k, c), tk_test::raw_public(a, c));
  // Repeated because the first call has to work out the constants, while this one can use those
  // kept in the record.
  EXPECT_EQ(public_op(k, c), tk_test::raw_public(a, c));
  MP_Copy(&k->n, &b->n);
  MP_Copy(&k->e, &b->e);
  EXPECT_EQ(public_op(k, c), tk_test::raw_public(b, c));
  const Bytes aPublic = encode_public(a);
  ASSERT_EQ(RSA_DecodePublicKey(k, aPublic.data(), static_cast<int32_t>(aPublic.size())), 1);
  EXPECT_EQ(public_op(k, c), tk_test::raw_public(a, c));
  EXPECT_EQ(public_op(k, c), tk_test::raw_public(a, c));
}

TEST(RsaKey, ThreadsShareAKeyAsItsConstantsAreKept) {
  const RSA_KEY* a = tk_test::generated_key(1024).get();
  // A fresh record, with no operation done on it before the threads start, so that their first
  // calls meet while the constants are still to be stored.
  TestKey shared;
  MP_Copy(&shared.get()->n, &a->n);
  MP_Copy(&shared.get()->e, &a->e);
  std::vector<Bytes> inputs;
  for (uint8_t i = 1; i <= 8; ++i) inputs.push_back(Bytes(64, i));
  std::vector<std::thread> threads;
  // Sized before the threads start. Each thread touches only its own element, so no lock is
  // needed, and the counts are read after the joins.
  std::vector<int> wrong(inputs.size(), 0);
  for (std::size_t t = 0; t < inputs.size(); ++t) {
    // t is captured by value because the loop changes it. The rest is captured by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round)
        if (public_op(shared.get(), inputs[t]) != tk_test::raw_public(a, inputs[t])) ++wrong[t];
    });
  }
  for (auto& th : threads) th.join();
  for (std::size_t t = 0; t < inputs.size(); ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
