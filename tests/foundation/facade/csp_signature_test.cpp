// The CryptoAPI variants: the smart-card provider is absent on these
// machines; the default provider verifies signatures stored least
// significant byte first where there is CryptoAPI (Windows, Wine), and
// answers "no provider" elsewhere.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/facade/signature.h"
#include "pk_calls.h"
#include "support/toolkit_context.h"

namespace facade_test {
namespace {

// Checks signing through the card provider and verifying through the default one, on a context and
// message made fresh for each test. The signature to verify is made by the ordinary T_SignData and
// then reversed, so both byte orders of one valid signature are at hand. Argument errors are
// expected alike on every platform, while the outcome of a real verification depends on the build.
class CspSignature : public ::testing::Test {
 protected:
  tk_test::ContextPtr ctx = tk_test::open_context();
  const Bytes message = bytes_of("signed with a key on a card");
};

TEST_F(CspSignature, TheCardProviderIsAbsentAndOnlyCode2IsTaken) {
  const CSSM_DATA data = data_of(message);
  CSSM_DATA out{0, nullptr};
  EXPECT_EQ(T_SignDataWithCSP(ctx.get(), T_PK_RSA_SHA256, &data, &out), 60004);
  EXPECT_EQ(T_SignDataWithCSP(ctx.get(), T_PK_RSA_SHA1, &data, &out), 40020);
  EXPECT_EQ(ctx->lastError, 40020);
  EXPECT_EQ(out.Data, nullptr);
  // A missing context and empty data get their own codes rather than 40020, so they are reported
  // ahead of the absent provider.
  EXPECT_EQ(T_SignDataWithCSP(nullptr, T_PK_RSA_SHA1, &data, &out), 60000);
  const CSSM_DATA empty{0, nullptr};
  EXPECT_EQ(T_SignDataWithCSP(ctx.get(), T_PK_RSA_SHA1, &empty, &out), 60001);
}

TEST_F(CspSignature, TheDefaultProviderVerifiesReversedSignatures) {
  const KeyPair pair = generate(ctx.get(), T_PK_RSA_SHA1, 1024);
  ASSERT_EQ(pair.rc, 0);
  const CSSM_DATA priv = data_of(pair.privateKey), pub = data_of(pair.publicKey),
                  data = data_of(message);
  CSSM_DATA out{0, nullptr};
  ASSERT_EQ(T_SignData(ctx.get(), T_PK_RSA_SHA1, 0, nullptr, &priv, nullptr, &data, &out), 0);
  const Bytes bigEndian = take(out);
  // With a 1024-bit key the signature has 128 bytes, so byte 0 moves to position 127.
  Bytes reversed(bigEndian.rbegin(), bigEndian.rend());
  const CSSM_DATA stored = data_of(reversed), asSigned = data_of(bigEndian);
  EXPECT_EQ(T_VerifyDataWithCSP(ctx.get(), T_PK_RSA_SHA256, &pub, &data, &stored), 60004);
  const CSSM_DATA empty{0, nullptr};
  EXPECT_EQ(T_VerifyDataWithCSP(ctx.get(), T_PK_RSA_SHA1, &pub, &data, &empty), 60001);
#ifdef _WIN32
  EXPECT_EQ(T_VerifyDataWithCSP(ctx.get(), T_PK_RSA_SHA1, &pub, &data, &stored), 0);
  EXPECT_EQ(T_VerifyDataWithCSP(ctx.get(), T_PK_RSA_SHA1, &pub, &data, &asSigned), 30029);
  // This changes the buffer that stored also points to, so the good signature must be verified
  // before it. The last call below therefore passes an altered signature too, yet expects 40020
  // for the unusable key, not 30029.
  reversed[5] ^= 1;
  const CSSM_DATA tampered = data_of(reversed);
  EXPECT_EQ(T_VerifyDataWithCSP(ctx.get(), T_PK_RSA_SHA1, &pub, &data, &tampered), 30029);
  const Bytes garbage = bytes_of("no key");
  const CSSM_DATA bad = data_of(garbage);
  EXPECT_EQ(T_VerifyDataWithCSP(ctx.get(), T_PK_RSA_SHA1, &bad, &data, &stored), 40020);
#else
  EXPECT_EQ(T_VerifyDataWithCSP(ctx.get(), T_PK_RSA_SHA1, &pub, &data, &stored), 40020);
  EXPECT_EQ(T_VerifyDataWithCSP(ctx.get(), T_PK_RSA_SHA1, &pub, &data, &asSigned), 40020);
#endif
}

}  // namespace
}  // namespace facade_test
