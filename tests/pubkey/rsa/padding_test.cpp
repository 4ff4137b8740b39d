// The padding rules at their edges: message limits, blocks crafted by hand
// and opened, damaged keys, and the OAEP and PSS corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "pubkey/rsa/pkcs1.h"
#include "support/padding_injection.h"
#include "test_keys.h"

namespace {

using tk_test::Bytes;
using tk_test::from_hex;
using tk_test::raw_private;
using tk_test::raw_public;
using tk_test::ScopedPaddingOctets;
using tk_test::TestKey;
using tk_test::to_hex;

// Keys of the PKCS #1 example files: "1" has 1024 bits (k = 128), "7" has
// 1025 bits (k = 129, top octet 01).
const TestKey& vector_key(const std::string& number) {
  // The file is parsed once, on the first call, and the static keeps the keys alive, so the
  // references handed out stay valid for the whole run.
  static const tk_test::KeyedVectors v =
      tk_test::load_keyed_vectors("pubkey/rsa-pkcs1v15-sign.txt");
  // A number with no key in the file makes at() throw, which fails the test instead of handing
  // back an empty key.
  return *v.keys.at(number);
}

// A copy of a key, to damage.
tk_test::KeyPtr copy_of(const TestKey& key) {
  // The copy is made number by number through MP_Copy: an MP_INT is set up over a separate word
  // buffer, so assigning the struct could leave both keys sharing words, and damage to the copy
  // would reach the shared vector key.
  auto copy = std::make_unique<TestKey>();
  const RSA_KEY* k = key.get();
  RSA_KEY* c = copy->get();
  // The first entry names the pair type and the bare braces after it take the same type. A key
  // member missing from this list would stay as RSA_InitKey left it.
  for (auto [to, from] : {std::pair{&c->n, &k->n},
                          {&c->e, &k->e},
                          {&c->d, &k->d},
                          {&c->p, &k->p},
                          {&c->q, &k->q},
                          {&c->dP, &k->dP},
                          {&c->dQ, &k->dQ},
                          {&c->qInv, &k->qInv}}) {
    MP_Copy(to, from);
  }
  return copy;
}

using Operation =
    std::function<int32_t(uint8_t* out, const uint8_t* in, int32_t inLen, const RSA_KEY* key)>;

// The operation's result on the input, and its output when it succeeded.
struct Outcome {
  // The operation's own return value: the octets written, or a negative number on failure.
  int32_t result;
  Bytes out;
};
// Gives operations of the same shape one way to be called, so that tests can loop over them. The
// output is cut to the returned length; a failure and an empty message both leave it empty, so a
// test that must tell them apart looks at result.
Outcome run(const Operation& op, const Bytes& in, const RSA_KEY* key) {
  // The room is well above the 128 or 129 octets that the keys used here can yield.
  Bytes out(600);
  const int32_t n = op(out.data(), in.data(), static_cast<int32_t>(in.size()), key);
  // A negative count must not reach the cast to size_t, where it would become a huge length.
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return {n, out};
}

// These functions already have the Operation signature. Signing and decrypting use the private
// key, opening and encrypting the public one, so kOpen undoes kSign and kDecrypt undoes kEncrypt.
const Operation kSign = RSA_PrivateEncryptBlock1;
const Operation kOpen = RSA_PublicDecryptBlock1;
const Operation kEncrypt = RSA_PublicEncryptBlock2;
const Operation kEncryptType1 = RSA_PublicEncryptBlock1;
const Operation kDecrypt = RSA_PrivateDecryptBlock2;
// The OAEP and PSS functions take more arguments, so lambdas fix them: no encoding parameters
// here, and below SHA-256 for both the hash and MGF1.
const Operation kOaepEncrypt = [](uint8_t* out, const uint8_t* in, int32_t n, const RSA_KEY* key) {
  return RSA_OAEPEncryptCore(out, in, n, nullptr, 0, key);
};
const Operation kOaepDecrypt = [](uint8_t* out, const uint8_t* in, int32_t n, const RSA_KEY* key) {
  return RSA_OAEPDecryptCore(out, in, n, nullptr, 0, key);
};
const Operation kOaepEncrypt256 = [](uint8_t* out, const uint8_t* in, int32_t n,
                                     const RSA_KEY* key) {
  return RSA_OAEPEncryptV21(out, in, n, nullptr, 0, PK_HASH_SHA256, PK_HASH_SHA256, key);
};
// The salt length is fixed at 32 octets, the size of a SHA-256 digest.
const Operation kPssSign256 = [](uint8_t* out, const uint8_t* in, int32_t n, const RSA_KEY* key) {
  return RSA_PSSSign(out, in, n, 32, PK_HASH_SHA256, PK_HASH_SHA256, key);
};

// For v1.5 the limit is k - 11: two leading octets, at least eight of padding and a zero octet, so
// 128 - 11 = 117. For OAEP it is k - 2 hLen - 2: with SHA-1 128 - 40 - 2 = 86, with SHA-256 128 -
// 64 - 2 = 62.
TEST(Padding, MessageLimitsOfA1024BitKey) {
  struct Case {
    const char* what;
    Operation op;
    std::size_t longest;
  };
  const Case cases[] = {{"v1.5 signature", kSign, 117},
                        {"v1.5 encryption", kEncrypt, 117},
                        {"v1.5 type 1 encryption", kEncryptType1, 117},
                        {"OAEP v2.0", kOaepEncrypt, 86},
                        {"OAEP SHA-256", kOaepEncrypt256, 62}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The longest message still yields a full block of k = 128 octets; one octet more is refused
    // outright, not cut short.
    EXPECT_EQ(run(c.op, Bytes(c.longest, 0x5A), vector_key("1")).result, 128);
    EXPECT_EQ(run(c.op, Bytes(c.longest + 1, 0x5A), vector_key("1")).result, -1);
  }
  // An empty message is valid and gives a ciphertext as long as any other.
  EXPECT_EQ(run(kEncrypt, Bytes{}, vector_key("1")).result, 128);
}

// Blocks made by hand: EM of k octets from a pattern, where "PS:n:xx"
// stands for n octets xx.
Bytes block(std::initializer_list<std::string> parts) {
  // The parts are joined as hex text and decoded once at the end. For "PS:117:5a" the search for
  // the second colon starts at index 3 and finds it at 6, so the count is "117" and "5a" is
  // appended 117 times.
  std::string hex;
  for (const std::string& p : parts) {
    if (p.rfind("PS:", 0) == 0) {
      const std::size_t colon = p.find(':', 3);
      const auto n = std::stoul(p.substr(3, colon - 3));
      // The count is in octets, so each round adds two hex digits.
      for (std::size_t i = 0; i < n; ++i) hex += p.substr(colon + 1);
    } else {
      hex += p;
    }
  }
  return from_hex(hex);
}

// One crafted block and what opening it must give; shared by the signature and the decryption
// tables.
struct BlockCase {
  const char* what;
  Bytes em;
  int32_t expected;  // the opened length, or -1
};

// Each block is raised to d without any padding code, so kOpen, raising to e, meets exactly the
// crafted octets. The table then walks the type 1 rules: 00 01, at least eight FF, nothing but FF
// before the zero octet, and data that may be empty.
TEST(Padding, OpeningSignatureBlocks) {
  const TestKey& key = vector_key("1");  // k = 128
  const BlockCase cases[] = {
      {"eight FF", block({"0001", "PS:8:ff", "00", "PS:117:5a"}), 117},
      {"seven FF", block({"0001", "PS:7:ff", "00", "PS:118:5a"}), -1},
      {"no data", block({"0001", "PS:125:ff", "00"}), 0},
      {"no end of padding", block({"0001", "PS:126:ff"}), -1},
      {"an octet other than FF", block({"0001", "PS:8:ff", "fe", "PS:8:ff", "00", "PS:108:5a"}),
       -1},
      {"block type 2", block({"0002", "PS:8:ff", "00", "PS:117:5a"}), -1},
      {"no leading zero octet", block({"0101", "PS:8:ff", "00", "PS:117:5a"}), -1},
      {"two leading zero octets", block({"000001", "PS:8:ff", "00", "PS:116:5a"}), -1},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Catches a miscounted table entry, which would otherwise be refused for its length and not
    // for the rule it is meant to show. The first one adds up as 2 + 8 + 1 + 117 = 128.
    ASSERT_EQ(c.em.size(), 128u);
    const Outcome o = run(kOpen, raw_private(key, c.em), key);
    EXPECT_EQ(o.result, c.expected);
    // With an expected -1, em.end() - c.expected would point past the end, so the data is compared
    // only for blocks that open.
    if (c.expected > 0) {
      EXPECT_EQ(to_hex(o.out), to_hex(Bytes(c.em.end() - c.expected, c.em.end())));
    }
  }
}

// The same approach for type 2 blocks, with the public exponent making the ciphertext. Padding
// octets may have any nonzero value and the first zero octet ends them; zeros after it belong to
// the message, as the 117 zero octets of the first case show.
TEST(Padding, DecryptingBlocks) {
  const TestKey& key = vector_key("1");
  const BlockCase cases[] = {
      {"eight nonzero octets", block({"0002", "PS:8:a7", "00", "PS:117:00"}), 117},
      {"seven nonzero octets", block({"0002", "PS:7:a7", "00", "PS:118:01"}), -1},
      {"empty message", block({"0002", "PS:125:33", "00"}), 0},
      {"no zero octet", block({"0002", "PS:126:33"}), -1},
      {"block type 1", block({"0001", "PS:8:ff", "00", "PS:117:5a"}), -1},
      {"no leading zero octet", block({"0202", "PS:8:a7", "00", "PS:117:5a"}), -1},
      {"leading 00 00 02", block({"000002", "PS:8:a7", "00", "PS:116:5a"}), -1},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = run(kDecrypt, raw_public(key, c.em), key);
    EXPECT_EQ(o.result, c.expected);
    // An empty message is compared too: the output must then be empty.
    if (c.expected >= 0) {
      EXPECT_EQ(to_hex(o.out), to_hex(Bytes(c.em.end() - c.expected, c.em.end())));
    }
  }
}

// The message is moved into place by shifts of every power of two up to
// the block: each length, from the empty message to the longest, comes out
// whole and alone (the rest of the output zero); a bad block gives zeros.
TEST(Padding, DecryptedMessagesOfEveryLength) {
  const TestKey& key = vector_key("1");
  for (int32_t length = 0; length <= 117; ++length) {
    SCOPED_TRACE(length);
    Bytes msg(static_cast<std::size_t>(length));
    // For i up to 116 these octets are all different and none is zero (that would need i = 160),
    // so an octet moved to the wrong place or lost shows up in the comparison.
    for (std::size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(0xA0 ^ i);
    const Bytes ct = run(kEncrypt, msg, key).out;
    // The buffer starts as EE, so zeros after the message prove that the function wrote them. The
    // operation is called directly because run() would cut off the part to be examined.
    Bytes out(128, 0xEE);
    ASSERT_EQ(kDecrypt(out.data(), ct.data(), static_cast<int32_t>(ct.size()), key), length);
    EXPECT_EQ(to_hex(Bytes(out.begin(), out.begin() + length)), to_hex(msg));
    // The check stops at 117, the longest message for k = 128. For a message of 5 octets it covers
    // out[5] to out[116].
    EXPECT_TRUE(
        std::all_of(out.begin() + length, out.begin() + 117, [](uint8_t b) { return b == 0; }));
  }
  // A block without an end of padding has no message, yet the same 117 octets must be overwritten
  // with zeros.
  const Bytes bad = raw_public(key, block({"0002", "PS:126:33"}));
  Bytes out(128, 0xEE);
  ASSERT_EQ(kDecrypt(out.data(), bad.data(), static_cast<int32_t>(bad.size()), key), -1);
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 117, [](uint8_t b) { return b == 0; }));
}

