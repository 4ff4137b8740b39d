// The PDU registry and every registered type: a value built in C++
// encodes, decodes back to an equal value, copies, compares and prints
// through the operations the C interface uses.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

#include "asn1_test_util.h"
#include "foundation/asn1/registry.h"
#include "sample_values.h"

namespace {

using asn1_test::Bytes;

Bytes encode_sample(const asn1::PduEntry& e, const void* value, bool der) {
  Bytes out;
  std::string diag;
  EXPECT_TRUE(e.ops->encode(value, der, e.name, out, diag)) << diag;
  return out;
}

TEST(Registry, NumbersAreUniqueAndEveryTypeHasASample) {
  std::set<int> numbers;
  for (const asn1::PduEntry* e : asn1::all_pdus()) {
    EXPECT_TRUE(numbers.insert(e->number).second) << e->number;
    EXPECT_EQ(asn1::find_pdu(e->number), e);
  }
  std::set<int> sampled;
  for (const auto& s : asn1_test::sample_values()) sampled.insert(s.pdu);
  EXPECT_EQ(sampled, numbers);
  EXPECT_EQ(asn1::find_pdu(5), nullptr);
  EXPECT_EQ(asn1::find_pdu(-1), nullptr);
  EXPECT_EQ(asn1::find_pdu(100000), nullptr);
}

TEST(Registry, EveryTypeEncodesDecodesCopiesComparesAndPrints) {
  for (const auto& s : asn1_test::sample_values()) {
    SCOPED_TRACE(s.label);
    const asn1::PduEntry& e = *asn1::find_pdu(s.pdu);
    const Bytes as_held = encode_sample(e, s.value.get(), false);
    ASSERT_FALSE(as_held.empty());

    std::string diag;
    void* decoded = e.ops->decode(as_held, e.name, diag);
    ASSERT_NE(decoded, nullptr) << diag;
    EXPECT_TRUE(e.ops->equal(decoded, s.value.get()));
    EXPECT_EQ(encode_sample(e, decoded, false), as_held);

    void* copy = e.ops->copy(decoded);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(e.ops->equal(copy, decoded));
    e.ops->destroy(decoded);
    EXPECT_EQ(encode_sample(e, copy, false), as_held) << "the copy owns all it holds";

    // DER sorts the SET OF members; once sorted the encoding is stable.
    const Bytes der = encode_sample(e, copy, true);
    void* sorted = e.ops->decode(der, e.name, diag);
    ASSERT_NE(sorted, nullptr) << diag;
    EXPECT_EQ(encode_sample(e, sorted, true), der);
    EXPECT_EQ(encode_sample(e, sorted, false), der);

    EXPECT_FALSE(e.ops->print(copy).empty());
    e.ops->destroy(sorted);
    e.ops->destroy(copy);
  }
}

// Traces end up in files: private keys (alone, in a PKCS #12 key bag or
// in the clear contents of a file), identification numbers and the random
// value of a VID are never printed.
TEST(Registry, PrintingNeverShowsKeyMaterial) {
  const std::map<int, const char*> kHidden = {
      {98, "secret octets, not shown"}, {274, "secret octets, not shown"},
      {177, "secret, not shown"},       {178, "secret, not shown"},
      {179, "secret, not shown"},       {288, "secret, not shown"},
      {292, "secret, not shown"}};
  std::set<int> seen;
  for (const auto& s : asn1_test::sample_values()) {
    const auto hidden = kHidden.find(s.pdu);
    if (hidden == kHidden.end()) continue;
    seen.insert(s.pdu);
    const asn1::PduEntry& e = *asn1::find_pdu(s.pdu);
    std::string text = e.ops->print(s.value.get());
    EXPECT_NE(text.find(hidden->second), std::string::npos) << text;
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(text.find("4242"), std::string::npos)
        << "private key octets of PrivateKeyInfo or of a key bag";
    EXPECT_EQ(text.find("1717"), std::string::npos) << "EC private key octets";
    EXPECT_EQ(text.find("8001011234567"), std::string::npos) << "an identification number";
    EXPECT_EQ(text.find(tk_test::to_hex(asn1_test::filler(20, 0x52))), std::string::npos)
        << "R of a VID";
    EXPECT_EQ(text.find(tk_test::to_hex(asn1_test::filler(20, 0x54))), std::string::npos)
        << "R of a VID";
  }
  EXPECT_EQ(seen.size(), kHidden.size());
}

}  // namespace
