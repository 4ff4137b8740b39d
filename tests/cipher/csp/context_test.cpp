// The working context, attribute look-up, the last-error word and the
// descriptor look-ups of the digest and random families.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "cipher/base/last_error.h"
#include "cipher/csp/builders.h"
#include "cipher/csp/digest_service.h"
#include "cipher/csp/random_service.h"
#include "support/csp_holder.h"

namespace {

using tk_test::CspHolder;

// Planted in the last-error word before a call. It is at least 1000, so it is stored without the
// added 2000, and reading it back shows that the call in between wrote nothing.
constexpr uint32_t kSentinel = 4242;

TEST(CspLastError, StoresCodesBelow1000With2000AddedAndReturnsMinusOne) {
  // The pairs sit on both sides of the limit: 999 becomes 2999, while 1000 stays 1000. Code 0 also
  // counts as small and is stored as 2000.
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 2000},    {1, 2001},    {999, 2999},
                                                 {1000, 1000}, {1023, 1023}, {10304, 10304}};
  for (const auto& [code, stored] : cases) {
    EXPECT_EQ(CSP_SetLastError(code), -1);
    EXPECT_EQ(CSP_GetLastError(), stored) << code;
  }
}

TEST(CspLastError, SuccessLeavesTheWordAlone) {
  const tk_test::ContextPtr toolkit = tk_test::open_context();
  CspHolder holder(toolkit.get(), CSP_CreateDigestContext);
  CSP_SetDigestAlgorithm(holder.session(), holder.get(), 2);
  // Planted after the builder calls, so the final check covers only the digest service.
  CSP_SetLastError(kSentinel);
  ASSERT_EQ(CSP_DigestDataInit(100, holder.handle(), nullptr), 0);
  // Hash code 2 is SHA-1, whose digest has 20 bytes. No update is made, so the final call hashes
  // an empty message.
  uint8_t out[20];
  CSSM_DATA digest = {sizeof out, out};
  ASSERT_EQ(CSP_DigestDataFinal(100, holder.handle(), &digest), 0);
  EXPECT_EQ(CSP_GetLastError(), kSentinel);
}

TEST(CspContext, FindAttributeOnAContextWithoutAttributesIsAMissWith10304) {
  const tk_test::ContextPtr toolkit = tk_test::open_context();
  CspHolder holder(toolkit.get(), CSP_CreateDigestContext);
  CSP_SetLastError(kSentinel);
  EXPECT_EQ(CSP_FindContextAttribute(holder.context(), CSSM_ATTRIBUTE_KEY), nullptr);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_ATTRIBUTE_NOT_FOUND);

  // Planted again because the first miss has already left the same error code in the word, which
  // would hide a second miss that stored nothing.
  CSP_SetLastError(kSentinel);
  EXPECT_EQ(CSP_FindContextAttribute(nullptr, CSSM_ATTRIBUTE_KEY), nullptr);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_ATTRIBUTE_NOT_FOUND);
}

TEST(CspContext, FindAttributeTakesTheFirstOfItsTypeWithinTheCount) {
  // Two padding entries with different values test which one wins, and a key entry lies just past
  // the count of 3. The array does contain that key, so finding it would mean the count was
  // ignored.
  CSSM_CONTEXT_ATTRIBUTE attributes[4] = {};
  attributes[0].AttributeType = CSSM_ATTRIBUTE_MODE;
  attributes[1].AttributeType = CSSM_ATTRIBUTE_PADDING;
  attributes[1].Attribute.Uint32 = 1;
  attributes[2].AttributeType = CSSM_ATTRIBUTE_PADDING;
  attributes[2].Attribute.Uint32 = 2;
  attributes[3].AttributeType = CSSM_ATTRIBUTE_KEY;  // beyond the count
  CSP_CONTEXT context{};
  context.header.ContextAttributes = attributes;
  context.header.NumberOfAttributes = 3;

  CSSM_CONTEXT_ATTRIBUTE* padding = CSP_FindContextAttribute(&context, CSSM_ATTRIBUTE_PADDING);
  // Compares addresses: the look-up returns the entry in the caller's array, so changes made
  // through the result reach the context.
  EXPECT_EQ(padding, &attributes[1]);
  CSP_SetLastError(kSentinel);
  EXPECT_EQ(CSP_FindContextAttribute(&context, CSSM_ATTRIBUTE_KEY), nullptr);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_ATTRIBUTE_NOT_FOUND);
}

// Since the handle is the address itself, a context must not be moved or freed while its handle is
// in use. Handle 0 stands for no context.
TEST(CspContext, HandleIsTheContextsAddress) {
  CSP_CONTEXT context{};
  EXPECT_EQ(CSP_GetContext(csp::handle_of(&context)), &context);
  EXPECT_EQ(CSP_GetContext(0), nullptr);
}

TEST(CspContext, DuplicateCopiesTheHeaderAndSharesTheAttributes) {
  CSSM_CONTEXT_ATTRIBUTE attributes[2] = {};
  // The 77 goes into Reserved, which the copy must reset to 0, while the other four header values
  // must come through unchanged.
  CSSM_CONTEXT header = {CSSM_ALGCLASS_RANDOMGEN, CSSM_ALGID_MD5Random, 77, 2, attributes};
  CSP_CONTEXT* copy = CSP_DuplicateContext(&header);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->header.ContextType, CSSM_ALGCLASS_RANDOMGEN);
  EXPECT_EQ(copy->header.AlgorithmType, CSSM_ALGID_MD5Random);
  EXPECT_EQ(copy->header.Reserved, 0u);
  EXPECT_EQ(copy->header.NumberOfAttributes, 2u);
  // The copy points to the same array and does not own it, so the array has to outlive the copy.
  EXPECT_EQ(copy->header.ContextAttributes, attributes);
  EXPECT_EQ(copy->digestDescriptor, nullptr);
  EXPECT_EQ(copy->algorithmState, nullptr);
  EXPECT_EQ(copy->bufferedCount, 0u);
  // Frees the copy alone. The shared attributes are on this test's stack and must not be released
  // with it.
  std::free(copy);
  EXPECT_EQ(CSP_DuplicateContext(nullptr), nullptr);
}

