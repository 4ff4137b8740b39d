// The toolkit's ASN.1 glue: working worlds, the wrappers with the codec's
// numbers, the one-shot forms with the toolkit's codes and detail text,
// the Base64 retry, and ObjectID values.
#include "foundation/asn1/glue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "asn1_test_util.h"
#include "env/alloc.h"
#include "env/env.h"
#include "env/messages.h"
#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pkcs_keys.h"
#include "foundation/asn1/x509_certificate.h"
#include "foundation/text/base64.h"
#include "sample_values.h"
#include "support/vector_file.h"

namespace {

using asn1_test::Bytes;
using tk_test::from_hex;
namespace pdu = asn1::pdu;

// The session is closed before its block is freed, since closing still needs the context. This
// also runs for the bare contexts of the tests below, so T_CloseAsn1Session has to cope with a
// context that was not opened.
struct ContextFree {
  void operator()(T_CONTEXT* ctx) const {
    T_CloseAsn1Session(ctx);
    T_Free(nullptr, ctx);
  }
};
using ContextPtr = std::unique_ptr<T_CONTEXT, ContextFree>;

// EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
// value; the context comes back even when opening it failed.
ContextPtr open_context() {
  ContextPtr ctx(static_cast<T_CONTEXT*>(T_Alloc(nullptr, 1, sizeof(T_CONTEXT))));
  EXPECT_EQ(T_OpenAsn1Session(ctx.get()), 0);
  return ctx;
}

// A small certificate built by the samples, as DER.
Bytes sample_der(int number) {
  // The first sample with this number is taken. Without one the result is empty, and the test that
  // asked for it then fails when it decodes.
  for (const auto& s : asn1_test::sample_values()) {
    if (s.pdu != number) continue;
    const asn1::PduEntry& e = *asn1::find_pdu(s.pdu);
    Bytes der;
    std::string diag;
    EXPECT_TRUE(e.ops->encode(s.value.get(), true, e.name, der, diag));
    return der;
  }
  return {};
}

// The encoder allocates the text. It is copied by its length into a string and the block is freed
// here, so callers own nothing from the toolkit.
std::string base64_of(const Bytes& der) {
  CSSM_DATA in{static_cast<uint32_t>(der.size()), const_cast<uint8_t*>(der.data())};
  CSSM_DATA out{};
  EXPECT_EQ(T_Base64Encode(nullptr, &in, &out), 0);
  std::string text(reinterpret_cast<char*>(out.Data), out.Length);
  T_Free(nullptr, out.Data);
  return text;
}

// A borrowed view: the bytes must outlive the CSSM_DATA, so do not pass a temporary whose result
// is kept. The cast is needed because the struct has no const pointer.
CSSM_DATA data_of(std::span<const uint8_t> b) {
  return {static_cast<uint32_t>(b.size()), const_cast<uint8_t*>(b.data())};
}

// The context is a member, so it is open before SetUp copies the world and is closed after
// TearDown has released it. If the copy fails, the test body is skipped but TearDown still runs,
// on a world that is all zero.
class Worlds : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(T_CopyAsn1World(ctx.get(), &world, 0), 0); }
  void TearDown() override { T_ReleaseAsn1World(ctx.get(), &world); }
  ContextPtr ctx = open_context();
  T_ASN1_WORLD world{};
};

TEST(World, CopiedFromTheTemplateOnly) {
  T_ASN1_WORLD world{};
  EXPECT_NE(T_CopyAsn1World(nullptr, &world, 0), 0);
  ContextPtr bare(static_cast<T_CONTEXT*>(T_Alloc(nullptr, 1, sizeof(T_CONTEXT))));
  EXPECT_EQ(T_CopyAsn1World(bare.get(), &world, 0), T_ASN1_ERR_WORLD);
  int number = pdu::kName;
  // 30 00 is an empty SEQUENCE and thus a well-formed Name, so the refusal below can come from the
  // world alone and not from the input.
  T_ASN1_BUFFER in{2, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("\x30\x00"))};
  void* value = nullptr;
  EXPECT_EQ(T_DecodeAsn1(bare.get(), &world, &number, &in, &value), T_ASN1_ERR_WORLD)
      << "never copied";

  auto ctx = open_context();
  // The template is changed before the copy to show that a world takes its rules at that moment.
  // Later T_SetAsn1Flags calls act on the copy, and an unknown rules word such as 7 is refused.
  ctx->env->world->rules = T_ASN1_RULES_DER;
  ASSERT_EQ(T_CopyAsn1World(ctx.get(), &world, 0), 0);
  EXPECT_EQ(world.rules, T_ASN1_RULES_DER);
  EXPECT_EQ(T_SetAsn1Flags(ctx.get(), &world, 7), T_ASN1_ERR_ARGUMENT);
  EXPECT_EQ(T_SetAsn1Flags(ctx.get(), &world, T_ASN1_RULES_DEFAULT), 0);
  EXPECT_EQ(ctx->env->world->rules, T_ASN1_RULES_DER) << "the template is never changed";
  T_ReleaseAsn1World(ctx.get(), &world);
  EXPECT_EQ(world.initialised, 0u);
  T_ReleaseAsn1World(ctx.get(), nullptr);
}

