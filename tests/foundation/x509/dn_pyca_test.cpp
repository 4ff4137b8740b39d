// The names of every certificate of python3-cryptography-vectors: the
// formatter gives the text of an independent model of the text form
// (tests/data/x509/pyca_names.txt, made by make_pyca_names.py), a name
// compares equal with itself, and the text parses back to a name that
// compares equal exactly where the model says the parser reproduces it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../asn1/asn1_test_util.h"
#include "foundation/asn1/x509_certificate.h"
#include "foundation/x509/dn_text.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"
#include "support/vector_file.h"
#include "x509_test_util.h"

namespace {

TEST(PycaNames, TextsAndRoundTrips) {
  const std::string root = asn1_test::pyca_x509_root();
  if (root.empty()) GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  auto ctx = tk_test::open_context();
  const auto cases = tk_test::load_vector_file(tk_test::data_path("x509/pyca_names.txt"));
  ASSERT_GT(cases.size(), 1000u);
  std::map<std::string, std::vector<asn1_test::PemItem>> files;
  std::size_t equal = 0;
  for (const auto& c : cases) {
    const std::string file = c.text("File");
    SCOPED_TRACE(file + " #" + c.text("Index") + " " + c.text("Which"));
    auto it = files.find(file);
    if (it == files.end())
      it = files.emplace(file, asn1_test::pem_items(asn1_test::read_file(root + file))).first;
    const auto& der = it->second.at(static_cast<std::size_t>(c.number("Index"))).der;
    const auto cert = asn1::decode<asn1::Certificate>(der, "Certificate");
    ASSERT_NE(cert, nullptr);
    const asn1::Name& name =
        c.text("Which") == "subject" ? cert->tbsCertificate.subject : cert->tbsCertificate.issuer;

    const std::string text = x509_test::dn_text(ctx.get(), name);
    EXPECT_EQ(tk_test::to_hex(tk_test::bytes_of(text)), c.text("Text")) << text;
    EXPECT_EQ(T_CompareNames(ctx.get(), &name, &name), 0);

    int rc = 0;
    const asn1::Name back = x509_test::parse_dn(ctx.get(), text, &rc);
    const bool round_trip = c.text("RoundTrip") == "equal";
    EXPECT_EQ(T_CompareNames(ctx.get(), &back, &name), round_trip ? 0 : -1) << text;
    if (round_trip) {
      ++equal;
      EXPECT_EQ(x509_test::dn_text(ctx.get(), back), text);
    }
  }
  EXPECT_GT(equal, 100u);
}

}  // namespace