TEST(Padding, InputsOfTheWrongLengthOrRange) {
  // The odd size matters for the sums below: 129 octets hold 1032 bits, and a value below n plus n
  // stays under 2^1026, so it still fits in k octets.
  const TestKey& key = vector_key("7");  // k = 129, n < 2^1025
  const Bytes sig = run(kSign, Bytes(20, 1), key).out;
  const Bytes ct = run(kEncrypt, Bytes(20, 1), key).out;
  for (const Operation& op : {kOpen, kDecrypt, kOaepDecrypt}) {
    // One octet short (128), one too many (130) and none at all; the input must have exactly k
    // octets.
    for (const Bytes& in : {Bytes(sig.begin() + 1, sig.end()), Bytes(sig.size() + 1, 0), Bytes{}}) {
      EXPECT_EQ(run(op, in, key).result, -1);
    }
  }
  // s + n still fits k octets here: a signature, like a ciphertext, must
  // be below n (RFC 8017 8.2.2); no honest signer makes s + n.
  const auto plus_n = [&](const Bytes& v) {
    Bytes sum(v.size());
    const Bytes n = tk_test::member_octets(&key.get()->n);
    unsigned carry = 0;
    // Schoolbook addition from the last octet to the first: F0 + 20 with a carry of 1 is 111 hex,
    // so 11 is stored and 1 carried. No carry is left after the top octet, as the sum fits.
    for (std::size_t i = v.size(); i-- > 0;) {
      const unsigned s = v[i] + n[i - (v.size() - n.size())] + carry;
      sum[i] = static_cast<uint8_t>(s);
      carry = s >> 8;
    }
    return sum;
  };
  // The unchanged signature opens, so the refusals that follow are due to the added n alone.
  EXPECT_EQ(to_hex(run(kOpen, sig, key).out), to_hex(Bytes(20, 1)));
  EXPECT_EQ(run(kOpen, plus_n(sig), key).result, -1);
  // n itself is the smallest value out of range.
  EXPECT_EQ(run(kOpen, tk_test::member_octets(&key.get()->n), key).result, -1);
  EXPECT_EQ(run(kDecrypt, plus_n(ct), key).result, -1);
  EXPECT_EQ(run(kDecrypt, tk_test::member_octets(&key.get()->n), key).result, -1);
  const Bytes pss = run(kPssSign256, Bytes(3, 1), key).out;
  // The temporary message lives until the end of the whole expression, so its data() stays valid
  // during the call.
  EXPECT_EQ(RSA_PSSVerify(pss.data(), 129, Bytes(3, 1).data(), 3, 32, PK_HASH_SHA256,
                          PK_HASH_SHA256, key),
            1);
  // Verification reports a value out of range as 0, like a signature that does not match, and not
  // as -1.
  EXPECT_EQ(RSA_PSSVerify(plus_n(pss).data(), 129, Bytes(3, 1).data(), 3, 32, PK_HASH_SHA256,
                          PK_HASH_SHA256, key),
            0);
}

