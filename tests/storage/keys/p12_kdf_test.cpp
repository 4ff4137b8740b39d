// The PKCS#12 derivation: the password form, the derived bytes against the
// reference model (Korean text byte by byte, several rounds), and the
// refusals the callers check.
#include <gtest/gtest.h>

#include "keys_fixture.h"
#include "storage/keys/p12_kdf.h"

namespace tk_test {
namespace {

TEST(P12Password, EachByteAfterAZeroThenTwoZeros) {
  CSSM_DATA out{0, nullptr};
  // "한" in code page 949 is B0 A1... as bytes, not as a character.
  ASSERT_NE(TI_P12_PasswordToBmp("a\xc7\xd1", &out), nullptr);
  EXPECT_EQ(to_hex(Bytes(out.Data, out.Data + out.Length)), "006100c700d10000");
  T_Free(nullptr, out.Data);
  CSSM_DATA* made = TI_P12_PasswordToBmp("", nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(to_hex(Bytes(made->Data, made->Data + made->Length)), "0000");
  T_Free(nullptr, made->Data);
  T_Free(nullptr, made);
  EXPECT_EQ(TI_P12_PasswordToBmp(nullptr, nullptr), nullptr);
}

TEST(P12KeyGen, MatchesTheReferenceModel) {
  int run = 0;
  for (const auto& c : load_vector_file(data_path("storage/keys/pbe_vectors.txt"))) {
    if (c.text("Kind") != "p12kdf") continue;
    const Bytes pw = c.bytes("Password"), salt = c.bytes("Salt"), want = c.bytes("Bytes");
    Bytes text = pw;
    text.push_back(0);
    CSSM_DATA p{static_cast<uint32_t>(pw.size()), text.data()};
    CSSM_DATA s = data_of(salt);
    Bytes out(want.size());
    ASSERT_EQ(TI_P12_DeriveKey(&p, &s, static_cast<uint8_t>(c.number("Id")),
                               static_cast<int>(c.number("Iterations")),
                               static_cast<int>(out.size()), out.data()),
              1)
        << c.where();
    EXPECT_EQ(to_hex(out), to_hex(want)) << c.where();
    ++run;
  }
  EXPECT_EQ(run, 4);
}

TEST(P12KeyGen, RefusesWhatWouldGiveAKeyOfNothing) {
  const Bytes salt(8, 1);
  CSSM_DATA s = data_of(salt);
  CSSM_DATA empty{0, nullptr};
  char pw[] = "pw";
  CSSM_DATA p{2, reinterpret_cast<uint8_t*>(pw)};
  uint8_t out[16] = {};
  EXPECT_EQ(TI_P12_DeriveKey(&p, &empty, 1, 1, 16, out), -1);
  EXPECT_EQ(TI_P12_DeriveKey(&p, &s, 1, 1, 0, out), -1);
  EXPECT_EQ(TI_P12_DeriveKey(&p, &s, 1, 1, 16, nullptr), -1);
  EXPECT_EQ(TI_P12_KeyGen(&empty, &s, 1, 1, 16, out), -1);
  EXPECT_EQ(TI_P12_DeriveKey(nullptr, &s, 1, 1, 16, out), 0);
}

}  // namespace
}  // namespace tk_test
