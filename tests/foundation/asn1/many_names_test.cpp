// Certificates with thousands of names (tests/vectors/x509-many-names):
// each is valid DER, and its subjectAltName and nameConstraints, with a
// thousand entries or more, decode in full and encode back to the same
// bytes. The reader's budget against hostile input must leave room for
// them: a decoded value is a small multiple of its encoding.
#include <gtest/gtest.h>

#include <string>

#include "asn1_test_util.h"
#include "foundation/asn1/x509_certificate.h"
#include "support/test_paths.h"

namespace {

using asn1_test::Bytes;

// The chain of each file (leaf, intermediate, root) and its name counts,
// as python3-cryptography reads them.
struct ManyNames {
  const char* file;
  std::size_t altNames;   // of the leaf
  std::size_t permitted;  // subtrees of the intermediate
  std::size_t excluded;
};

constexpr ManyNames kFiles[] = {
    {"ok-all-types.pem", 2049, 1539, 1535},
    {"toomany-all-types.pem", 1024, 515, 510},
    {"toomany-dirnames-excluded.pem", 1024, 0, 1025},
    {"toomany-dirnames-permitted.pem", 1024, 1025, 0},
    {"toomany-dns-excluded.pem", 1024, 0, 1025},
    {"toomany-dns-permitted.pem", 1024, 1025, 0},
    {"toomany-ips-excluded.pem", 1024, 0, 1025},
    {"toomany-ips-permitted.pem", 1024, 1025, 0},
};

template <class T>
std::unique_ptr<T> extension_value(const asn1::Certificate& cert, const asn1::OidLiteral& id) {
  const auto& exts = cert.tbsCertificate.extensions;
  const asn1::Extension* e = exts ? asn1::find_extension(*exts, id) : nullptr;
  if (e == nullptr) return nullptr;
  std::string diag;
  auto value = asn1::decode<T>(e->extnValue, "extnValue", &diag);
  EXPECT_NE(value, nullptr) << diag;
  return value;
}

std::size_t count(const std::optional<asn1::GeneralSubtrees>& subtrees) {
  return subtrees ? subtrees->size() : 0;
}

TEST(ManyNames, EveryChainDecodesWhole) {
  for (const ManyNames& c : kFiles) {
    SCOPED_TRACE(c.file);
    const auto items = asn1_test::pem_items(
        asn1_test::read_file(tk_test::vector_path(std::string("x509-many-names/") + c.file)));
    ASSERT_EQ(items.size(), 3u);
    std::vector<std::unique_ptr<asn1::Certificate>> chain;
    for (const auto& item : items) {
      std::string diag;
      auto cert = asn1::decode<asn1::Certificate>(item.der, "Certificate", &diag);
      ASSERT_NE(cert, nullptr) << diag;
      Bytes again;
      ASSERT_TRUE(asn1::encode(*cert, again));
      EXPECT_EQ(again, item.der);
      EXPECT_EQ(Bytes(cert->raw.bytes), item.der);
      chain.push_back(std::move(cert));
    }
    const auto alt = extension_value<asn1::SubjectAltName>(*chain[0], asn1::oids::kSubjectAltName);
    ASSERT_NE(alt, nullptr);
    EXPECT_EQ(alt->size(), c.altNames);
    const auto nc = extension_value<asn1::NameConstraints>(*chain[1], asn1::oids::kNameConstraints);
    ASSERT_NE(nc, nullptr);
    EXPECT_EQ(count(nc->permittedSubtrees), c.permitted);
    EXPECT_EQ(count(nc->excludedSubtrees), c.excluded);
  }
}

}  // namespace
