// T_Digest over the published vectors of every digest code, and its
// failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "facade_calls.h"
#include "foundation/facade/digest.h"
#include "support/toolkit_context.h"
#include "support/vector_file.h"

namespace facade_test {
namespace {

// Runs T_Digest against vector files and against bad arguments. A table ties each hash code to its
// file, and a helper makes the call and returns the code, the digest and whether the output record
// came back empty. The vector test expands repeated messages before hashing, and the failure test
// goes through the helper or calls T_Digest directly where a pointer must be null.
struct DigestCode {
  int code;
  const char* vectors;
};

const DigestCode kCodes[] = {
    {T_HASH_MD2, "md2"},
    {T_HASH_MD5, "md5"},
    {T_HASH_SHA1, "sha1"},
    {T_HASH_MD4, "md4"},
    {T_HASH_RIPEMD160, "ripemd160"},
    {T_HASH_HAS160, "has160"},
    {T_HASH_SHA256, "sha256"},
    {T_HASH_SHA384, "sha384"},
    {T_HASH_SHA512, "sha512"},
};

struct Digested {
  int rc;
  Bytes digest;
  bool emptyOut;
};

Digested digest(T_CONTEXT* ctx, int code, const CSSM_DATA& in) {
  static uint8_t stale[7];
  CSSM_DATA out{sizeof stale, stale};  // a caller's leftover: replaced or emptied, never freed
  const int rc = T_Digest(ctx, code, &in, &out);
  // Must be read before take, which resets the record and would make every result look empty.
  const bool empty = out.Length == 0 && out.Data == nullptr;
  return {rc, take(out), empty};
}

// Writes count copies of unit end to end: "abc" three times gives 9 bytes, copied to offsets 0, 3
// and 6. An empty unit gives an empty buffer, so the loop is not entered and its step of 0 does no
// harm.
Bytes repeated(const Bytes& unit, uint64_t count) {
  Bytes bytes(unit.size() * static_cast<std::size_t>(count));
  for (std::size_t at = 0; at < bytes.size(); at += unit.size()) {
    std::copy(unit.begin(), unit.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return bytes;
}

TEST(Digest, PublishedVectorsOfEveryCode) {
  auto ctx = tk_test::open_context();
  ASSERT_NE(ctx, nullptr);
  for (const DigestCode& code : kCodes) {
    const auto cases = tk_test::load_vectors(std::string("hashes/") + code.vectors + ".txt");
    // Without this check a vector file that yields no cases would let the test pass with nothing
    // hashed.
    ASSERT_FALSE(cases.empty()) << code.vectors;
    for (const auto& c : cases) {
      if (c.has("Seed")) continue;  // Monte Carlo chains test the cores, not the facade
      SCOPED_TRACE(c.where());
      Bytes msg = c.bytes("Msg");
      if (c.has("Repeat")) msg = repeated(msg, c.number("Repeat"));
      // A leftover value, so that the 0 expected below proves a successful call clears the error.
      ctx->lastError = 123;
      const Digested d = digest(ctx.get(), code.code, data_of(msg));
      ASSERT_EQ(d.rc, 0);
      EXPECT_EQ(ctx->lastError, 0);
      EXPECT_EQ(tk_test::to_hex(d.digest), tk_test::to_hex(c.bytes("Digest")));
    }
  }
}

TEST(Digest, EmptyBufferWithoutDataIsTheEmptyMessage) {
  auto ctx = tk_test::open_context();
  // A null pointer is accepted with length 0 only; the failure test shows length 3 with a null
  // pointer giving 30016.
  const Digested d = digest(ctx.get(), T_HASH_SHA1, CSSM_DATA{0, nullptr});
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(tk_test::to_hex(d.digest), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Digest, Failures) {
  auto ctx = tk_test::open_context();
  const Bytes msg = tk_test::bytes_of("abc");

  Digested d = digest(ctx.get(), 9, data_of(msg));
  EXPECT_EQ(d.rc, 30015);
  EXPECT_EQ(ctx->lastError, 30015);
  EXPECT_TRUE(d.emptyOut);
  EXPECT_EQ(digest(ctx.get(), -1, data_of(msg)).rc, 30015);

  // A length without data is not read.
  d = digest(ctx.get(), T_HASH_SHA1, CSSM_DATA{3, nullptr});
  EXPECT_EQ(d.rc, 30016);
  EXPECT_TRUE(d.emptyOut);

  const CSSM_DATA in = data_of(msg);
  CSSM_DATA out{};
  EXPECT_EQ(T_Digest(ctx.get(), T_HASH_SHA1, nullptr, &out), 30000);
  EXPECT_EQ(T_Digest(ctx.get(), T_HASH_SHA1, &in, nullptr), 30001) << "no output record";
  // With no context there is nowhere to store an error, so the return value is all the caller
  // gets.
  EXPECT_EQ(T_Digest(nullptr, T_HASH_SHA1, &in, &out), -1);

  auto bare = tk_test::new_context();  // the toolkit start has not run
  EXPECT_EQ(T_Digest(bare.get(), T_HASH_SHA1, &in, &out), 30000);
  EXPECT_EQ(bare->lastError, 30000);
  EXPECT_EQ(out.Data, nullptr);
}

}  // namespace
}  // namespace facade_test