TEST_F(Worlds, DecodeEncodeCopyCompareFree) {
  const Bytes der = sample_der(pdu::kCertificate);
  int number = pdu::kCertificate;
  T_ASN1_BUFFER in{static_cast<uint32_t>(der.size()), const_cast<uint8_t*>(der.data())};
  void* cert = nullptr;
  ASSERT_EQ(T_DecodeAsn1(ctx.get(), &world, &number, &in, &cert), 0);
  EXPECT_STREQ(T_GetAsn1ErrorText(ctx.get(), &world), "");

  void* copy = nullptr;
  ASSERT_EQ(T_CopyAsn1Value(ctx.get(), &world, number, cert, &copy), 0);
  EXPECT_EQ(T_CompareAsn1Value(ctx.get(), &world, number, cert, copy), 0);
  // Changing the serial number in the copy shows that the copy is deep: the comparison now
  // differs, while the original still encodes to the same DER below.
  static_cast<asn1::Certificate*>(copy)->tbsCertificate.serialNumber = asn1::Integer::from_int64(1);
  EXPECT_EQ(T_CompareAsn1Value(ctx.get(), &world, number, cert, copy), T_ASN1_ERR_NOT_EQUAL);

  // A null value pointer asks the glue to allocate the buffer, which then goes back through
  // T_FreeAsn1Buffer. A non-null one, as below, is the caller's own, with length giving its room
  // on entry and the encoded size on return.
  T_ASN1_BUFFER out{0, nullptr};
  ASSERT_EQ(T_EncodeAsn1(ctx.get(), &world, number, cert, &out), 0);
  EXPECT_EQ(Bytes(out.value, out.value + out.length), der);
  EXPECT_EQ(T_FreeAsn1Buffer(ctx.get(), &world, out.value), 0);

  // Into the caller's buffer: only when it is large enough.
  Bytes room(der.size() - 1);
  T_ASN1_BUFFER small{static_cast<uint32_t>(room.size()), room.data()};
  EXPECT_EQ(T_EncodeAsn1(ctx.get(), &world, number, cert, &small), T_ASN1_ERR_SPACE);
  room.resize(der.size() + 10);
  T_ASN1_BUFFER large{static_cast<uint32_t>(room.size()), room.data()};
  ASSERT_EQ(T_EncodeAsn1(ctx.get(), &world, number, cert, &large), 0);
  EXPECT_EQ(large.length, der.size());

  EXPECT_EQ(T_FreeAsn1Value(ctx.get(), &world, number, copy), 0);
  EXPECT_EQ(T_FreeAsn1Value(ctx.get(), &world, number, cert), 0);
  // The value is already freed, so this call must refuse the number before it looks at the
  // pointer.
  EXPECT_EQ(T_FreeAsn1Value(ctx.get(), &world, 5, cert), T_ASN1_ERR_PDU)
      << "unknown number: nothing freed";
}

TEST_F(Worlds, RulesWordSelectsDer) {
  // A Name with one SET of two attributes, "abcdefghi" before "xyzz". DER sorts a SET OF by
  // encoded bytes, and these begin 30 10 and 30 0b, so the shorter, second one has to come first.
  // The default rules keep the order as it was read.
  const Bytes unsorted =
      from_hex("3021311f301006035504030c09616263646566676869300b06035504030c0478797a7a");
  int number = pdu::kName;
  T_ASN1_BUFFER in{static_cast<uint32_t>(unsorted.size()), const_cast<uint8_t*>(unsorted.data())};
  void* name = nullptr;
  ASSERT_EQ(T_DecodeAsn1(ctx.get(), &world, &number, &in, &name), 0);
  T_ASN1_BUFFER out{0, nullptr};
  ASSERT_EQ(T_EncodeAsn1(ctx.get(), &world, number, name, &out), 0);
  EXPECT_EQ(Bytes(out.value, out.value + out.length), unsorted);
  T_FreeAsn1Buffer(ctx.get(), &world, out.value);
  ASSERT_EQ(T_SetAsn1Flags(ctx.get(), &world, T_ASN1_RULES_DER), 0);
  // The descriptor is reset because it still holds the freed pointer, which the next call would
  // take for a buffer of the caller.
  out = {0, nullptr};
  ASSERT_EQ(T_EncodeAsn1(ctx.get(), &world, number, name, &out), 0);
  EXPECT_NE(Bytes(out.value, out.value + out.length), unsorted);
  T_FreeAsn1Buffer(ctx.get(), &world, out.value);
  T_FreeAsn1Value(ctx.get(), &world, number, name);
}

