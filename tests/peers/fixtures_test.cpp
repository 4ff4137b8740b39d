// The test PKI is sound and reproducible: OpenSSL validates its RSA users
// against the CRLs as the manifest says, an independent Python reference
// opens every protected key and rebuilds every VID and signature, and the
// generator writes the committed tree again byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "command.h"
#include "manifest.h"
#include "support/test_peers.h"

#ifndef TK_PKI_TOOL
#error "TK_PKI_TOOL names the fixture tool"
#endif

namespace {

namespace fs = std::filesystem;
using peers_test::manifest;
using peers_test::run;

// A DER certificate or CRL of the manifest as a PEM file in the folder.
std::string pem(const tk_test::TempDir& folder, const std::string& kind, const std::string& name) {
  const bool crl = kind == "crls";
  const std::string out = folder.file(name + ".pem");
  const auto r = run({"openssl", crl ? "crl" : "x509", "-inform", "DER", "-in",
                      tk_test::pki_path(manifest()[kind][name]["file"].text()), "-out", out});
  // GoogleTest allows ASSERT only in functions that return void, so a failed conversion is
  // recorded here and the path still goes back to the caller.
  EXPECT_EQ(r.status, 0) << r.output;
  return out;
}

TEST(TestPki, OpensslValidatesUsersAgainstTheCrl) {
  TK_SKIP_WITHOUT_PEERS();
  const tk_test::TempDir folder;
  const std::string root = pem(folder, "certificates", "npki-root");
  const std::string ca = pem(folder, "certificates", "yessign-ca");
  const std::string crl = pem(folder, "crls", "yessign-crl");
  struct Case {
    const char* user;
    const char* expected;  // in OpenSSL's output
  };
  for (const Case& c :
       {Case{"user01", ": OK"}, Case{"user02", ": OK"}, Case{"user04", "certificate revoked"},
        Case{"user05", "certificate revoked"}, Case{"user06", "certificate revoked"},
        Case{"user07", "certificate has expired"},
        Case{"user08", "certificate is not yet valid"}}) {
    SCOPED_TRACE(c.user);
    const std::string cert = pem(folder, "certificates", std::string(c.user) + "-sign");
    // The CA goes in as untrusted, so the chain must still end at the root. -crl_check looks up
    // only the user's own certificate, so the CA's CRL is enough and the root's is not needed.
    const auto r = run({"openssl", "verify", "-CAfile", root, "-untrusted", ca, "-crl_check",
                        "-CRLfile", crl, cert});
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    // Text and exit status must agree both ways: ": OK" needs status 0, and for user04 the revoked
    // message needs a status other than 0.
    EXPECT_EQ(r.status == 0, std::string(c.expected) == ": OK") << r.output;
  }
}

// The root's ARL revokes the SignKorea CA, so its user fails a check of the
// whole chain.
TEST(TestPki, OpensslRefusesTheUserOfARevokedCa) {
  TK_SKIP_WITHOUT_PEERS();
  const tk_test::TempDir folder;
  const std::string crls = folder.file("crls.pem");
  {
    // The block ends the stream's life, which flushes the joined PEM text to the file before
    // OpenSSL reads it.
    std::ofstream out(crls);
    // -crl_check_all wants a CRL from each issuer in the chain: the root's covers the CA, and the
    // CA's covers the user.
    for (const char* name : {"npki-root-arl", "revoked-ca-crl"}) {
      std::ifstream in(pem(folder, "crls", name));
      out << in.rdbuf();
    }
  }
  const auto r = run({"openssl", "verify", "-CAfile", pem(folder, "certificates", "npki-root"),
                      "-untrusted", pem(folder, "certificates", "revoked-ca"), "-crl_check_all",
                      "-CRLfile", crls, pem(folder, "certificates", "user31-sign")});
  EXPECT_NE(r.status, 0);
  // Depth 0 is the user and depth 1 its issuer, so this text proves that the CA's revocation
  // caused the refusal, not some fault of the user's certificate.
  EXPECT_NE(r.output.find("at 1 depth lookup: certificate revoked"), std::string::npos) << r.output;
}

TEST(TestPki, IndependentReferenceOpensKeysAndRebuildsVids) {
  TK_SKIP_WITHOUT_PEERS();
  const auto r = run({"/usr/bin/python3", tk_test::peers_path("pki/check_pki.py"), "--tool",
                      TK_PKI_TOOL, "--pki", tk_test::pki_path("")});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("0 failures"), std::string::npos) << r.output;
}

// Keys are paths relative to the root with forward slashes, so trees under different roots compare
// entry by entry. Only a README.md at the top is left out; one in a subfolder has a longer key and
// stays.
std::map<std::string, tk_test::Bytes> tree(const std::string& root) {
  std::map<std::string, tk_test::Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), root).generic_string();
    if (relative != "README.md") files[relative] = peers_test::read_file(entry.path().string());
  }
  return files;
}

TEST(TestPki, GeneratorWritesTheCommittedTreeAgain) {
  TK_SKIP_WITHOUT_PEERS();
  const tk_test::TempDir out;
  const auto r = run({"/usr/bin/python3", tk_test::peers_path("pki/make_pki.py"), "--tool",
                      TK_PKI_TOOL, "--out", out.path(), "--keys", tk_test::pki_path("keys")});
  ASSERT_EQ(r.status, 0) << r.output;
  const auto made = tree(out.path());
  const auto committed = tree(tk_test::pki_path(""));
  for (const auto& [name, bytes] : committed) {
    const auto it = made.find(name);
    EXPECT_TRUE(it != made.end() && it->second == bytes) << name << " differs or is missing";
  }
  // The pass above cannot see surplus files, because it walks only the committed names; this one
  // catches them.
  for (const auto& [name, bytes] : made)
    EXPECT_TRUE(committed.count(name)) << name << " is not committed";
}

}  // namespace