// A key whose CRT values do not belong to its primes never signs or
// decrypts: a wrong result would give the factors away.
TEST(Padding, DamagedKeysFailInsteadOfGivingWrongResults) {
  const TestKey& key = vector_key("1");
  const Bytes msg(20, 7);
  // The reference results come from the undamaged key; the damaged copies must fail on these good
  // inputs.
  const Bytes sig = run(kSign, msg, key).out;
  const Bytes ct = run(kEncrypt, msg, key).out;
  const Bytes oaep = run(kOaepEncrypt, msg, key).out;

  // The first three break one CRT value each. The last changes e alone: the private values still
  // fit each other but no longer the public exponent, and the private operations must fail all the
  // same.
  const std::function<void(RSA_KEY*)> damages[] = {
      [](RSA_KEY* k) { MP_AddWord(&k->qInv, &k->qInv, 1); },
      [](RSA_KEY* k) { MP_AddWord(&k->dP, &k->dP, 2); },
      [](RSA_KEY* k) { MP_AddWord(&k->dQ, &k->dQ, 2); },
      [](RSA_KEY* k) { MP_SetWord(&k->e, 3); },
  };
  for (const auto& damage : damages) {
    // A fresh copy for each round, so that the damages do not add up and each is seen alone.
    const tk_test::KeyPtr bad = copy_of(key);
    damage(bad->get());
    EXPECT_EQ(run(kSign, msg, *bad).result, -1);
    EXPECT_EQ(run(kDecrypt, ct, *bad).result, -1);
    EXPECT_EQ(run(kOaepDecrypt, oaep, *bad).result, -1);
    EXPECT_EQ(run(kPssSign256, msg, *bad).result, -1);
  }

  // Without CRT values d serves, with the same results.
  const tk_test::KeyPtr plain = copy_of(key);
  // A qInv of zero counts as absent, not as damaged: compare the first damage above, where a wrong
  // nonzero qInv makes the same operation fail.
  MP_SetWord(&plain->get()->qInv, 0);
  EXPECT_EQ(to_hex(run(kSign, msg, *plain).out), to_hex(sig));
  EXPECT_EQ(to_hex(run(kDecrypt, ct, *plain).out), to_hex(msg));

  // No exponent, no modulus: nothing works.
  const tk_test::KeyPtr noE = copy_of(key);
  MP_SetWord(&noE->get()->e, 0);
  EXPECT_EQ(run(kEncrypt, msg, *noE).result, -1);
  EXPECT_EQ(run(kOpen, sig, *noE).result, -1);
  // This copy already lost qInv, so with d gone too it has neither way left to do a private
  // operation.
  MP_SetWord(&plain->get()->d, 0);
  EXPECT_EQ(run(kSign, msg, *plain).result, -1);
  // A newly made key has no numbers loaded at all; the public and the private operations must both
  // report it.
  const TestKey empty;
  for (const Operation& op : {kSign, kOpen, kEncrypt, kDecrypt, kOaepEncrypt, kOaepDecrypt}) {
    EXPECT_EQ(run(op, Bytes(1, 1), empty).result, -1);
  }
}