TEST_F(Worlds, PrintGoesToTheTrace) {
  std::string printed;
  // The lambda captures nothing; the string reaches it through traceUser. It appends, so the text
  // may arrive in one call or in several.
  world.trace = [](void* user, const char* text) { *static_cast<std::string*>(user) += text; };
  world.traceUser = &printed;
  asn1::Oid oid = asn1::oid_literal("1.2.410.200004.1.21");
  ASSERT_EQ(T_PrintAsn1Value(ctx.get(), &world, pdu::kObjectID, &oid), 0);
  EXPECT_EQ(printed, "value ObjectID ::= { 1 2 410 200004 1 21 }\n");
  EXPECT_EQ(T_PrintAsn1Value(ctx.get(), &world, 5, &oid), T_ASN1_ERR_PDU);
  EXPECT_STREQ(T_GetAsn1ErrorText(ctx.get(), &world), "unknown PDU number 5");
}

TEST(OneShot, EncodePduGivesAToolkitBlock) {
  auto ctx = open_context();
  const asn1::Oid oid = asn1::oid_literal("2.5.29.19");
  CSSM_DATA out{};
  EXPECT_EQ(T_EncodePdu(nullptr, pdu::kObjectID, &oid, &out), -1);
  ASSERT_EQ(T_EncodePdu(ctx.get(), pdu::kObjectID, &oid, &out), 0);
  EXPECT_EQ(ctx->lastError, 0);
  ASSERT_EQ(out.Length, 5u);
  // 06 is the tag and 03 the length. The first two arcs share an octet, 2 * 40 + 5 = 85 = 0x55;
  // then 29 = 0x1d and 19 = 0x13.
  EXPECT_EQ(Bytes(out.Data, out.Data + 5), from_hex("0603551d13"));
  EXPECT_EQ(out.Data[5], 0) << "a zero byte follows the encoding";
  T_Free(nullptr, out.Data);

  asn1::DigestInfo empty;  // no algorithm: cannot be encoded
  out = {};
  EXPECT_EQ(T_EncodePdu(ctx.get(), pdu::kDigestInfo, &empty, &out), T_ERR_ASN1_ENCODE);
  EXPECT_EQ(ctx->lastError, T_ERR_ASN1_ENCODE);
  EXPECT_EQ(out.Data, nullptr);
  EXPECT_STREQ(T_GetErrorMessage(ctx.get(), T_ERR_ASN1_ENCODE),
               "DigestInfo.digestAlgorithm.algorithm: malformed OBJECT IDENTIFIER");
  EXPECT_EQ(T_EncodePdu(ctx.get(), 5, &empty, &out), T_ERR_ASN1_ENCODE);
  EXPECT_STREQ(ctx->detailText, "unknown PDU number 5");

  ContextPtr bare(static_cast<T_CONTEXT*>(T_Alloc(nullptr, 1, sizeof(T_CONTEXT))));
  EXPECT_EQ(T_EncodePdu(bare.get(), pdu::kObjectID, &oid, &out), T_ERR_ASN1_INIT);
  // The result pointer is null here, so the missing session must be found before the result is
  // written.
  EXPECT_EQ(T_DecodePdu(bare.get(), pdu::kObjectID, &out, nullptr), T_ERR_ASN1_INIT);
}

