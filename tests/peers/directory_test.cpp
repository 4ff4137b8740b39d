// The test directory: slapd starts with the test PKI and PKITS, and what it
// serves is the fixture files byte for byte, with the marks that Korean
// directories use (the "NULL" placeholder, the suspension entry).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "command.h"
#include "manifest.h"
#include "support/test_peers.h"

namespace {

using peers_test::manifest;
using peers_test::pki_file;
using peers_test::read_file;
using tk_test::Bytes;

// Collects six bits for each character and puts out a byte as soon as eight are waiting. For
// "TQ==", T is 19 and Q is 16, so bits is 19 * 64 + 16 = 1232 with count 12; 1232 >> 4 gives 77,
// the letter M, and the four bits left over are dropped.
Bytes from_base64(const std::string& text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const std::size_t v = alphabet.find(c);
    if (v == std::string::npos) continue;  // "=" and line ends
    bits = (bits << 6) | static_cast<uint32_t>(v);
    // Old bits are not cleared: the cast keeps just the eight wanted, and older ones shift out at
    // the top of the unsigned number.
    if ((count += 6) >= 8) out.push_back(static_cast<uint8_t>(bits >> (count -= 8)));
  }
  return out;
}

// The values of one attribute of one entry in the order the server sends
// them: ldapsearch writes large binary values to files (-t), others in
// Base64 or as text.
std::vector<Bytes> values(const std::string& dn, const std::string& attribute) {
  tk_test::TempDir folder;
  // Wrapping is off because the loop below takes one line as one value and would not join a
  // continued line. The files that -t writes land in folder, so they are read while it is still in
  // scope.
  const auto r = peers_test::run({"ldapsearch", "-x", "-LLL", "-o", "ldif-wrap=no", "-H",
                                  tk_test::test_directory_url(), "-t", "-T", folder.path(), "-b",
                                  dn, "-s", "base", "(objectClass=*)", attribute});
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<Bytes> out;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    // The name must match in full, option and colon included, so the dn line and blank lines fall
    // out here.
    if (line.rfind(attribute + ":", 0) != 0) continue;
    const std::string rest = line.substr(attribute.size());
    if (rest.rfind(":< file://", 0) == 0) {
      out.push_back(read_file(rest.substr(10)));
    } else if (rest.rfind(":: ", 0) == 0) {
      out.push_back(from_base64(rest.substr(3)));
    } else if (rest.rfind(": ", 0) == 0) {
      out.push_back(Bytes(rest.begin() + 2, rest.end()));
    } else {
      ADD_FAILURE() << "unexpected value line " << line;
    }
  }
  return out;
}

// DNs of the entries a subtree search finds.
std::size_t count(const std::string& base, const std::string& filter) {
  // The attribute list "1.1" asks for no attributes, so the output is little more than one dn line
  // for each entry found.
  const auto r = peers_test::run({"ldapsearch", "-x", "-LLL", "-H", tk_test::test_directory_url(),
                                  "-b", base, "-s", "sub", filter, "1.1"});
  EXPECT_EQ(r.status, 0) << r.output;
  std::size_t n = 0;
  // The first dn line may open the output with no line end before it. Later ones are sought with
  // the line end, so that "dn:" within a line is not counted. An empty result gives 0, and a DN
  // sent in Base64 ("dn::") counts as well.
  for (std::size_t at = r.output.find("dn:"); at != std::string::npos;
       at = r.output.find("\ndn:", at + 1))
    ++n;
  return n;
}

Bytes fixture(const std::string& kind, const std::string& name) {
  return pki_file(manifest()[kind][name]["file"]);
}

TEST(TestDirectory, ServesTheFixtureFilesByteForByte) {
  TK_SKIP_WITHOUT_PEERS();
  const auto& certs = manifest()["certificates"];
  const auto& crls = manifest()["crls"];
  struct Case {
    std::string dn, attribute;
    Bytes expected;
  };
  // Each row names an entry, one of its attributes and the file whose bytes the server must return
  // for it.
  const Case cases[] = {
      {certs["npki-root"]["dn"].text(), "cACertificate;binary",
       fixture("certificates", "npki-root")},
      {certs["travo-ca"]["dn"].text(), "cACertificate;binary", fixture("certificates", "travo-ca")},
      {crls["npki-root-arl"]["entry"].text(), "authorityRevocationList;binary",
       fixture("crls", "npki-root-arl")},
      {crls["yessign-crl"]["entry"].text(), "certificateRevocationList;binary",
       fixture("crls", "yessign-crl")},
      {crls["travo-crl"]["entry"].text(), "certificateRevocationList;binary",
       fixture("crls", "travo-crl")},
      {manifest()["users"]["user02"]["dn"].text(), "userCertificate;binary",
       pki_file(manifest()["users"]["user02"]["sign"]["cert"])},
      {manifest()["users"]["gpki01"]["dn"].text(), "signCertificate;binary",
       pki_file(manifest()["users"]["gpki01"]["sign"]["cert"])},
      {"cn=Trust Anchor,o=Test Certificates 2011,c=US", "cACertificate;binary",
       read_file("/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/certs/"
                 "TrustAnchorRootCertificate.crt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dn + " " + c.attribute);
    // An empty fixture would prove nothing about what the server holds, so the test stops here.
    ASSERT_FALSE(c.expected.empty());
    const auto found = values(c.dn, c.attribute);
    // An attribute may hold several values, so the fixture has to be among them, at whatever
    // position.
    EXPECT_NE(std::find(found.begin(), found.end(), c.expected), found.end())
        << found.size() << " values";
  }
}

// user01's entry keeps the 4-byte placeholder before its two certificates.
TEST(TestDirectory, PlaceholderAmongUserCertificates) {
  TK_SKIP_WITHOUT_PEERS();
  const auto& user = manifest()["users"]["user01"];
  const auto found = values(user["dn"].text(), "userCertificate;binary");
  // The checks below index three values, so a different count must end the test first.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], Bytes({'N', 'U', 'L', 'L'}));
  EXPECT_EQ(found[1], pki_file(user["sign"]["cert"]));
  EXPECT_EQ(found[2], pki_file(user["km"]["cert"]));
}

// The search starts at the user's own entry, which the "sub" scope includes: 1 means that the
// entry carries the mark. The 0 for user01 shows that the filter does not simply match every user.
// The PKITS counts are exact, so a missing or an additional entry fails the test.
TEST(TestDirectory, SuspensionMarkAndPkitsEntries) {
  TK_SKIP_WITHOUT_PEERS();
  EXPECT_EQ(count(manifest()["users"]["user05"]["dn"].text(), "(employeetype=suspend)"), 1u);
  EXPECT_EQ(count(manifest()["users"]["user01"]["dn"].text(), "(employeetype=suspend)"), 0u);
  EXPECT_EQ(count("o=Test Certificates 2011,c=US", "(objectClass=pkiUser)"), 216u);
  EXPECT_EQ(count("o=Test Certificates 2011,c=US", "(objectClass=pkiCA)"), 177u);
}

}  // namespace
