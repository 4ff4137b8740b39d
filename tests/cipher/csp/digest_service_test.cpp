// The digest service against the direct digest functions, and its rules.
#include "cipher/csp/digest_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <vector>

#include "cipher/base/last_error.h"
#include "cipher/csp/builders.h"
#include "cipher/digest/has160.h"
#include "cipher/digest/md2.h"
#include "cipher/digest/md4.h"
#include "cipher/digest/md5.h"
#include "cipher/digest/ripemd160.h"
#include "cipher/digest/sha1.h"
#include "cipher/digest/sha256.h"
#include "cipher/digest/sha512.h"
#include "support/csp_holder.h"
#include "support/vector_file.h"

namespace {

using tk_test::Bytes;
using tk_test::CspHolder;

// An arbitrary module handle passed to each service call. The results expected here depend on the
// context handle, not on this number.
constexpr CSSM_CSP_HANDLE kCsp = 100;

// Turns a digest function into a plain function from message to digest. Digest and Size are
// template arguments, so each use has the one signature that Algorithm::digest can hold. Size has
// to be the length Digest writes, because the output buffer is made from it.
template <void (*Digest)(uint8_t*, const uint8_t*, uint32_t), uint32_t Size>
Bytes direct(const Bytes& m) {
  Bytes out(Size);
  Digest(out.data(), m.data(), static_cast<uint32_t>(m.size()));
  return out;
}

// The same for digest functions that also report their output length. The reported length is not
// looked at; the result is Size bytes long whatever it says.
template <void (*Digest)(uint8_t*, uint32_t*, const uint8_t*, uint32_t), uint32_t Size>
Bytes direct_with_length(const Bytes& m) {
  Bytes out(Size);
  uint32_t length = 0;
  Digest(out.data(), &length, m.data(), static_cast<uint32_t>(m.size()));
  return out;
}

struct Algorithm {
  uint32_t id;
  Bytes (*digest)(const Bytes&);
};

// Every id the service accepts, with the direct function it must equal.
const Algorithm kAlgorithms[] = {
    {CSSM_ALGID_MD2, direct<MD2_Digest, MD2_DIGEST_SIZE>},
    {CSSM_ALGID_MD4, direct<MD4_Digest, MD4_DIGEST_SIZE>},
    {CSSM_ALGID_MD5, direct<MD5_Digest, MD5_DIGEST_SIZE>},
    {CSSM_ALGID_SHA1, direct<SHA1_Digest, SHA1_DIGEST_SIZE>},
    {CSSM_ALGID_RIPEMD, direct<RIPEMD160_Digest, RIPEMD160_DIGEST_SIZE>},
    {ALGID_HAS160, direct<HAS160_Digest, HAS160_DIGEST_SIZE>},
    {ALGID_SHA256, direct_with_length<SHA256_Digest, SHA256_DIGEST_SIZE>},
    {ALGID_SHA384, direct_with_length<SHA384_Digest, SHA384_DIGEST_SIZE>},
    {ALGID_SHA512, direct_with_length<SHA512_Digest, SHA512_DIGEST_SIZE>},
    {CSSM_ALGID_MD5WithRSA, direct<MD5_Digest, MD5_DIGEST_SIZE>},
    {CSSM_ALGID_MD2WithRSA, direct<MD2_Digest, MD2_DIGEST_SIZE>},
    {CSSM_ALGID_SHA1WithRSA, direct<SHA1_Digest, SHA1_DIGEST_SIZE>},
    {ALGID_SHA1WithDSA, direct<SHA1_Digest, SHA1_DIGEST_SIZE>},
    {ALGID_HAS160WithKCDSA, direct<HAS160_Digest, HAS160_DIGEST_SIZE>},
};

// A digest context whose AlgorithmType is set directly (the builders reach
// only the nine digest ids).
class DigestContext {
 public:
  // The context is built as an ordinary digest context and its algorithm id is then overwritten,
  // so a test can also set ids the service must refuse, such as DES.
  explicit DigestContext(uint32_t algorithmId)
      : toolkit_(tk_test::open_context()), holder_(toolkit_.get(), CSP_CreateDigestContext) {
    holder_.header().AlgorithmType = algorithmId;
  }
  CSSM_CC_HANDLE handle() const { return holder_.handle(); }
  CSP_CONTEXT* context() const { return holder_.context(); }

