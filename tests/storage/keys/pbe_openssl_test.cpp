// Keys between this toolkit and the OpenSSL command line: OpenSSL's PBES2
// (SEED and triple DES with hmacWithSHA1) and PBES1 keys open here, and
// keys written here open with OpenSSL; schemes this toolkit does not speak
// are refused as unknown, not as a wrong password.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pkcs_keys.h"
#include "keys_fixture.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_private_key.h"
#include "storage/media/media_fixture.h"

namespace tk_test {
namespace {

// The password goes into shell commands unquoted. The '#' is harmless because it stands inside a
// word, where the shell does not start a comment; a space or a '$' would need quoting.
const char* kPassword = "Npki#Ossl1";

// A file that cannot be opened gives empty bytes and no error, so callers must check for emptiness
// or compare the contents.
Bytes file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

void put(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Error output is thrown away, so a failing command shows only as a status other than 0.
int sh(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

Bytes private_key_of(const Bytes& info) {
  auto decoded = asn1::decode<asn1::PrivateKeyInfo>(info, nullptr);
  EXPECT_NE(decoded, nullptr);
  return decoded ? Bytes(decoded->privateKey.begin(), decoded->privateKey.end()) : Bytes();
}

// SetUp runs before each test, so every test has a new RSA key in its own folder and a toolkit
// with no state left from another test.
class OpensslKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sh("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -outform DER -out " +
                 dir_.file("rsa.der")),
              0);
    // Repacks the key as an unencrypted PrivateKeyInfo. That is the form private_key_of can
    // decode, and the input of every later encryption.
    ASSERT_EQ(sh("openssl pkcs8 -topk8 -nocrypt -inform DER -outform DER -in " +
                 dir_.file("rsa.der") + " -out " + dir_.file("clear.der")),
              0);
    clear_ = file(dir_.file("clear.der"));
    ASSERT_FALSE(clear_.empty());
  }

  // The clear key re-encrypted by OpenSSL with the given options.
  Bytes openssl_encrypt(const std::string& options) {
    // Each call overwrites the same file, so the bytes are read back before returning and the next
    // call cannot change them.
    const std::string out = dir_.file("enc.der");
    // Naming one provider stops OpenSSL from loading its default one by itself, so both are named:
    // legacy for the old ciphers, default for the rest.
    EXPECT_EQ(sh("openssl pkcs8 -topk8 -inform DER -outform DER -in " + dir_.file("clear.der") +
                 " -out " + out + " -passout pass:" + kPassword + " " + options +
                 " -provider legacy -provider default"),
              0)
        << options;
    return file(out);
  }

  int open(const Bytes& encrypted, Bytes& key) {
    CSSM_DATA in = data_of(encrypted);
    OwnedData k;
    // The last argument is null because R is not wanted here. The key is copied out whatever the
    // result, so callers look at the status first.
    const int rc = T_PBE_DecryptPrivateKey(toolkit_.get(), kPassword, &in, &k, nullptr);
    key = k.bytes();
    return rc;
  }

  TempDir dir_;
  Bytes clear_;
  StartedToolkit toolkit_;
};

TEST_F(OpensslKeys, OpensslKeysOpenHere) {
  // OpenSSL's own default is AES-256-CBC with hmacWithSHA256.
  const char* options[] = {"-v2 seed-cbc -v2prf hmacWithSHA1", "-v2 des3 -v2prf hmacWithSHA1",
                           "-v1 PBE-SHA1-3DES", "-v1 PBE-MD5-DES", "",
                           "-v2 des3", "-v2 seed-cbc -v2prf hmacWithSHA256",
                           "-v2 aes-128-cbc -v2prf hmacWithSHA1", "-v2 aes-192-cbc"};
  for (const char* o : options) {
    Bytes key;
    ASSERT_EQ(open(openssl_encrypt(o), key), 0) << o;
    // Opening returns the inner privateKey octets and not the whole PrivateKeyInfo, so the clear
    // key is unwrapped before the comparison.
    EXPECT_EQ(key, private_key_of(clear_)) << o;
  }
}

TEST_F(OpensslKeys, UnknownPbes2PartsAreUnknownAlgorithms) {
  // Each case has just one foreign part: triple DES opens with other PRFs, and the second case
  // keeps OpenSSL's default PRF and changes the cipher.
  for (const char* o : {"-v2 des3 -v2prf hmacWithSHA512", "-v2 camellia-128-cbc"}) {
    Bytes key;
    EXPECT_EQ(open(openssl_encrypt(o), key), T_ERR_UNKNOWN_ALGORITHM) << o;
  }
}

TEST_F(OpensslKeys, AWrongPasswordIsTheAnswerForEveryScheme) {
  for (const char* o : {"", "-v2 aes-128-cbc -v2prf hmacWithSHA1", "-v2 seed-cbc -v2prf hmacWithSHA1"}) {
    const Bytes encrypted = openssl_encrypt(o);
    CSSM_DATA in = data_of(encrypted);
    OwnedData k;
    // OpenSSL draws a new salt on each run, so the wrongly decrypted bytes differ each time. About
    // one result in 256 ends in padding that looks valid, and the answer must still be 60008.
    EXPECT_EQ(T_PBE_DecryptPrivateKey(toolkit_.get(), "not the password", &in, &k, nullptr), 60008) << o;
  }
}

TEST_F(OpensslKeys, KeysWrittenHereOpenWithOpenssl) {
  const Bytes key = private_key_of(clear_);
  for (int code : {8, 16}) {
    CSSM_DATA k = data_of(key);
    OwnedData out;
    ASSERT_EQ(T_PBE_EncryptPrivateKey(toolkit_.get(), code, kPassword, nullptr, &k, &out), 0);
    put(dir_.file("ours.der"), out.bytes());
    ASSERT_EQ(sh("openssl pkcs8 -inform DER -outform DER -in " + dir_.file("ours.der") + " -out " +
                 dir_.file("back.der") + " -passin pass:" + kPassword +
                 " -provider legacy -provider default"),
              0)
        << code;
    // OpenSSL writes what it opened in the traditional form, RSAPrivateKey.
    EXPECT_EQ(file(dir_.file("back.der")), key) << code;
  }
}

}  // namespace
}  // namespace tk_test