TEST(OneShot, CertificatesAndCrlsAlsoAsBase64Text) {
  auto ctx = open_context();
  for (int number : {pdu::kCertificate, pdu::kCertificateList}) {
    const Bytes der = sample_der(number);
    std::string text = base64_of(der);
    // The text is taken by its length: what follows it is not read.
    Bytes buffer(text.begin(), text.end());
    // QUJD is valid Base64 itself, so reading past the given length would not go unnoticed as
    // stray characters: it would bring in more data. The length below is that of the text, not of
    // the buffer.
    buffer.insert(buffer.end(), {'Q', 'U', 'J', 'D'});
    CSSM_DATA in{static_cast<uint32_t>(text.size()), buffer.data()};
    void* value = nullptr;
    ASSERT_EQ(T_DecodePdu(ctx.get(), number, &in, &value), 0) << ctx->detailText;
    ASSERT_NE(value, nullptr);
    // The one-shot decoder hands back a value but no world, and freeing a value needs one, so a
    // world is copied for that.
    T_ASN1_WORLD world;
    ASSERT_EQ(T_CopyAsn1World(ctx.get(), &world, 0), 0);
    T_ASN1_BUFFER out{0, nullptr};
    ASSERT_EQ(T_EncodeAsn1(ctx.get(), &world, number, value, &out), 0);
    EXPECT_EQ(Bytes(out.value, out.value + out.length), der);
    T_FreeAsn1Buffer(ctx.get(), &world, out.value);
    T_FreeAsn1Value(ctx.get(), &world, number, value);
    T_ReleaseAsn1World(ctx.get(), &world);

    const CSSM_DATA binary = data_of(der);
    ASSERT_EQ(T_DecodePdu(ctx.get(), number, &binary, &value), 0);
    T_ASN1_WORLD w2;
    T_CopyAsn1World(ctx.get(), &w2, 0);
    T_FreeAsn1Value(ctx.get(), &w2, number, value);
    T_ReleaseAsn1World(ctx.get(), &w2);
  }

  // Only those two types get the second attempt.
  const std::string key_text = base64_of(sample_der(pdu::kPrivateKeyInfo));
  CSSM_DATA key{static_cast<uint32_t>(key_text.size()),
                reinterpret_cast<uint8_t*>(const_cast<char*>(key_text.data()))};
  // Starts as a non-null marker to prove that a failed decode sets the result to null. The text
  // holds a valid key, so it is refused for its form alone.
  void* value = reinterpret_cast<void*>(1);
  EXPECT_EQ(T_DecodePdu(ctx.get(), pdu::kPrivateKeyInfo, &key, &value), T_ERR_ASN1_DECODE);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(ctx->lastError, T_ERR_ASN1_DECODE);
}

TEST(OneShot, FailuresLeaveTheirDiagnosticInTheDetailText) {
  auto ctx = open_context();
  Bytes der = sample_der(pdu::kCertificate);
  // With the last byte gone, the outer length points one byte past the end, hence offset 0 in the
  // message. The message has no Base64 suffix, so it comes from the attempt on the binary form.
  der.resize(der.size() - 1);  // truncated DER
  CSSM_DATA in = data_of(der);
  void* value = nullptr;
  ASSERT_EQ(T_DecodePdu(ctx.get(), pdu::kCertificate, &in, &value), T_ERR_ASN1_DECODE);
  const std::string truncated = T_GetErrorMessage(ctx.get(), T_ERR_ASN1_DECODE);
  EXPECT_EQ(truncated, "Certificate: length runs past the end of the data at offset 0");

  // Base64 text of something else: the message tells of the decoded bytes.
  const std::string text = base64_of(from_hex("0500"));
  // 05 00 becomes the text "BQA=". Its first character is 0x42, so the tag 0x05 in the message
  // shows that it describes the decoded bytes and not the text.
  CSSM_DATA t{static_cast<uint32_t>(text.size()),
              reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()))};
  ASSERT_EQ(T_DecodePdu(ctx.get(), pdu::kCertificate, &t, &value), T_ERR_ASN1_DECODE);
  EXPECT_STREQ(
      ctx->detailText,
      "Certificate: bad tag 0x05 at offset 0, expected Certificate (after Base64 decoding)");

  // A later success leaves the text of the failure as it was.
  const Bytes good = sample_der(pdu::kCertificate);
  const CSSM_DATA g = data_of(good);
  // Success does not clear detailText, so callers must judge by the return code and not by whether
  // there is text.
  ASSERT_EQ(T_DecodePdu(ctx.get(), pdu::kCertificate, &g, &value), 0);
  EXPECT_STREQ(
      ctx->detailText,
      "Certificate: bad tag 0x05 at offset 0, expected Certificate (after Base64 decoding)");
  T_ASN1_WORLD world;
  T_CopyAsn1World(ctx.get(), &world, 0);
  T_FreeAsn1Value(ctx.get(), &world, pdu::kCertificate, value);
  T_ReleaseAsn1World(ctx.get(), &world);

  // The wrapper itself answers -1 and stores 10002.
  T_CopyAsn1World(ctx.get(), &world, 0);
  // Cleared so that the check below sees the code this call stores. The input is still the
  // truncated DER from the start of the test.
  ctx->lastError = 0;
  int number = pdu::kCertificate;
  const T_ASN1_BUFFER bad{static_cast<uint32_t>(der.size()), der.data()};
  EXPECT_EQ(T_DecodeDerOrBase64(ctx.get(), &world, &number, &bad, &value), -1);
  EXPECT_EQ(ctx->lastError, T_ERR_ASN1_DECODE);
  EXPECT_STREQ(T_GetAsn1ErrorText(ctx.get(), &world),
               "Certificate: length runs past the end of the data at offset 0");
  T_ReleaseAsn1World(ctx.get(), &world);
}

