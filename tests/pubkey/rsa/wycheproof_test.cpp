// The Wycheproof RSA files: v1.5 decryption, OAEP decryption (SHA-1), v1.5
// signature verification (SHA-256) and generation. Every case ends as the
// file expects, except the departures listed with their reasons.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "digest_info.h"
#include "pubkey/rsa/pkcs1.h"
#include "support/json.h"
#include "test_keys.h"

namespace {

using tk_test::Bytes;
using tk_test::VectorCase;

// Cases that end otherwise than the file says, by tcId, with the reason.
using Departures = std::map<std::string, std::string>;

// Runs every case of the file with its group's key (built once per key).
template <class Check>
void run_file(const std::string& file, const std::string& keyObject, Check check) {
  const std::vector<VectorCase> cases = tk_test::load_wycheproof("wycheproof/" + file);
  ASSERT_FALSE(cases.empty());
  std::map<std::string, tk_test::KeyPtr> keys;
  for (const VectorCase& c : cases) {
    SCOPED_TRACE("tcId " + c.text("tcId") + ": " + c.text("comment"));
    tk_test::KeyPtr& key =
        keys[c.text(keyObject + ".modulus") + c.text(keyObject + ".publicExponent")];
    if (!key) key = tk_test::key_of_wycheproof(c, keyObject);
    check(c, *key);
  }
}

// Whether an operation's outcome (a length or -1, and its output) is what
// the case expects, allowing for the listed departures.
void expect_outcome(const VectorCase& c, bool accepted, const Departures& departures) {
  const std::string& result = c.text("result");
  const auto departure = departures.find(c.text("tcId"));
  if (departure != departures.end()) {
    EXPECT_EQ(accepted, result != "valid") << "departure no longer happens: " << departure->second;
  } else if (result == "valid") {
    EXPECT_TRUE(accepted);
  } else if (result == "invalid") {
    EXPECT_FALSE(accepted);
  }
}

// Decrypts the case's ciphertext; accepted when it gives the case's message.
template <class Decrypt>
bool decrypts_to_message(const VectorCase& c, const tk_test::TestKey& key, Decrypt decrypt) {
  const Bytes ct = c.bytes("ct");
  const Bytes msg = c.bytes("msg");
  Bytes out = tk_test::output_for(key);
  const int32_t n = decrypt(out.data(), ct.data(), static_cast<int32_t>(ct.size()));
  if (n < 0) return false;
  out.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(tk_test::to_hex(out), tk_test::to_hex(msg)) << "decrypted to another message";
  return true;
}

TEST(Wycheproof, V15Decryption) {
  run_file("rsa_pkcs1_2048_test.json", "privateKey",
           [](const VectorCase& c, const tk_test::TestKey& key) {
             const bool accepted =
                 decrypts_to_message(c, key, [&](uint8_t* out, const uint8_t* in, int32_t n) {
                   return RSA_PrivateDecryptBlock2(out, in, n, key);
                 });
             expect_outcome(c, accepted, {});
           });
}

// The v2.1 form checks the padding string strictly and meets the file.
TEST(Wycheproof, OaepDecryptionStrictForm) {
  run_file("rsa_oaep_2048_sha1_mgf1sha1_test.json", "privateKey",
           [](const VectorCase& c, const tk_test::TestKey& key) {
             const Bytes label = c.bytes("label");
             const bool accepted =
                 decrypts_to_message(c, key, [&](uint8_t* out, const uint8_t* in, int32_t n) {
                   return RSA_OAEPDecryptV21(out, in, n, label.data(),
                                             static_cast<int32_t>(label.size()), PK_HASH_SHA1,
                                             PK_HASH_SHA1, key);
                 });
             expect_outcome(c, accepted, {});
           });
}

// The v2.0 form, which the system's enveloping uses, reads past the octets
// between the label hash and the first 01 (its peers rely on that), so the
// cases whose only fault lies there decrypt. The octets it then returns
// are those after that 01.
TEST(Wycheproof, OaepDecryptionV20Form) {
  const std::string unchecked = "the padding string before the 01 octet is not examined";
  const Departures departures = {{"16", unchecked}, {"17", unchecked}};
  run_file("rsa_oaep_2048_sha1_mgf1sha1_test.json", "privateKey",
           [&](const VectorCase& c, const tk_test::TestKey& key) {
             const Bytes label = c.bytes("label");
             const Bytes ct = c.bytes("ct");
             Bytes out = tk_test::output_for(key);
             const int32_t n =
                 RSA_OAEPDecryptCore(out.data(), ct.data(), static_cast<int32_t>(ct.size()),
                                     label.data(), static_cast<int32_t>(label.size()), key);
             if (n >= 0 && c.text("result") == "valid") {
               EXPECT_EQ(tk_test::to_hex({out.data(), static_cast<std::size_t>(n)}),
                         tk_test::to_hex(c.bytes("msg")));
             }
             expect_outcome(c, n >= 0, departures);
           });
}

// Verification as the signature facade does it: the opened block must be
// exactly the DER DigestInfo of the message.
TEST(Wycheproof, V15SignatureVerification) {
  run_file("rsa_signature_2048_sha256_test.json", "publicKey",
           [](const VectorCase& c, const tk_test::TestKey& key) {
             const Bytes sig = c.bytes("sig");
             const Bytes expected = tk_test::digest_info(c.text("sha"), c.bytes("msg"));
             ASSERT_FALSE(expected.empty());
             Bytes out = tk_test::output_for(key);
             const int32_t n = RSA_PublicDecryptBlock1(out.data(), sig.data(),
                                                       static_cast<int32_t>(sig.size()), key);
             const bool accepted = n >= 0 && Bytes(out.begin(), out.begin() + n) == expected;
             expect_outcome(c, accepted, {});
           });
}

// Generation is deterministic: signing the opened block of the expected
// signature gives it back, and for the digests the toolkit has, that block
// is the DigestInfo of the message. The file's keys have no CRT values;
// they are recovered first, as the CRT is what the toolkit's keys use.
TEST(Wycheproof, V15SignatureGeneration) {
  run_file("rsa_pkcs1_2048_sig_gen_test.json", "privateKey",
           [](const VectorCase& c, tk_test::TestKey& key) {
             if (MP_BitLength(&key.get()->p) == 0) {
               ASSERT_TRUE(tk_test::recover_crt_values(key.get()));
             }
             const Bytes sig = c.bytes("sig");
             Bytes block = tk_test::output_for(key);
             const int32_t n = RSA_PublicDecryptBlock1(block.data(), sig.data(),
                                                       static_cast<int32_t>(sig.size()), key);
             ASSERT_GE(n, 0);
             block.resize(static_cast<std::size_t>(n));
             const Bytes info = tk_test::digest_info(c.text("sha"), c.bytes("msg"));
             if (!info.empty()) {
               EXPECT_EQ(tk_test::to_hex(block), tk_test::to_hex(info));
             }
             Bytes out = tk_test::output_for(key);
             const int32_t m = RSA_PrivateEncryptBlock1(out.data(), block.data(), n, key);
             EXPECT_EQ(m, static_cast<int32_t>(out.size()));
             EXPECT_EQ(tk_test::to_hex(out), tk_test::to_hex(sig));
           });
}

}  // namespace
