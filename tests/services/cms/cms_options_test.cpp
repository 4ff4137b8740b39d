// The CMS options, session key and key parameters of the verification
// context, as the control and the certificate services set and read them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "env/alloc.h"
#include "services/cms/cms_options.h"
#include "storage/config/verify_context.h"
#include "support/toolkit_context.h"

namespace {

// A verification context as the toolkit start makes it, freed with
// everything it holds.
class CmsOptions : public ::testing::Test {
 protected:
  // Destroyed only after TearDown has run, so the verification context is freed while its owner
  // still exists.
  tk_test::ContextPtr ctx = tk_test::open_context();
  T_VERIFY_CONTEXT* vctx = nullptr;

  void SetUp() override {
    // Three fields are set below. The tests count on the others starting empty, such as the
    // missing sessionKey behind the first 30034.
    vctx = static_cast<T_VERIFY_CONTEXT*>(T_Alloc(ctx.get(), 1, sizeof(T_VERIFY_CONTEXT)));
    vctx->owner = ctx.get();
    vctx->digestAlg = 2;
    vctx->contentCipher = 10;
    ctx->verifyCtx = vctx;
  }
  void TearDown() override { TI_FreeVerifyContext(ctx.get()); }

  // Makes both the descriptor and its bytes toolkit blocks, since the context frees what it holds.
  // The length leaves out the terminator: "params" gives 6.
  CSSM_DATA* held(const char* text) {
    auto* data = static_cast<CSSM_DATA*>(T_Alloc(ctx.get(), 1, sizeof(CSSM_DATA)));
    data->Length = static_cast<uint32_t>(std::strlen(text));
    data->Data = static_cast<uint8_t*>(T_Alloc(ctx.get(), 1, data->Length));
    std::memcpy(data->Data, text, data->Length);
    return data;
  }
  // For copies the caller owns: it frees the block and empties the descriptor. On a lent block it
  // would free what the context still holds.
  static std::string text(CSSM_DATA& data) {
    std::string s(reinterpret_cast<const char*>(data.Data), data.Length);
    T_Free(nullptr, data.Data);
    data = CSSM_DATA{0, nullptr};
    return s;
  }
};

TEST_F(CmsOptions, CodesChangeOnlyWhenAboveZeroOptionsAlways) {
  // The codes 0 and -1 leave 2 and 10 in place, while the content option 0 is stored as given.
  EXPECT_EQ(T_SetCMSOptions(ctx.get(), 0, -1, 1, 0, 1), 0);
  EXPECT_EQ(vctx->digestAlg, 2);
  EXPECT_EQ(vctx->contentCipher, 10);
  EXPECT_EQ(vctx->certInclusion, 1);
  EXPECT_EQ(vctx->contentInclusion, 0);
  EXPECT_EQ(vctx->contentInfoWrap, 1);
  EXPECT_EQ(T_SetCMSOptions(ctx.get(), 6, 3, 2, 1, 0), 0);
  EXPECT_EQ(vctx->oaep, 0);
  // Again -1 and 0 change no code, so the 6 and 3 set above are what the getter returns below.
  EXPECT_EQ(T_SetCMSOptionsEx(ctx.get(), -1, 0, 2, 1, 0, 1), 0);
  EXPECT_EQ(vctx->oaep, 1);
  // wrap starts at 7 because 0 is expected: a getter that skipped it would show.
  int digest = 0, cipher = 0, cert = 0, content = 0, wrap = 7;
  EXPECT_EQ(T_GetCMSOptions(ctx.get(), &digest, &cipher, &cert, &content, &wrap), 0);
  EXPECT_EQ((std::array{digest, cipher, cert, content, wrap}), (std::array{6, 3, 2, 1, 0}));
}

TEST_F(CmsOptions, SessionKeyCopiesAndTheMissingOnes) {
  CSSM_DATA key{0, nullptr}, iv{0, nullptr};
  EXPECT_EQ(T_GetSessionKey(ctx.get(), &key, &iv), 30034);  // before any enveloping
  EXPECT_EQ(ctx->lastError, 30034);
  vctx->sessionKey = held("0123456789abcdef");
  // A null iv asks for the key alone, so the missing IV is no error here.
  EXPECT_EQ(T_GetSessionKey(ctx.get(), &key, nullptr), 0);
  EXPECT_EQ(text(key), "0123456789abcdef");
  // text() left key empty, so a null pointer afterwards shows that the failed call delivered no
  // key.
  EXPECT_EQ(T_GetSessionKey(ctx.get(), &key, &iv), 30034);
  EXPECT_EQ(key.Data, nullptr);  // not handed out half
  vctx->sessionIv = held("ivivivivivivivi!");
  EXPECT_EQ(T_GetSessionKey(ctx.get(), &key, &iv), 0);
  EXPECT_EQ(text(key), "0123456789abcdef");
  EXPECT_EQ(text(iv), "ivivivivivivivi!");
  EXPECT_NE(vctx->sessionKey->Data, nullptr);  // the held ones stay
}

TEST_F(CmsOptions, KeyParametersAreLentNotCopied) {
  // The length 5 is a marker that shows whether the call writes to out when nothing is held.
  CSSM_DATA out{5, nullptr};
  EXPECT_EQ(T_GetCMSKeyParams(ctx.get(), &out), 0);
  EXPECT_EQ(out.Length, 5u);  // nothing held: unchanged
  vctx->keyParams = held("params");
  EXPECT_EQ(T_GetCMSKeyParams(ctx.get(), &out), 0);
  // The same pointer, so out must not go through text(), which would free the context's own block.
  EXPECT_EQ(out.Data, vctx->keyParams->Data);
  EXPECT_EQ(out.Length, 6u);
}

TEST_F(CmsOptions, WithoutAVerificationContext) {
  EXPECT_EQ(T_SetCMSOptions(nullptr, 1, 1, 1, 1, 1), 60000);
  // Detached only for these calls; the fixture's vctx still points to the block.
  ctx->verifyCtx = nullptr;
  EXPECT_EQ(T_SetCMSOptions(ctx.get(), 1, 1, 1, 1, 1), 60000);
  EXPECT_EQ(ctx->lastError, 60000);
  CSSM_DATA out{0, nullptr};
  EXPECT_EQ(T_GetSessionKey(ctx.get(), &out, &out), 60000);
  EXPECT_EQ(T_GetCMSKeyParams(ctx.get(), &out), 60000);
  EXPECT_EQ(T_GetCMSOptions(ctx.get(), nullptr, nullptr, nullptr, nullptr, nullptr), 60000);
  // Put back for TearDown, which reaches the block only through ctx and would otherwise leak it.
  ctx->verifyCtx = vctx;
}

}  // namespace
