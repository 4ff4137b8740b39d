// The PKCS#12 derivation against OpenSSL's, for ASCII passwords (OpenSSL
// takes the converted password as it is, so Korean bytes go in converted).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>

#include <random>

#include "keys_fixture.h"
#include "storage/keys/p12_kdf.h"

namespace tk_test {
namespace {

// Derives the same octets with the toolkit and with OpenSSL over a grid of passwords, salt
// lengths, ids and output lengths. The toolkit converts the password once and both sides take that
// result, so the derivation is compared and not the conversion. The generator has a fixed seed, so
// salts and counts repeat from run to run.
Bytes openssl_derive(const Bytes& bmp, const Bytes& salt, int id, int count, int n) {
  Bytes out(static_cast<std::size_t>(n));
  EXPECT_EQ(PKCS12_key_gen_uni(const_cast<uint8_t*>(bmp.data()), static_cast<int>(bmp.size()),
                               const_cast<uint8_t*>(salt.data()), static_cast<int>(salt.size()), id,
                               count, n, out.data(), EVP_sha1()),
            1);
  return out;
}

TEST(P12KeyGenAgainstOpenssl, IdsLengthsSaltsAndPasswords) {
  std::mt19937 rng(7292);
  const std::string passwords[] = {"", "a", "Npki#Test01", std::string(40, 'x'),
                                   "\xc7\xd1\xb1\xdb"};
  for (const std::string& pw : passwords) {
    // The derivation fills the salt up to whole 64-byte blocks: 64 fits one, 65 grows to 128 and
    // 130 to 192.
    for (std::size_t saltLength : {1U, 8U, 20U, 64U, 65U, 130U}) {
      Bytes salt(saltLength);
      for (auto& b : salt) b = static_cast<uint8_t>(rng());
      for (int id = 1; id <= 3; ++id) {
        // SHA-1 gives 20 bytes a round, so 20 needs one round, 21 a second and 100 five.
        for (int n : {5, 8, 16, 20, 21, 24, 40, 64, 100}) {
          // Gives 1, 1001 or 2001 iterations.
          const int count = 1 + static_cast<int>(rng() % 3) * 1000;
          CSSM_DATA bmp{0, nullptr};
          ASSERT_NE(TI_P12_PasswordToBmp(pw.c_str(), &bmp), nullptr);
          const Bytes converted(bmp.Data, bmp.Data + bmp.Length);
          T_Free(nullptr, bmp.Data);
          CSSM_DATA p = data_of(converted), s = data_of(salt);
          Bytes ours(static_cast<std::size_t>(n));
          ASSERT_EQ(TI_P12_KeyGen(&p, &s, static_cast<uint8_t>(id), count, n, ours.data()), 1);
          EXPECT_EQ(to_hex(ours), to_hex(openssl_derive(converted, salt, id, count, n)))
              << "pw=" << pw.size() << " salt=" << saltLength << " id=" << id << " n=" << n;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tk_test
