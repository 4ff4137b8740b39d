// Chains from the local CA stores (with CRLs kept on the hard disk and the
// root kept there), completed from the test directory, and chains stored
// back on the hard disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chain_fixture.h"
#ifndef _WIN32
#include "command.h"
#endif
#include "services/validate/cert_chain.h"
#include "services/validate/chain_build.h"
#include "storage/chain/cert_chain_store.h"
#include "storage/config/verify_context.h"
#include "storage/media/media_info.h"

namespace chain_test {
namespace {

// A chain entry as a plain value, so that whole chains compare with ==. For the CRL only its
// presence is kept, not its bytes.
struct Node {
  std::string name;
  Bytes cert;
  bool crl;
  bool operator==(const Node&) const = default;
};

// Copies the linked list in order, so the result outlives the chain. A missing name or certificate
// becomes an empty value, and a null chain gives an empty vector.
std::vector<Node> nodes_of(const T_CERT_CHAIN_NODE* chain) {
  std::vector<Node> out;
  for (auto* n = chain; n != nullptr; n = n->next) {
    Bytes cert = n->cert ? Bytes(n->cert->Data, n->cert->Data + n->cert->Length) : Bytes();
    out.push_back({n->certName ? n->certName : "", cert, n->crl != nullptr});
  }
  return out;
}

class CertChain : public ChainTest {
 protected:
  void SetUp() override {
    ChainTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    store_.install();
    store_.keep("yessign-ca", T_CLASS_CA, kYessignCaDn);
    store_.keep("npki-root", T_CLASS_ROOT, kRootDn);
    tk_test::put_file(disk_file(T_ITEM_CRL, 0, "cn=dp1p1,ou=dp,o=yessign,c=KR"),
                      tk_test::pki_file("crls/yessign-crl.crl"));
    tk_test::put_file(disk_file(T_ITEM_SIGN_CERT, T_CLASS_ROOT, kRootDn, "root.der"),
                      cert_file("npki-root"));
  }
  // Frees the previous result first, so a test can call it repeatedly. The encoded certificate is
  // gone when this returns, yet tests go on reading chain_, so the chain must hold its own copy.
  int chain_of(const std::string& name, int pathOption, int crlOption, int mode) {
    T_FreeCertChain(ctx(), chain_);
    chain_ = nullptr;
    const Bytes der = cert_file(name);
    const CSSM_DATA data = view(der);
    return T_GetCertChain(ctx(), &data, pathOption, crlOption, mode, &chain_);
  }
  void TearDown() override {
    // The context is null if SetUp stopped early. The chain is freed through the context, so this
    // comes before the base TearDown.
    if (ctx_ != nullptr) T_FreeCertChain(ctx(), chain_);
    ChainTest::TearDown();
  }
  // Gives empty bytes when no root is set, so a comparison fails instead of dereferencing null.
  Bytes trusted_root() {
    const T_CERT_CHAIN_NODE* root = ctx()->verifyCtx->trustedRoot;
    if (root == nullptr || root->cert == nullptr) return {};
    return Bytes(root->cert->Data, root->cert->Data + root->cert->Length);
  }