// Zero octets of the padding source are drawn again one by one.
TEST(Padding, ZeroPaddingOctetsAreDrawnAgain) {
  const TestKey& key = vector_key("1");
  const Bytes msg(114, 0x44);  // PS of 11 octets
  Bytes ct;
  {
    // The first 11 octets fill PS and hold zeros at positions 3 and 8. The first zero is redrawn
    // as 00, which is refused again, then as 0c; the second becomes 0d. That uses 11 + 3 = 14
    // octets.
    ScopedPaddingOctets padding(
        from_hex("0102030005060708000a0b"
                 "00"
                 "0c"
                 "0d"));
    ct = run(kEncrypt, msg, key).out;
    // Nothing left over means that the redraws took one octet at a time and not a whole new
    // padding string.
    EXPECT_EQ(padding.remaining(), 0u);
  }
  // Raising to d without removing the padding shows the complete block, with the replaced octets
  // in their original positions.
  EXPECT_EQ(to_hex(raw_private(key, ct)),
            "0002"
            "010203"
            "0c"
            "05060708"
            "0d"
            "0a0b"
            "00" +
                to_hex(msg));
}

// With a zero first octet the block starts 00 00, so as a number it is shorter than usual.
// Decryption must restore both leading zeros, or the seed and DB would be read from the wrong
// place.
TEST(Padding, OaepBlockWhoseFirstOctetIsZero) {
  const TestKey& key = vector_key("1");
  const Bytes msg = from_hex("0123456789");
  // Seeds are tried until the encoded block starts with a zero octet.
  for (uint8_t first = 0;; ++first) {
    // Ends the search before the 8-bit counter could wrap to 0 and loop for ever.
    ASSERT_LT(first, 255);
    const Bytes seed(20, first);
    // The encoder fills k - 1 = 127 octets; the leading 00 of the full block is not part of them.
    Bytes em(127);
    {
      ScopedPaddingOctets padding(seed);
      ASSERT_EQ(RSA_OAEPEncode(em.data(), msg.data(), 5, nullptr, 0, 127), 1);
    }
    if (em[0] != 0) continue;
    // The trial used up its seed, so the same one is supplied again; the encryption then builds
    // the very block that was just examined.
    ScopedPaddingOctets padding(seed);
    const Bytes ct = run(kOaepEncrypt, msg, key).out;
    EXPECT_EQ(to_hex(raw_private(key, ct)), "0000" + to_hex(Bytes(em.begin() + 1, em.end())));
    EXPECT_EQ(to_hex(run(kOaepDecrypt, ct, key).out), to_hex(msg));
    break;
  }
}