TEST(CspContext, StagedInitsRefuseAGivenContextAndOneShotsFreeTheirCopy) {
  CSP_CONTEXT context{};
  const CSSM_CC_HANDLE handle = csp::handle_of(&context);
  // A staged operation keeps its progress in the context behind the handle from one call to the
  // next, so it works only without a separately given header; passing one yields null.
  EXPECT_EQ(csp::staged_context(handle, nullptr), &context);
  EXPECT_EQ(csp::staged_context(handle, &context.header), nullptr);

  // Without a header the one-shot object borrows the handle's context. That context is on the
  // stack here, so the destructor must free only a copy it made itself.
  const csp::OneShotContext own(handle, nullptr);
  EXPECT_EQ(own.get(), &context);
  // The copy is freed by the destructor; the leak checker watches it.
  const csp::OneShotContext copy(handle, &context.header);
  EXPECT_NE(copy.get(), nullptr);
  EXPECT_NE(copy.get(), &context);
}

// Every id 0..255: the digest look-up knows the nine digest ids and the five
// signature ids, with the length of their digest.
TEST(CspRegistry, DigestLookupKnowsExactlyTheDigestAndSignatureIds) {
  // Pairs of algorithm id and digest length in bytes. The first nine are digests and the last five
  // signatures, whose length is that of the digest they use: 42 signs over MD5 and so expects 16.
  const std::pair<uint32_t, uint32_t> known[] = {{5, 16},  {6, 16},  {7, 16},  {8, 20},  {11, 20},
                                                 {89, 20}, {92, 32}, {93, 48}, {94, 64}, {42, 16},
                                                 {43, 16}, {49, 20}, {81, 20}, {90, 20}};
  for (uint32_t id = 0; id < 256; ++id) {
    // The output pointer starts at a real descriptor instead of null, so a failed look-up that
    // cleared or replaced it would be noticed.
    const CSP_DIGEST_DESCRIPTOR* sentinel = CSP_GetMD2DigestDescriptor();
    const CSP_DIGEST_DESCRIPTOR* out = sentinel;
    // Planted anew for every id, because each unknown id overwrites the word and a later success
    // has to be seen leaving it alone.
    CSP_SetLastError(kSentinel);
    const int result = CSP_LookupDigestDescriptor(id, &out);
    const auto* row = std::find_if(std::begin(known), std::end(known),
                                   [id](const auto& k) { return k.first == id; });
    if (row == std::end(known)) {
      EXPECT_EQ(result, -1) << id;
      EXPECT_EQ(CSP_GetLastError(), CSP_ERR_UNKNOWN_ALGORITHM) << id;
      EXPECT_EQ(out, sentinel) << id;
    } else {
      ASSERT_EQ(result, 0) << id;
      EXPECT_EQ(out->digestLength, row->second) << id;
      EXPECT_EQ(CSP_GetLastError(), kSentinel) << id;
    }
  }
}

TEST(CspRegistry, SignatureIdsShareTheDescriptorOfTheirDigest) {
  // Each id is paired with the getter of its descriptor. Equal addresses, not just equal contents,
  // are required, so 49 and 81 must both lead to the one SHA-1 descriptor.
  const std::pair<uint32_t, const CSP_DIGEST_DESCRIPTOR* (*)()> cases[] = {
      {42, CSP_GetMD5DigestDescriptor},       {43, CSP_GetMD2DigestDescriptor},
      {49, CSP_GetSHA1DigestDescriptor},      {81, CSP_GetSHA1DigestDescriptor},
      {90, CSP_GetHAS160DigestDescriptor},    {89, CSP_GetHAS160DigestDescriptor},
      {11, CSP_GetRIPEMD160DigestDescriptor}, {6, CSP_GetMD4DigestDescriptor},
      {92, CSP_GetSHA256DigestDescriptor},    {93, CSP_GetSHA384DigestDescriptor},
      {94, CSP_GetSHA512DigestDescriptor},
  };
  for (const auto& [id, getter] : cases) {
    const CSP_DIGEST_DESCRIPTOR* out = nullptr;
    ASSERT_EQ(CSP_LookupDigestDescriptor(id, &out), 0);
    EXPECT_EQ(out, getter()) << id;
  }
  // Id 8 is a known one, so the failure can only come from the null output pointer, and it has its
  // own error code.
  EXPECT_EQ(CSP_LookupDigestDescriptor(8, nullptr), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_NULL_POINTER);
}

TEST(CspRegistry, RandomLookupKnowsOnly46And48) {
  for (uint32_t id = 0; id < 256; ++id) {
    // Set to null for each id, so a descriptor seen afterwards comes from this look-up and a miss
    // must leave it null.
    const CSP_RANDOM_DESCRIPTOR* out = nullptr;
    const int result = CSP_LookupRandomDescriptor(id, &out);
    if (id == CSSM_ALGID_MD5Random) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(out, CSP_GetMD5RandomDescriptor());
    } else if (id == CSSM_ALGID_DESRandom) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(out, CSP_GetDESRandomDescriptor());
    } else {
      EXPECT_EQ(result, -1) << id;
      EXPECT_EQ(out, nullptr) << id;
      EXPECT_EQ(CSP_GetLastError(), CSP_ERR_UNKNOWN_ALGORITHM) << id;
    }
  }
}

}  // namespace