  StoreStandIn store_;
  T_CERT_CHAIN_NODE* chain_ = nullptr;
};

const std::string kUser01Dn = "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR";

TEST_F(CertChain, LocalStoresGiveTheIssuersAndTheCrlsKeptOnTheDisk) {
  // Path option 1 adds the issuers up to the root, and 0 leaves the certificate alone. Where CRLs
  // are read, only the user certificate's entry has one.
  const struct {
    int pathOption;
    int crlOption;
    std::vector<Node> nodes;
  } cases[] = {
      {1, 0,
       {{kUser01Dn, cert_file("user01-sign"), true},
        {kYessignCaDn, cert_file("yessign-ca"), false},
        {kRootDn, cert_file("npki-root"), false}}},
      {1, 2,  // no CRL is read
       {{kUser01Dn, cert_file("user01-sign"), false},
        {kYessignCaDn, cert_file("yessign-ca"), false},
        {kRootDn, cert_file("npki-root"), false}}},
      {0, 0, {{kUser01Dn, cert_file("user01-sign"), true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pathOption) + std::to_string(c.crlOption));
    ASSERT_EQ(chain_of("user01-sign", c.pathOption, c.crlOption, 1), 0);
    EXPECT_EQ(nodes_of(chain_), c.nodes);
    // This holds in the path option 0 case too, where the root is not part of the chain.
    EXPECT_EQ(trusted_root(), cert_file("npki-root")) << "the root kept on the disk is trusted";
    EXPECT_STREQ(ctx()->verifyCtx->trustedRootName, kCtlDn.c_str());
  }
}

TEST_F(CertChain, ASelfSignedCertificateIsItsOwnChain) {
  ASSERT_EQ(chain_of("npki-root", 1, 2, 1), 0);
  EXPECT_EQ(nodes_of(chain_), (std::vector<Node>{{kRootDn, cert_file("npki-root"), false}}));
  // The walk ends before any issuer is looked up, so the stores are not asked at all.
  EXPECT_TRUE(store_.lookups.empty());
}

TEST_F(CertChain, AStoredCertificateOfAnotherSubjectIsNotTheIssuer) {
  store_.certs.clear();
  // A different CA's certificate is filed under the issuer's name, and the real one only in the
  // root store. The walk must compare the subject of what it gets and not rely on the lookup name.
  store_.certs[{upper(kYessignCaDn), T_CLASS_CA}] = cert_file("travo-ca");
  store_.keep("yessign-ca", T_CLASS_ROOT, kYessignCaDn);
  ASSERT_EQ(chain_of("user01-sign", 1, 2, 1), 0);
  // The root store's answer is taken; the root itself is not stored.
  ASSERT_EQ(nodes_of(chain_).size(), 2u);
  EXPECT_EQ(nodes_of(chain_)[1].cert, cert_file("yessign-ca"));
  // The first lookup finds the wrong certificate, so the same name is asked for again in the other
  // store.
  EXPECT_EQ(store_.lookups[0], kYessignCaDn + "#3");
  EXPECT_EQ(store_.lookups[1], kYessignCaDn + "#4");

  store_.certs.clear();
  ASSERT_EQ(chain_of("user01-sign", 1, 2, 1), 0);
  EXPECT_EQ(nodes_of(chain_).size(), 1u) << "a missing issuer ends the walk without an error";
}

TEST_F(CertChain, TheDirectoriesCompleteWhatTheLocalStoresLack) {
  // With the stores empty, both issuers have to come from the directory; modes 0 and 2 must each
  // get there, unlike mode 1 in the test above.
  store_.certs.clear();
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chain_of("user01-sign", 1, 0, mode), 0) << ctx()->lastError;
    const std::vector<Node> nodes = nodes_of(chain_);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1].cert, cert_file("yessign-ca"));
    EXPECT_EQ(nodes[2].cert, cert_file("npki-root"));
    EXPECT_EQ(ctx()->verifyCtx->chainComplete, 1);
  }
}

TEST_F(CertChain, ArgumentsAndContexts) {
  const Bytes der = cert_file("user01-sign");
  const CSSM_DATA data = view(der);
  // Each required pointer is nulled in turn, and all three give the same code.
  EXPECT_EQ(T_GetCertChain(ctx(), &data, 1, 0, 1, nullptr), 70000);
  EXPECT_EQ(T_GetCertChain(ctx(), nullptr, 1, 0, 1, &chain_), 70000);
  EXPECT_EQ(T_GetCertChain(nullptr, &data, 1, 0, 1, &chain_), 70000);
  // This is well-formed DER, a SEQUENCE holding the INTEGER 1, so it is refused for not being a
  // certificate and not for broken encoding.
  const Bytes junk{0x30, 0x03, 0x02, 0x01, 0x01};
  const CSSM_DATA bad = view(junk);
  EXPECT_NE(T_GetCertChain(ctx(), &bad, 1, 0, 1, &chain_), 0);
  EXPECT_EQ(chain_, nullptr);
}

