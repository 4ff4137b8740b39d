// The PKCS #1 example files (v1.5 signatures and encryptions, OAEP, PSS),
// reproduced byte for byte with their padding octets replayed, and opened
// again.
#include <gtest/gtest.h>

#include "digest_info.h"
#include "pubkey/rsa/pkcs1.h"
#include "support/padding_injection.h"
#include "test_keys.h"

namespace {

using tk_test::Bytes;
using tk_test::ScopedPaddingOctets;
using tk_test::to_hex;

// Runs `check` on every case with its key.
template <class Check>
void for_each_case(const std::string& file, Check check) {
  // The keys live inside v, so the references handed to check stay valid only while this function
  // runs.
  const tk_test::KeyedVectors v = tk_test::load_keyed_vectors(file);
  // A file that yields no cases would otherwise let the test pass without checking anything.
  ASSERT_FALSE(v.cases.empty());
  for (const tk_test::VectorCase& c : v.cases) {
    SCOPED_TRACE(c.where());
    // at() throws when a case names a key the file does not define, so such a case fails the test
    // instead of running with an empty key.
    check(c, *v.keys.at(c.text("Key")));
  }
}

// The first n octets of out, as a string for comparison.
std::string first(const Bytes& out, int32_t n) {
  // A negative length becomes a word that is not hex, so it can equal no expected value and the
  // mismatch shows the failure. Without this test, -1 would be cast to a huge size.
  return n < 0 ? "failed" : to_hex({out.data(), static_cast<std::size_t>(n)});
}

// Type 1 blocks are padded with fixed octets, so signing is deterministic and nothing has to be
// replayed here.
TEST(Pkcs1Vectors, V15SignaturesAreReproducedAndOpened) {
  for_each_case("pubkey/rsa-pkcs1v15-sign.txt", [](const tk_test::VectorCase& c,
                                                   const tk_test::TestKey& key) {
    // The block functions only pad what they are given, so the DigestInfo is built here: for
    // SHA-1, 15 octets of DER header and the 20 of the digest, 35 in all.
    const Bytes info = tk_test::digest_info("SHA-1", c.bytes("Msg"));
    Bytes out = tk_test::output_for(key);
    const int32_t n =
        RSA_PrivateEncryptBlock1(out.data(), info.data(), static_cast<int32_t>(info.size()), key);
    EXPECT_EQ(first(out, n), to_hex(c.bytes("Sig")));
    const Bytes sig = c.bytes("Sig");
    const int32_t m =
        RSA_PublicDecryptBlock1(out.data(), sig.data(), static_cast<int32_t>(sig.size()), key);
    EXPECT_EQ(first(out, m), to_hex(info));
  });
}

TEST(Pkcs1Vectors, V15EncryptionsAreReproducedAndDecrypted) {
  for_each_case("pubkey/rsa-pkcs1v15-crypt.txt", [](const tk_test::VectorCase& c,
                                                    const tk_test::TestKey& key) {
    const Bytes msg = c.bytes("Msg");
    Bytes out = tk_test::output_for(key);
    {
      // The replay is confined to this scope, so it has ended before the decryption below.
      ScopedPaddingOctets padding(c.bytes("Seed"));
      const int32_t n =
          RSA_PublicEncryptBlock2(out.data(), msg.data(), static_cast<int32_t>(msg.size()), key);
      EXPECT_EQ(first(out, n), to_hex(c.bytes("Ct")));
      // The padding must use up the whole seed: with a 128-octet modulus and a 20-octet message
      // that is 128 - 3 - 20 = 105 octets.
      EXPECT_EQ(padding.remaining(), 0u);
    }
    const Bytes ct = c.bytes("Ct");
    const int32_t m =
        RSA_PrivateDecryptBlock2(out.data(), ct.data(), static_cast<int32_t>(ct.size()), key);
    EXPECT_EQ(first(out, m), to_hex(msg));
  });
}

TEST(Pkcs1Vectors, OaepEncryptionsAreReproducedInBothForms) {
  for_each_case(
      "pubkey/rsa-oaep.txt", [](const tk_test::VectorCase& c, const tk_test::TestKey& key) {
        const Bytes msg = c.bytes("Msg");
        const Bytes ct = c.bytes("Ct");
        const auto mLen = static_cast<int32_t>(msg.size());
        const auto cLen = static_cast<int32_t>(ct.size());
        Bytes out = tk_test::output_for(key);
        {
          ScopedPaddingOctets padding(c.bytes("Seed"));
          // first() takes out by reference, so it reads the buffer after the call in its second
          // argument has filled it.
          EXPECT_EQ(first(out, RSA_OAEPEncryptCore(out.data(), msg.data(), mLen, nullptr, 0, key)),
                    to_hex(ct));
        }
        {
          // The first form has already drawn its seed, so the second needs a fresh replay to
          // arrive at the same ciphertext.
          ScopedPaddingOctets padding(c.bytes("Seed"));
          EXPECT_EQ(first(out, RSA_OAEPEncryptV21(out.data(), msg.data(), mLen, nullptr, 0,
                                                  PK_HASH_SHA1, PK_HASH_SHA1, key)),
                    to_hex(ct));
        }
        EXPECT_EQ(first(out, RSA_OAEPDecryptCore(out.data(), ct.data(), cLen, nullptr, 0, key)),
                  to_hex(msg));
        EXPECT_EQ(first(out, RSA_OAEPDecryptV21(out.data(), ct.data(), cLen, nullptr, 0,
                                                PK_HASH_SHA1, PK_HASH_SHA1, key)),
                  to_hex(msg));
      });
}

TEST(Pkcs1Vectors, PssSignaturesAreReproducedAndVerified) {
  for_each_case("pubkey/rsa-pss.txt", [](const tk_test::VectorCase& c,
                                         const tk_test::TestKey& key) {
    Bytes msg = c.bytes("Msg");
    const Bytes sig = c.bytes("Sig");
    const auto mLen = static_cast<int32_t>(msg.size());
    const auto sLen = static_cast<int32_t>(sig.size());
    Bytes out = tk_test::output_for(key);
    {
      // The salt is the only random input of PSS; replaying it makes the signature comparable
      // octet by octet.
      ScopedPaddingOctets padding(c.bytes("Salt"));
      EXPECT_EQ(first(out, RSA_PSSSign(out.data(), msg.data(), mLen, 20, PK_HASH_SHA1, PK_HASH_SHA1,
                                       key)),
                to_hex(sig));
    }
    EXPECT_EQ(
        RSA_PSSVerify(sig.data(), sLen, msg.data(), mLen, 20, PK_HASH_SHA1, PK_HASH_SHA1, key), 1);
    // With a salt length of 19 the 01 separator is expected one octet later, where the salt's
    // first octet stands, so the same signature must not verify.
    EXPECT_EQ(
        RSA_PSSVerify(sig.data(), sLen, msg.data(), mLen, 19, PK_HASH_SHA1, PK_HASH_SHA1, key), 0);
    // One changed bit gives another digest. This needs a Msg of at least one octet, and comes last
    // because msg is altered from here on.
    msg[0] ^= 1;
    EXPECT_EQ(
        RSA_PSSVerify(sig.data(), sLen, msg.data(), mLen, 20, PK_HASH_SHA1, PK_HASH_SHA1, key), 0);
  });
}

}  // namespace
