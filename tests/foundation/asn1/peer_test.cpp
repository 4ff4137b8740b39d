// Our encodings as other decoders read them: every sample value, encoded
// under the DER rules, decodes with pyasn1-modules (and re-encodes to the
// same bytes there); the composite ones also parse with `openssl asn1parse`.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "foundation/asn1/registry.h"
#include "sample_values.h"
#include "support/test_paths.h"

namespace {

// The composite types, for a second opinion (one process per file).
const std::set<int> kOpensslToo = {54, 89, 95, 96, 98, 99, 125, 169, 171, 177, 254, 272, 274};

TEST(Peers, PyasnModulesAndOpensslReadOurEncodings) {
  tk_test::TempDir dir;
  std::map<int, int> count;
  for (const auto& s : asn1_test::sample_values()) {
    const asn1::PduEntry& e = *asn1::find_pdu(s.pdu);
    std::vector<uint8_t> der;
    std::string diag;
    ASSERT_TRUE(e.ops->encode(s.value.get(), true, e.name, der, diag)) << diag;
    const std::string file =
        dir.file(std::to_string(s.pdu) + "-" + std::to_string(count[s.pdu]++) + ".der");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
    if (kOpensslToo.count(s.pdu) != 0) {
      const std::string openssl = "openssl asn1parse -inform DER -noout -in '" + file + "'";
      EXPECT_EQ(std::system(openssl.c_str()), 0) << s.label;
    }
  }
  const std::string python =
      "/usr/bin/python3 '" TK_ASN1_TEST_DIR "/check_with_pyasn1.py' '" + dir.path() + "'";
  EXPECT_EQ(std::system(python.c_str()), 0);
}

}  // namespace