TEST_F(Worlds, DottedTextAndObjectIds) {
  ObjectID oid{0, nullptr};
  ASSERT_EQ(T_DotTextToOid(ctx.get(), &world, "0.9.2342.19200300.100.1.25", &oid), 0);
  // Arcs 0 and 9 give 09. Larger arcs are split into groups of seven bits, with the top bit set on
  // all but the last: 2342 = 18 * 128 + 38 gives 92 26.
  EXPECT_EQ(Bytes(oid.value, oid.value + oid.length), from_hex("0992268993f22c640119"));

  T_ASN1_DOTTED_TEXT text{0, nullptr};
  ASSERT_EQ(T_OidToDotText(ctx.get(), &world, &oid, &text), 0);
  EXPECT_EQ(std::string(text.value, text.length), "0.9.2342.19200300.100.1.25");
  EXPECT_EQ(text.value[text.length], '\0');
  T_FreeAsn1Buffer(ctx.get(), &world, text.value);

  uint8_t room[4];
  // Four octets of room: 1.2.840.113549 needs six (2a 86 48 86 f7 0d) and is refused, while
  // 1.2.840 needs three. The failed call must leave the descriptor fit for the next one.
  ObjectID small{sizeof room, room};
  EXPECT_EQ(T_DotTextToOid(ctx.get(), &world, "1.2.840.113549", &small), T_ASN1_ERR_SPACE);
  EXPECT_EQ(T_DotTextToOid(ctx.get(), &world, "1.2.840", &small), 0);
  EXPECT_EQ(small.length, 3);
  EXPECT_EQ(T_DotTextToOid(ctx.get(), &world, "1.2.x", &small), T_ASN1_ERR_VALUE);
  ObjectID broken{2, room};
  // 0x86 has its top bit set, which says that another octet follows, but the length ends there, so
  // the last arc is incomplete.
  room[1] = 0x86;
  EXPECT_EQ(T_OidToDotText(ctx.get(), &world, &broken, &text), T_ASN1_ERR_VALUE);

  ObjectID copy{0, nullptr};
  T_CopyOid(ctx.get(), &copy, &oid);
  EXPECT_EQ(T_CompareOid(nullptr, &copy, &oid), 0);
  EXPECT_NE(copy.value, oid.value);
  // Shares the bytes of oid but is one octet shorter, so the length must count in the comparison.
  ObjectID prefix{static_cast<uint16_t>(oid.length - 1), oid.value};
  EXPECT_EQ(T_CompareOid(nullptr, &prefix, &oid), 1);
  // Turns the last octet from 0x19 into 0x18. The answer is 1 although the copy is now the
  // smaller, so it means "different" and gives no order.
  copy.value[copy.length - 1] ^= 1;
  EXPECT_EQ(T_CompareOid(nullptr, &copy, &oid), 1);

  const asn1::Oid dc = TI_OidOf(oid);
  EXPECT_EQ(dc, asn1::oid_literal("0.9.2342.19200300.100.1.25"));
  // The view is not freed here, and dc has to stay alive while it is used. The two blocks below go
  // back by different ways: the one from T_DotTextToOid through T_FreeAsn1Buffer, the one from
  // T_CopyOid through T_Free.
  const ObjectID view = TI_OidView(dc);
  EXPECT_EQ(T_CompareOid(nullptr, &view, &oid), 0);
  T_FreeAsn1Buffer(ctx.get(), &world, oid.value);
  T_Free(nullptr, copy.value);
}

}  // namespace