TEST(Padding, OaepEncodingParameters) {
  const TestKey& key = vector_key("1");
  // The two parameter strings differ in their last octet only.
  const Bytes msg(30, 9), p = from_hex("7061726d73"), other = from_hex("7061726d74");
  Bytes ct(128), out(128);
  ASSERT_EQ(RSA_OAEPEncryptCore(ct.data(), msg.data(), 30, p.data(), 5, key), 128);
  EXPECT_EQ(RSA_OAEPDecryptCore(out.data(), ct.data(), 128, p.data(), 5, key), 30);
  // Other parameters hash to another lHash, so decryption fails, and leaving them out counts as a
  // difference as well.
  EXPECT_EQ(RSA_OAEPDecryptCore(out.data(), ct.data(), 128, other.data(), 5, key), -1);
  EXPECT_EQ(RSA_OAEPDecryptCore(out.data(), ct.data(), 128, nullptr, 0, key), -1);
  // 40 octets hold just the seed and lHash, 20 each, with no room for the 01. The decoder reports
  // failure as 0 where the decrypting function gives -1.
  EXPECT_EQ(RSA_OAEPDecode(out.data(), nullptr, ct.data(), 40, nullptr, 0), 0);
}

// EME-OAEP of RFC 8017 built by hand from the seed the encoder drew:
// EM = 00 || seed ^ MGF(maskedDB) || DB ^ MGF(seed) with DB = lHash || 00..
// || 01 || M, here with SHA-256 and MGF1 with SHA-1.
TEST(Padding, OaepV21EncodingBuiltByHand) {
  const Bytes msg = from_hex("6d657373616765"), label = from_hex("6c6162656c");
  const Bytes seed(32, 0x5C);
  const int32_t emLen = 128, hLen = 32;
  Bytes em(emLen);
  {
    ScopedPaddingOctets padding(seed);
    // The two hash ids differ, so a mix-up of the label hash and the MGF1 hash would change the
    // block.
    ASSERT_EQ(RSA_OAEPEncodeV21(em.data(), emLen, msg.data(), 7, label.data(), 5, PK_HASH_SHA256,
                                PK_HASH_SHA1),
              1);
  }
  // DB has 128 - 1 - 32 = 95 octets and starts as zeros, which leaves the padding string in place
  // once lHash, the 01 and the message are written.
  Bytes db(emLen - 1 - hLen, 0);
  ASSERT_EQ(PK_HashById(PK_HASH_SHA256, label.data(), 5, db.data(), hLen), hLen);
  // For the 7-octet message the 01 goes to index 95 - 7 - 1 = 87, directly before the message.
  db[db.size() - msg.size() - 1] = 0x01;
  std::copy(msg.begin(), msg.end(), db.end() - static_cast<std::ptrdiff_t>(msg.size()));
  Bytes dbMask(db.size()), seedMask(hLen);
  ASSERT_EQ(
      PK_MGF1(PK_HASH_SHA1, seed.data(), hLen, dbMask.data(), static_cast<int32_t>(db.size())), 1);
  // DB must be masked before the next step, because seedMask is computed from the masked DB.
  for (std::size_t i = 0; i < db.size(); ++i) db[i] ^= dbMask[i];
  ASSERT_EQ(
      PK_MGF1(PK_HASH_SHA1, db.data(), static_cast<int32_t>(db.size()), seedMask.data(), hLen), 1);
  Bytes want = {0x00};
  for (int32_t i = 0; i < hLen; ++i)
    want.push_back(seed[static_cast<std::size_t>(i)] ^ seedMask[static_cast<std::size_t>(i)]);
  want.insert(want.end(), db.begin(), db.end());
  EXPECT_EQ(to_hex(em), to_hex(want));
  Bytes out(emLen);
  int32_t outLen = 0;
  ASSERT_EQ(RSA_OAEPDecodeV21(out.data(), &outLen, em.data(), emLen, label.data(), 5,
                              PK_HASH_SHA256, PK_HASH_SHA1),
            1);
  EXPECT_EQ(to_hex(Bytes(out.begin(), out.begin() + outLen)), to_hex(msg));
  // Too long a message for the block.
  const Bytes longer(emLen - 2 * hLen - 1, 1);
  EXPECT_EQ(RSA_OAEPEncodeV21(em.data(), emLen, longer.data(), static_cast<int32_t>(longer.size()),
                              nullptr, 0, PK_HASH_SHA256, PK_HASH_SHA1),
            0);
}

