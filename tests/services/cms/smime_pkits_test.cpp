// The S/MIME messages of NIST's PKITS (Python cryptography's vectors):
// every one decodes as signed data, names a signer it carries, and its
// detached signature over the MIME part verifies, except the DSA signers,
// whose algorithm the toolkit does not have.
#include <gtest/gtest.h>

#include <string>

#include "cms_fixture.h"
#include "foundation/text/base64.h"

namespace cms_test {
namespace {

std::string pyca_root() {
#ifdef TK_PYCA_VECTORS
  return TK_PYCA_VECTORS;
#else
  return {};
#endif
}

struct Smime {
  Bytes content;    // the signed MIME part in canonical form (CRLF line ends)
  Bytes signature;  // the DER of smime.p7s
};

std::string crlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// multipart/signed: the first part is what was signed, the second part the
// Base64 signature.
Smime split(T_CONTEXT* ctx, const Bytes& file) {
  std::string text;
  for (const uint8_t b : file)
    if (b != '\r') text += static_cast<char>(b);
  const std::size_t b = text.find("boundary=\"");
  if (b == std::string::npos) return {};
  const std::string boundary = "--" + text.substr(b + 10, text.find('"', b + 10) - b - 10);
  const std::size_t first = text.find(boundary + "\n");
  const std::size_t second = text.find("\n" + boundary + "\n", first);
  const std::size_t end = text.find("\n" + boundary, second + 1);
  if (first == std::string::npos || second == std::string::npos || end == std::string::npos)
    return {};
  Smime out;
  const std::string part =
      text.substr(first + boundary.size() + 1, second - first - boundary.size() - 1);
  out.content = tk_test::bytes_of(crlf(part));
  const std::string sigPart =
      text.substr(second + boundary.size() + 2, end - second - boundary.size() - 2);
  std::string base64;
  for (const char c : sigPart.substr(sigPart.find("\n\n") + 2))
    if (c != '\n' && c != ' ') base64 += c;
  CSSM_DATA der{0, nullptr};
  EXPECT_EQ(T_Base64Decode(ctx, base64.c_str(), &der), 0);
  out.signature = take(der);
  return out;
}

TEST_F(SignedDataTest, PkitsSmimeMessagesVerify) {
  const std::string root = pyca_root();
  if (root.empty()) GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  const std::string folder = tk_test::native_path(root + "/x509/PKITS_data/smime");
  std::vector<plat::DirEntry> entries;
  ASSERT_TRUE(plat::list_dir(folder, entries));
  int verified = 0, dsa = 0;
  for (const plat::DirEntry& e : entries) {
    SCOPED_TRACE(e.name);
    Bytes file;
    ASSERT_EQ(plat::read_file(folder + "/" + e.name, file), plat::FileStatus::ok);
    const Smime m = split(ctx(), file);
    ASSERT_FALSE(m.signature.empty());
    CSSM_DATA sig = data_of(m.signature), out{0, nullptr};
    ASSERT_EQ(T_GetSignerCert(ctx(), &sig, &out), 0);
    const auto signer = asn1::decode<asn1::Certificate>(take(out), nullptr);
    ASSERT_NE(signer, nullptr);
    EXPECT_EQ(verify(m.signature), 60017);  // detached
    const std::string keyAlg =
        signer->tbsCertificate.subjectPublicKeyInfo.algorithm.algorithm.text();
    if (keyAlg == "1.2.840.10040.4.1") {
      EXPECT_EQ(verify(m.signature, &m.content), 60004);
      ++dsa;
      continue;
    }
    EXPECT_EQ(verify(m.signature, &m.content), 0);
    ++verified;
    Bytes other = m.content;
    other.back() ^= 0x20;
    EXPECT_EQ(verify(m.signature, &other), 50024);
  }
  EXPECT_GT(verified, 200);
  EXPECT_GT(dsa, 0);
}

}  // namespace
}  // namespace cms_test