 private:
  // Declared before holder_, which is built from its raw pointer. Members are destroyed in reverse
  // order, so the toolkit context outlives the holder.
  tk_test::ContextPtr toolkit_;
  CspHolder holder_;
};

// Wraps bytes without copying them, so p must outlive the result. The const_cast is there because
// CSSM_DATA has only a non-const pointer, even for input.
CSSM_DATA data_of(const uint8_t* p, std::size_t n) {
  return {static_cast<uint32_t>(n), const_cast<uint8_t*>(p)};
}

// Splits msg into buffers of the given sizes in turn (a size 0 is an empty
// buffer with Data set) and hands them over `perCall` buffers per update.
std::vector<std::vector<CSSM_DATA>> split(const Bytes& msg, std::span<const std::size_t> sizes,
                                          std::size_t perCall) {
  // Starts with one empty call so that back() is valid from the first pass. With sizes {3, 0, 61}
  // and 65 bytes the buffers are 3, 0, 61 and 1 long: four calls when perCall is 1, one call when
  // it is 1000.
  std::vector<std::vector<CSSM_DATA>> calls(1);
  std::size_t at = 0;
  // The sizes repeat until the message is used up, so at least one of them must be above zero or
  // the loop would not end.
  for (std::size_t i = 0; at < msg.size(); ++i) {
    const std::size_t n = std::min(sizes[i % sizes.size()], msg.size() - at);
    if (calls.back().size() == perCall) calls.emplace_back();
    calls.back().push_back(data_of(msg.data() + at, n));
    at += n;
  }
  // An empty message leaves the first call without buffers. Dropping it means length 0 is tested
  // as init followed directly by final; an update with count 0 would be refused.
  if (calls.back().empty()) calls.pop_back();
  return calls;
}

// Finishes the digest and returns it at the length the service stored. The 100 bytes exceed the
// longest digest here, the 64 of SHA-512. EXPECT is used because a failed ASSERT returns without a
// value, which a function returning Bytes cannot do.
Bytes final_digest(CSSM_CC_HANDLE handle) {
  uint8_t out[100];
  CSSM_DATA digest = {sizeof out, out};
  EXPECT_EQ(CSP_DigestDataFinal(kCsp, handle, &digest), 0);
  return Bytes(out, out + digest.Length);
}

TEST(CspDigestService, EqualsTheDirectFunctionForEveryIdAndSplit) {
  // Lengths on both sides of the padding and block limits. With 64-byte blocks, 55 bytes plus one
  // marker byte and an 8-byte length fill a block exactly, and 56 need a second one. For SHA-512
  // the same happens at 111, as 111 + 1 + 16 = 128.
  const std::size_t lengths[] = {0, 1, 55, 56, 63, 64, 65, 111, 112, 127, 128, 129, 1000};
  // The patterns reach block limits in different ways: 3 + 61 fills 64 bytes across an empty
  // buffer, 127 + 1 fills 128, and 17 drifts against both block sizes with an empty buffer after
  // each full piece.
  const std::vector<std::size_t> patterns[] = {{1000}, {1}, {3, 0, 61}, {64}, {127, 1}, {17, 0}};
  Bytes msg(1000);
  // The values repeat only after 256 bytes, so neighbouring blocks differ and a block hashed twice
  // or out of order changes the digest.
  for (std::size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i * 7 + 3);

  for (const Algorithm& alg : kAlgorithms) {
    for (const std::size_t length : lengths) {
      const Bytes m(msg.begin(), msg.begin() + static_cast<std::ptrdiff_t>(length));
      const Bytes want = alg.digest(m);
      for (const auto& pattern : patterns) {
        // One buffer per update, or all of them in a single update: the most a message can give is
        // 1000 one-byte buffers.
        for (const std::size_t perCall : {std::size_t{1}, std::size_t{1000}}) {
          DigestContext ctx(alg.id);
          ASSERT_EQ(CSP_DigestDataInit(kCsp, ctx.handle(), nullptr), 0) << alg.id;
          for (const auto& call : split(m, pattern, perCall)) {
            ASSERT_EQ(CSP_DigestDataUpdate(kCsp, ctx.handle(), call.data(),
                                           static_cast<uint32_t>(call.size())),
                      0);
          }
          EXPECT_EQ(final_digest(ctx.handle()), want)
              << "id " << alg.id << " length " << length << " pieces " << pattern[0] << " per "
              << perCall;
        }
      }
    }
  }
}

TEST(CspDigestService, OutputBufferRules) {
  // length is the capacity stated to the final, data tells whether a buffer comes with it, and
  // code is the last error expected on refusal.
  struct Case {
    uint32_t id;
    uint32_t length;
    bool data;
    int result;
    uint32_t code;
  };
  // SHA-256 needs 32 bytes, so 31 is refused and 32 is just enough. The last two rows give only
  // one half of an output, a buffer of length 0 or a length without a buffer. Both are bad data,
  // unlike an output with neither, for which the service allocates.
  const Case cases[] = {
      {ALGID_SHA512, 100, true, 0, 0},
      {ALGID_SHA256, 31, true, -1, CSP_ERR_BUFFER_TOO_SMALL},
      {ALGID_SHA256, 32, true, 0, 0},
      {ALGID_SHA256, 0, true, -1, CSP_ERR_BAD_DATA},
      {ALGID_SHA256, 32, false, -1, CSP_ERR_BAD_DATA},
  };
  const Bytes m = tk_test::bytes_of("abc");
  for (const Case& c : cases) {
    // The result is dereferenced without a check against the end, so an id used in cases must also
    // have a row in kAlgorithms.
    const Algorithm& alg = *std::find_if(std::begin(kAlgorithms), std::end(kAlgorithms),
                                         [&](const Algorithm& a) { return a.id == c.id; });
    DigestContext ctx(c.id);
    ASSERT_EQ(CSP_DigestDataInit(kCsp, ctx.handle(), nullptr), 0);
    CSSM_DATA in = data_of(m.data(), m.size());
    ASSERT_EQ(CSP_DigestDataUpdate(kCsp, ctx.handle(), &in, 1), 0);
    // The extra byte keeps data() non-null for the row with length 0, which has to pass a real
    // pointer.
    std::vector<uint8_t> buffer(c.length + 1);
    CSSM_DATA out = {c.length, c.data ? buffer.data() : nullptr};
    // A marker value: a successful final must leave the last error alone, and a failing one must
    // replace it.
    CSP_SetLastError(4242);
    EXPECT_EQ(CSP_DigestDataFinal(kCsp, ctx.handle(), &out), c.result) << c.id << "/" << c.length;
    if (c.result == 0) {
      EXPECT_EQ(Bytes(out.Data, out.Data + out.Length), alg.digest(m));
      EXPECT_EQ(CSP_GetLastError(), 4242u);
    } else {
      EXPECT_EQ(CSP_GetLastError(), c.code);
      EXPECT_EQ(out.Length, c.length) << "a failed final leaves the output as it was";
      // The second final has room enough and still gives the digest of "abc", so the refused one
      // neither ended the digest nor altered its state.
      EXPECT_EQ(final_digest(ctx.handle()), alg.digest(m)) << "and the digest under way";
    }
  }
}

TEST(CspDigestService, EmptyOutputReceivesAFreshBlockOfTheDigestLength) {
  for (const Algorithm& alg : kAlgorithms) {
    DigestContext ctx(alg.id);
    ASSERT_EQ(CSP_DigestDataInit(kCsp, ctx.handle(), nullptr), 0);
    // Length 0 together with a null Data asks the service to allocate. No update has run, so the
    // digest is that of the empty message.
    CSSM_DATA out = {0, nullptr};
    ASSERT_EQ(CSP_DigestDataFinal(kCsp, ctx.handle(), &out), 0);
    ASSERT_NE(out.Data, nullptr);
    EXPECT_EQ(Bytes(out.Data, out.Data + out.Length), alg.digest({}));
    // The block belongs to the caller and is released with free.
    std::free(out.Data);
  }
}

TEST(CspDigestService, UpdateStopsAtABufferWithoutDataAfterHashingTheOnesBefore) {
  const Bytes first = tk_test::bytes_of("first");
  DigestContext ctx(CSSM_ALGID_SHA1);
  ASSERT_EQ(CSP_DigestDataInit(kCsp, ctx.handle(), nullptr), 0);
  // A length of 4 with no Data is an error, whereas an empty buffer that has Data set is accepted.
  CSSM_DATA buffers[2] = {data_of(first.data(), first.size()), {4, nullptr}};
  EXPECT_EQ(CSP_DigestDataUpdate(kCsp, ctx.handle(), buffers, 2), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_BAD_DATA);
  // The state holds "first" after the failed update. A caller who repeated the whole array would
  // therefore hash that part twice.
  EXPECT_EQ(final_digest(ctx.handle()), (direct<SHA1_Digest, 20>(first)));
}

TEST(CspDigestService, FailuresAndTheirCodes) {
  const tk_test::ContextPtr toolkit = tk_test::open_context();
  CspHolder symmetric(toolkit.get(), CSP_CreateSymmetricContext);
  CspHolder badCode(toolkit.get(), CSP_CreateDigestContext);
  // The builder is given a code for which init later finds no digest; the table expects the
  // refusal from init.
  CSP_SetDigestAlgorithm(badCode.session(), badCode.get(), 9);
  // des carries an id that is no digest, fresh never gets a successful init, and sha1 is
  // initialised before the table runs.
  DigestContext des(CSSM_ALGID_DES), fresh(CSSM_ALGID_MD5), sha1(CSSM_ALGID_SHA1);
  uint8_t byte = 0;
  CSSM_DATA one = {1, &byte};
  uint8_t out[64];
  CSSM_DATA digest = {sizeof out, out};

  struct Case {
    const char* what;
    // One signature for all operations lets the table hold them as function pointers. The lambdas
    // convert to it because they capture nothing; each ignores the arguments it does not need.
    int (*run)(CSSM_CC_HANDLE, CSSM_DATA*, CSSM_DATA*, const CSSM_CONTEXT*);
    CSSM_CC_HANDLE handle;
    uint32_t code;
  };
  auto init = [](CSSM_CC_HANDLE h, CSSM_DATA*, CSSM_DATA*, const CSSM_CONTEXT* c) {
    return CSP_DigestDataInit(kCsp, h, c);
  };
  auto update = [](CSSM_CC_HANDLE h, CSSM_DATA* in, CSSM_DATA*, const CSSM_CONTEXT*) {
    return CSP_DigestDataUpdate(kCsp, h, in, 1);
  };
  auto finish = [](CSSM_CC_HANDLE h, CSSM_DATA*, CSSM_DATA* o, const CSSM_CONTEXT*) {
    return CSP_DigestDataFinal(kCsp, h, o);
  };
  // The count stays 1, so the null array is the only thing wrong. updateNone does the reverse,
  // with a good array and a count of 0.
  auto updateNull = [](CSSM_CC_HANDLE h, CSSM_DATA*, CSSM_DATA*, const CSSM_CONTEXT*) {
    return CSP_DigestDataUpdate(kCsp, h, nullptr, 1);
  };
  auto updateNone = [](CSSM_CC_HANDLE h, CSSM_DATA* in, CSSM_DATA*, const CSSM_CONTEXT*) {
    return CSP_DigestDataUpdate(kCsp, h, in, 0);
  };
  auto finalNull = [](CSSM_CC_HANDLE h, CSSM_DATA*, CSSM_DATA*, const CSSM_CONTEXT*) {
    return CSP_DigestDataFinal(kCsp, h, nullptr);
  };
  const Case cases[] = {
      {"init, no context", init, 0, CSP_ERR_NO_CONTEXT},
      {"update, no context", update, 0, CSP_ERR_NO_CONTEXT},
      {"final, no context", finish, 0, CSP_ERR_NO_CONTEXT},
      {"init, symmetric context", init, symmetric.handle(), CSP_ERR_CONTEXT_TYPE},
      {"init, DES id", init, des.handle(), CSP_ERR_UNKNOWN_ALGORITHM},
      {"init, hash code 9", init, badCode.handle(), CSP_ERR_UNKNOWN_ALGORITHM},
      {"update before init", update, fresh.handle(), CSP_ERR_SLOT_FAILED},
      {"final before init", finish, fresh.handle(), CSP_ERR_SLOT_FAILED},
      {"update, null array", updateNull, sha1.handle(), CSP_ERR_NULL_POINTER},
      {"update, count 0", updateNone, sha1.handle(), CSP_ERR_ZERO_COUNT},
      {"final, null output", finalNull, sha1.handle(), CSP_ERR_NULL_POINTER},
  };
  // With a digest under way, the rows using sha1 can fail only because of their arguments and not
  // for want of a state.
  ASSERT_EQ(CSP_DigestDataInit(kCsp, sha1.handle(), nullptr), 0);
  for (const Case& c : cases) {
    CSP_SetLastError(4242);
    EXPECT_EQ(c.run(c.handle, &one, &digest, nullptr), -1) << c.what;
    EXPECT_EQ(CSP_GetLastError(), c.code) << c.what;
  }
  // An init given a CSSM_CONTEXT besides the handle is refused: its work on
  // a copy would be lost to the update and final.
  CSP_SetLastError(4242);
  EXPECT_EQ(CSP_DigestDataInit(kCsp, fresh.handle(), &fresh.context()->header), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_NO_CONTEXT);
  // The refused init left no state behind in the context.
  EXPECT_EQ(fresh.context()->algorithmState, nullptr);
  // The three refused calls on sha1 did not end its digest.
  EXPECT_EQ(CSP_DigestDataFinal(kCsp, sha1.handle(), &digest), 0);
}

TEST(CspDigestService, FinalEndsTheDigestAndInitStartsOver) {
  const Bytes abc = tk_test::bytes_of("abc"), xyz = tk_test::bytes_of("xyz");
  DigestContext ctx(ALGID_SHA256);
  CSSM_DATA a = data_of(abc.data(), abc.size()), x = data_of(xyz.data(), xyz.size());
  ASSERT_EQ(CSP_DigestDataInit(kCsp, ctx.handle(), nullptr), 0);
  ASSERT_EQ(CSP_DigestDataUpdate(kCsp, ctx.handle(), &a, 1), 0);
  // A second init drops the digest under way (the leak checker watches its state).
  ASSERT_EQ(CSP_DigestDataInit(kCsp, ctx.handle(), nullptr), 0);
  ASSERT_EQ(CSP_DigestDataUpdate(kCsp, ctx.handle(), &x, 1), 0);
  // Only "xyz" counts; the "abc" hashed before the second init is gone.
  EXPECT_EQ(final_digest(ctx.handle()), (direct_with_length<SHA256_Digest, 32>(xyz)));
  // The final clears the context's state pointer, which is why the next final fails like one made
  // before any init.
  EXPECT_EQ(ctx.context()->algorithmState, nullptr);

  uint8_t out[32];
  CSSM_DATA digest = {sizeof out, out};
  EXPECT_EQ(CSP_DigestDataFinal(kCsp, ctx.handle(), &digest), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_SLOT_FAILED);
}

// A state belongs to the digest it was started for: when the context's
// algorithm changes under it, the slots refuse instead of running another
// digest over it.
TEST(CspDigestService, SlotsRefuseAStateOfAnotherDigest) {
  DigestContext ctx(CSSM_ALGID_MD2);
  ASSERT_EQ(CSP_DigestDataInit(kCsp, ctx.handle(), nullptr), 0);
  // Changed directly in the record, with no new init, so the MD2 state now stands under a SHA-512
  // id.
  ctx.context()->header.AlgorithmType = ALGID_SHA512;
  uint8_t byte = 1;
  CSSM_DATA in = {1, &byte};
  EXPECT_EQ(CSP_DigestDataUpdate(kCsp, ctx.handle(), &in, 1), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_SLOT_FAILED);
  ctx.context()->header.AlgorithmType = CSSM_ALGID_MD2WithRSA;  // the same digest
  // Equal to the digest of nothing: the refused update added no byte, and the state is still
  // usable once the id names its digest again.
  EXPECT_EQ(final_digest(ctx.handle()), (direct<MD2_Digest, 16>({})));

  void* state = nullptr;
  // The slots called directly, without a context: an id that is no digest, no place to store the
  // state, and no state to update.
  EXPECT_EQ(HASH_CspInit(&state, CSSM_ALGID_DES), -1);
  EXPECT_EQ(HASH_CspInit(nullptr, CSSM_ALGID_SHA1), -1);
  EXPECT_EQ(HASH_CspUpdate(&in, nullptr, CSSM_ALGID_SHA1), -1);
}

}  // namespace