// EM = maskedSeed || maskedDB for a DB given by hand (SHA-1, empty P).
Bytes oaep_block(const Bytes& db) {
  // Any fixed seed will do, since a decoder recovers it from the block. No leading 00 is added:
  // the v2.0 decoder takes the block without it.
  const Bytes seed(20, 0x3C);
  Bytes mask(db.size());
  RSA_MGF1SHA1(seed.data(), 20, mask.data(), static_cast<int32_t>(mask.size()));
  Bytes em(20 + db.size());
  for (std::size_t i = 0; i < db.size(); ++i) em[20 + i] = db[i] ^ mask[i];
  Bytes seedMask(20);
  // em + 20 is already the masked DB here, so the order of the two loops matters.
  RSA_MGF1SHA1(em.data() + 20, static_cast<int32_t>(db.size()), seedMask.data(), 20);
  for (std::size_t i = 0; i < 20; ++i) em[i] = seed[i] ^ seedMask[i];
  return em;
}

// The v2.0 form reads past any octets before the 01; the v2.1 form wants
// zeros there.
TEST(Padding, OaepPaddingStringLeniencyOfTheV20Form) {
  const std::string lHash = "da39a3ee5e6b4b0d3255bfef95601890afd80709";  // SHA-1 of nothing
  struct Case {
    const char* what;
    std::string dbTail;  // after lHash: 87 octets
    // The message length that each decoder must report, or -1 for a refusal.
    int32_t v20;
    int32_t v21;
  };
  // 78 zero octets as hex digits. With the 01 and 8 octets of message that makes 87, and with
  // lHash and the seed 87 + 20 + 20 = 127.
  const std::string pad(2 * 78, '0');
  // In the last case the message starts with 02 so that no octet of the tail is 01; otherwise the
  // lenient search would find an end of padding.
  const Case cases[] = {
      {"zeros", pad + "01" + "0102030405060708", 8, 8},
      {"nonzero octets before the 01", "07ff" + pad.substr(4) + "01" + "0102030405060708", 8, -1},
      {"no 01", pad + "00" + "0202030405060708", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes em = oaep_block(from_hex(lHash + c.dbTail));
    ASSERT_EQ(em.size(), 127u);
    Bytes m(127);
    int32_t mLen = -1;
    // The decoder returns 1 or 0 and gives the length through mLen; the conditional folds both
    // into the length or -1, as the table states it.
    EXPECT_EQ(RSA_OAEPDecode(m.data(), &mLen, em.data(), 127, nullptr, 0) == 1 ? mLen : -1, c.v20);
    // The v2.1 decoder takes the full block of 128 octets, so the same encoding is moved one place
    // behind a 00.
    Bytes full(128, 0);
    std::copy(em.begin(), em.end(), full.begin() + 1);
    mLen = -1;
    EXPECT_EQ(RSA_OAEPDecodeV21(m.data(), &mLen, full.data(), 128, nullptr, 0, PK_HASH_SHA1,
                                PK_HASH_SHA1) == 1
                  ? mLen
                  : -1,
              c.v21);
  }
}

TEST(Padding, PssRoundTripsAndLimits) {
  const TestKey& key = vector_key("1");
  const Bytes msg = tk_test::bytes_of("message");
  // 94 is the longest salt for this key with SHA-256: 128 - 32 - 2. One octet more is refused
  // below.
  for (const int32_t sLen : {0, 20, 32, 94}) {
    SCOPED_TRACE(sLen);
    Bytes sig(128);
    ASSERT_EQ(RSA_PSSSign(sig.data(), msg.data(), 7, sLen, PK_HASH_SHA256, PK_HASH_SHA1, key), 128);
    EXPECT_EQ(
        RSA_PSSVerify(sig.data(), 128, msg.data(), 7, sLen, PK_HASH_SHA256, PK_HASH_SHA1, key), 1);
    // The same signature must fail when only the MGF1 hash differs, so that id really takes part
    // in the check.
    EXPECT_EQ(
        RSA_PSSVerify(sig.data(), 128, msg.data(), 7, sLen, PK_HASH_SHA256, PK_HASH_SHA256, key),
        0);
  }
  Bytes sig(128);
  EXPECT_EQ(RSA_PSSSign(sig.data(), msg.data(), 7, 95, PK_HASH_SHA256, PK_HASH_SHA1, key), -1);

  // EM with a wrong trailer or a set top bit is refused.
  Bytes em(128);
  // The encoding has 1023 bits, one fewer than the modulus. It still fills 128 octets, but the top
  // bit of the first is unused and must be clear.
  ASSERT_EQ(EMSA_PSS_ENCODE(em.data(), 1023, msg.data(), 7, 20, PK_HASH_SHA1, PK_HASH_SHA1), 128);
  EXPECT_EQ(EMSA_PSS_VERIFY(em.data(), 1023, msg.data(), 7, 20, PK_HASH_SHA1, PK_HASH_SHA1), 1);
  em[0] |= 0x80;
  EXPECT_EQ(EMSA_PSS_VERIFY(em.data(), 1023, msg.data(), 7, 20, PK_HASH_SHA1, PK_HASH_SHA1), 0);
  // The bit is cleared again so that the next refusal comes from the trailer alone, changed from
  // BC to BD.
  em[0] &= 0x7F;
  em[127] = 0xBD;
  EXPECT_EQ(EMSA_PSS_VERIFY(em.data(), 1023, msg.data(), 7, 20, PK_HASH_SHA1, PK_HASH_SHA1), 0);
}

TEST(Padding, DigestsById) {
  const Bytes abc = tk_test::bytes_of("abc");
  struct Case {
    PK_HASH_ID id;
    const char* digest;
  };
  const Case cases[] = {
      {PK_HASH_MD5, "900150983cd24fb0d6963f7d28e17f72"},
      {PK_HASH_SHA1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {PK_HASH_HAS160, "975e810488cf2a3d49838478124afce4b1c78804"},
      {PK_HASH_SHA256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {PK_HASH_SHA384,
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c"
       "825a7"},
      {PK_HASH_SHA512,
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3f"
       "eebbd"
       "454d4423643ce80e2a9ac94fa54ca49f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // 64 octets hold the longest digest of the table, that of SHA-512.
    Bytes out(64);
    const int32_t n = PK_HashById(c.id, abc.data(), 3, out.data(), 64);
    // Stops here on a failure, before a negative n is turned into a size.
    ASSERT_GT(n, 0);
    EXPECT_EQ(to_hex({out.data(), static_cast<std::size_t>(n)}), c.digest);
    // A buffer one octet too small is refused; the digest is not truncated to fit.
    EXPECT_EQ(PK_HashById(c.id, abc.data(), 3, out.data(), n - 1), -1);
  }
  // MGF1 with nowhere to write returns 0, its failure value.
  EXPECT_EQ(PK_MGF1(PK_HASH_SHA1, abc.data(), 3, nullptr, 10), 0);
}

// An id without a digest is refused wherever a hash or MGF1 is chosen by
// id; none stands in for SHA-1.
TEST(Padding, UnknownHashIdsAreRefused) {
  const TestKey& key = vector_key("1");
  const Bytes msg = tk_test::bytes_of("message");
  for (const PK_HASH_ID unknown : {0, 3, 4, 9, 99, -1}) {
    SCOPED_TRACE(unknown);
    Bytes out(128), em(128), sig(128), ct(128);
    // The functions do not share one failure value: the digest, PSS encoding and the RSA
    // operations give -1, MGF1 and OAEP encoding 0.
    EXPECT_EQ(PK_HashById(unknown, msg.data(), 7, out.data(), 64), -1);
    EXPECT_EQ(PK_MGF1(unknown, msg.data(), 7, out.data(), 10), 0);
    // The unknown id is passed once as the message hash and once as the MGF1 hash, as the two are
    // looked up separately.
    EXPECT_EQ(EMSA_PSS_ENCODE(em.data(), 1023, msg.data(), 7, 20, unknown, PK_HASH_SHA1), -1);
    EXPECT_EQ(EMSA_PSS_ENCODE(em.data(), 1023, msg.data(), 7, 20, PK_HASH_SHA1, unknown), -1);
    EXPECT_EQ(RSA_PSSSign(sig.data(), msg.data(), 7, 20, unknown, PK_HASH_SHA1, key), -1);
    EXPECT_EQ(RSA_PSSSign(sig.data(), msg.data(), 7, 20, PK_HASH_SHA1, unknown, key), -1);
    EXPECT_EQ(RSA_OAEPEncodeV21(em.data(), 128, msg.data(), 7, nullptr, 0, unknown, PK_HASH_SHA1),
              0);
    EXPECT_EQ(RSA_OAEPEncryptV21(ct.data(), msg.data(), 7, nullptr, 0, PK_HASH_SHA1, unknown, key),
              -1);
  }
  // What SHA-1 made is not opened under an unknown id either.
  Bytes sig(128), ct(128), out(128);
  // Signature and ciphertext are made with valid ids first, so the refusals below can come only
  // from the id given when opening.
  ASSERT_EQ(RSA_PSSSign(sig.data(), msg.data(), 7, 20, PK_HASH_SHA1, PK_HASH_SHA1, key), 128);
  ASSERT_EQ(
      RSA_OAEPEncryptV21(ct.data(), msg.data(), 7, nullptr, 0, PK_HASH_SHA1, PK_HASH_SHA1, key),
      128);
  for (const PK_HASH_ID unknown : {3, 99}) {
    SCOPED_TRACE(unknown);
    // Verification answers 0 for an unknown id, while OAEP decryption answers -1.
    EXPECT_EQ(RSA_PSSVerify(sig.data(), 128, msg.data(), 7, 20, unknown, PK_HASH_SHA1, key), 0);
    EXPECT_EQ(RSA_PSSVerify(sig.data(), 128, msg.data(), 7, 20, PK_HASH_SHA1, unknown, key), 0);
    EXPECT_EQ(
        RSA_OAEPDecryptV21(out.data(), ct.data(), 128, nullptr, 0, unknown, PK_HASH_SHA1, key), -1);
    EXPECT_EQ(
        RSA_OAEPDecryptV21(out.data(), ct.data(), 128, nullptr, 0, PK_HASH_SHA1, unknown, key), -1);
  }
}

}  // namespace