#ifndef _WIN32
// Two CAs that certify each other, made with the OpenSSL command line: the
// walk ends at the issuer already on the chain.
TEST_F(CertChain, CasThatCertifyEachOtherEndTheWalk) {
  tk_test::TempDir dir;
  const auto run = [](const std::vector<std::string>& argv) {
    // A failed command is recorded with its output, but the commands after it still run.
    const auto r = peers_test::run(argv);
    EXPECT_EQ(r.status, 0) << r.output;
  };
  const std::string a = dir.file("a"), b = dir.file("b");
  for (const std::string& k : {a, b})
    run({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out",
         k + ".key"});
  // Signing a request with x509 does not carry CA rights over by itself, so both signed
  // certificates get them from this file.
  const std::string ext = dir.file("ext.cnf");
  tk_test::write_text(ext, "basicConstraints=critical,CA:TRUE\n");
  // The order matters: a temporary self-signed B signs A, and then A signs a second B certificate
  // made with the same key. The temporary one never enters the store.
  run({"openssl", "req", "-x509", "-new", "-key", b + ".key", "-subj", "/C=KR/O=Loop/CN=B",
       "-days", "30", "-out", b + "0.pem"});
  run({"openssl", "req", "-new", "-key", a + ".key", "-subj", "/C=KR/O=Loop/CN=A", "-out",
       a + ".csr"});
  run({"openssl", "x509", "-req", "-in", a + ".csr", "-CA", b + "0.pem", "-CAkey", b + ".key",
       "-set_serial", "1", "-days", "30", "-extfile", ext, "-outform", "DER", "-out", a + ".der"});
  run({"openssl", "req", "-new", "-key", b + ".key", "-subj", "/C=KR/O=Loop/CN=B", "-out",
       b + ".csr"});
  run({"openssl", "x509", "-inform", "DER", "-in", a + ".der", "-out", a + ".pem"});
  run({"openssl", "x509", "-req", "-in", b + ".csr", "-CA", a + ".pem", "-CAkey", a + ".key",
       "-set_serial", "2", "-days", "30", "-extfile", ext, "-outform", "DER", "-out", b + ".der"});
  store_.certs.clear();
  // Store keys are upper-cased names written in the reverse order of the -subj argument.
  store_.certs[{upper("cn=B,o=Loop,c=KR"), T_CLASS_CA}] = tk_test::file_bytes(b + ".der");
  store_.certs[{upper("cn=A,o=Loop,c=KR"), T_CLASS_CA}] = tk_test::file_bytes(a + ".der");
  const Bytes start = tk_test::file_bytes(a + ".der");
  const CSSM_DATA data = view(start);
  // From A the walk adds B, whose issuer is A again. It must stop there with success and two
  // entries.
  ASSERT_EQ(T_GetCertChain(ctx(), &data, 1, 2, 1, &chain_), 0);
  const std::vector<Node> nodes = nodes_of(chain_);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[1].cert, tk_test::file_bytes(b + ".der"));
}
#endif

TEST_F(CertChain, SavingAChain) {
  ASSERT_EQ(chain_of("user01-sign", 1, 0, 1), 0);
  const std::string crlFile = disk_file(T_ITEM_CRL, T_CLASS_CA, "cn=dp1p1,ou=dp,o=yessign,c=KR");
  // The chain already holds the CRL in memory, so the file can go; if it is there later, the save
  // wrote it.
  plat::remove_file(crlFile);
  // Mode 0 saves the whole chain, 2 only its first entry and 3 all but the first. The root goes to
  // the root store unless the same one is already kept, and the flag decides whether the CRL is
  // written.
  const struct {
    int mode;
    int crlFlag;
    bool keptRoot;
    std::vector<Bytes> ca;
    std::vector<Bytes> root;
    bool crl;
  } cases[] = {
      {0, 1, false, {cert_file("user01-sign"), cert_file("yessign-ca")}, {cert_file("npki-root")}, true},
      {0, 0, true, {cert_file("user01-sign"), cert_file("yessign-ca")}, {}, false},
      {2, 1, false, {cert_file("user01-sign")}, {}, true},  // the first entry only
      {3, 0, false, {cert_file("yessign-ca")}, {cert_file("npki-root")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // The recorded saves are emptied for each case, since one chain is saved four times.
    store_.savedCa.clear();
    store_.savedRoot.clear();
    store_.keptRoot = c.keptRoot ? cert_file("npki-root") : Bytes();
    ASSERT_EQ(T_SaveCertChain(ctx(), chain_, c.mode, c.crlFlag), 0);
    EXPECT_EQ(store_.savedCa, c.ca);
    EXPECT_EQ(store_.savedRoot, c.root);
    EXPECT_EQ(plat::file_exists(crlFile), c.crl);
    if (c.crl) {
      EXPECT_EQ(tk_test::file_bytes(crlFile), tk_test::pki_file("crls/yessign-crl.crl"));
    }
    // Without this, the file from the first case would still be there in the second, which expects
    // none.
    plat::remove_file(crlFile);
  }
  // A null chain has its own code here, not the 70000 that building a chain gives for null
  // arguments.
  EXPECT_EQ(T_SaveCertChain(ctx(), nullptr, 0, 1), 70013);
}

}  // namespace
}  // namespace chain_test
