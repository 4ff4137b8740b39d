// The VID random value as a token data object, against SoftHSM2 and read
// back independently with pkcs11-tool.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "env/alloc.h"
#include "softhsm_token.h"
#include "storage/config/cm_context.h"
#include "storage/token/token_handling.h"
#include "storage/token/token_vid_random.h"
#include "support/toolkit_context.h"
#include "support/vector_file.h"

namespace {

using softhsm::kModule;
using softhsm::kPin;
using tk_test::Bytes;

// The result only borrows the buffer: pointer and size are taken now, so the container must
// outlive it and a later resize needs a new view.
CSSM_DATA view(Bytes& b) { return CSSM_DATA{static_cast<uint32_t>(b.size()), b.data()}; }
CSSM_DATA view(std::string& s) {
  return CSSM_DATA{static_cast<uint32_t>(s.size()), reinterpret_cast<uint8_t*>(s.data())};
}

class VidRandom : public softhsm::TokenTest {
 protected:
  void SetUp() override {
    softhsm::TokenTest::SetUp();
    // The base SetUp can leave ctx_ null; returning here keeps the open call and its ASSERT from
    // running without a context.
    if (ctx_ == nullptr) return;
    T_PKCS11_DRIVER driver{nullptr, nullptr, const_cast<char*>(kModule), nullptr};
    int opened = 0;
    ASSERT_EQ(T_OpenPkcs11Token(ctx_.get(), &opened, &driver), 0);
  }
  // Looks an object up by its id text and returns the toolkit's code. On failure out stays {0,
  // nullptr} unless the call fills it, so *value is replaced by an empty vector and old contents
  // cannot pass for a result.
  int read(const char* idText, Bytes* value) {
    std::string text = idText;
    CSSM_DATA t = view(text), out{0, nullptr};
    const int rc = T_ReadPkcs11VidRandom(ctx_.get(), kPin, nullptr, &t, &out);
    // The copy has to come before T_Free, which releases the buffer that the read allocated.
    value->assign(out.Data, out.Data + out.Length);
    T_Free(ctx_.get(), out.Data);
    return rc;
  }
};

TEST_F(VidRandom, WrittenObjectIsFoundByItsIdText) {
  // The id is written as raw bytes but looked up as lower-case hex text: AB 01 FE becomes
  // "ab01fe".
  Bytes id = {0xAB, 0x01, 0xFE}, random(20);
  // Twenty distinct bytes, C0 to D3, so a shifted or shortened value would not compare equal.
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<uint8_t>(0xC0 + i);
  CSSM_DATA i = view(id), r = view(random);
  ASSERT_EQ(TI_WritePkcs11VidRandom(ctx_.get(), kPin, nullptr, &i, &r), 0);

  Bytes value;
  EXPECT_EQ(read("ab01fe", &value), 0);
  EXPECT_EQ(value, random);
  // An id that differs in its last digit and an empty id both give -1, so the lookup neither
  // matches on a prefix nor falls back to whatever object is there.
  EXPECT_EQ(read("ab01ff", &value), -1);
  EXPECT_EQ(read("", &value), -1);

  // The peer sees a private data object of this application.
  tk_test::TempDir dir;
  const auto out = peers_test::run({"pkcs11-tool", "--module", kModule, "--login", "--pin", kPin,
                                    "--read-object", "--type", "data", "--application-label",
                                    "Accredited PKI Application", "--label", "R4VID=ab01fe",
                                    "--output-file", dir.file("r")});
  ASSERT_EQ(out.status, 0) << out.output;
  std::ifstream in(dir.file("r"), std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), random);
}

TEST_F(VidRandom, RefusesAnEmptyIdAndAWrongPin) {
  Bytes empty, random = {1, 2, 3};
  CSSM_DATA i = view(empty), r = view(random);
  EXPECT_EQ(TI_WritePkcs11VidRandom(ctx_.get(), kPin, nullptr, &i, &r), -1);
  Bytes id = {0x01};
  // i still holds the pointer and size of the empty vector, so it is pointed at the new id before
  // the PIN is tested; otherwise the empty id could decide the result.
  i = view(id);
  EXPECT_EQ(TI_WritePkcs11VidRandom(ctx_.get(), "9999", nullptr, &i, &r), int(CKR_PIN_INCORRECT));
  std::string text = "01";
  CSSM_DATA t = view(text), out{0, nullptr};
  EXPECT_EQ(T_ReadPkcs11VidRandom(ctx_.get(), "9999", nullptr, &t, &out), int(CKR_PIN_INCORRECT));
  // A refused read leaves out untouched, so there is nothing to free here.
  EXPECT_EQ(out.Data, nullptr);
  EXPECT_EQ(TI_WritePkcs11VidRandom(nullptr, kPin, nullptr, &i, &r), 40000);
}

}  // namespace
