// Trust lists signed by a Python fixture with a key of the test PKI: the
// signature over the list's content octets or over signed attributes, the
// signer's certificate from the message or the caller, and the versions
// the format requires (native only: Python).
#include <gtest/gtest.h>

#include "cms_fixture.h"
#include "command.h"
#include "services/cms/trust_list_verify.h"

namespace cms_test {
namespace {

class TrustList : public CmsTest {
 protected:
  // A message and the list it carries.
  std::pair<Bytes, Bytes> make(int signerVersion, bool attributes, bool certs) {
    const std::string out = dir_.file("ctl.der");
    EXPECT_EQ(plat::write_file(dir_.file("c.der"), signer.cert), plat::FileStatus::ok);
    EXPECT_EQ(plat::write_file(dir_.file("k.der"), signer.clearKey), plat::FileStatus::ok);
    const auto r =
        peers_test::run({"/usr/bin/python3", TK_CMS_TEST_DIR "/ctl_fixture.py", dir_.file("c.der"),
                         dir_.file("k.der"), out, std::to_string(signerVersion),
                         attributes ? "1" : "0", certs ? "1" : "0"});
    EXPECT_EQ(r.status, 0) << r.output;
    return {tk_test::file_bytes(out), tk_test::file_bytes(out + ".ctl")};
  }
  int verify(const Bytes& message, const Bytes* cert, Bytes& list) {
    const CSSM_DATA m = data_of(message);
    const CSSM_DATA c = cert ? data_of(*cert) : CSSM_DATA{0, nullptr};
    OwnedData out;
    const int rc = T_VerifyCtl(ctx(), &m, &out, cert ? &c : nullptr);
    list = out.bytes();
    return rc;
  }
  tk_test::TempDir dir_;
  const Party signer = party("user01", "sign");
};

TEST_F(TrustList, SignedListsVerifyAndHandOutTheList) {
  for (bool attributes : {false, true}) {
    SCOPED_TRACE(attributes);
    const auto [message, ctl] = make(1, attributes, true);
    Bytes list;
    ASSERT_EQ(verify(message, nullptr, list), 0);
    EXPECT_EQ(list, ctl);

    Bytes altered = message;
    altered[altered.size() - 1] ^= 1;  // the signature's last byte
    EXPECT_NE(verify(altered, nullptr, list), 0);
    EXPECT_TRUE(list.empty());
  }
}

TEST_F(TrustList, SignerAndVersions) {
  const auto [bare, ctl] = make(1, false, false);
  Bytes list;
  EXPECT_EQ(verify(bare, nullptr, list), 60016);
  EXPECT_EQ(verify(bare, &signer.cert, list), 0);
  const Party other = party("user03", "sign");
  EXPECT_NE(verify(bare, &other.cert, list), 0);
  EXPECT_EQ(verify(make(3, false, true).first, nullptr, list), 60029);
  EXPECT_EQ(verify(Bytes{0x30, 0x00}, nullptr, list), 10002);
}

}  // namespace
}  // namespace cms_test
