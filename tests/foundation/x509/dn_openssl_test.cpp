// The DN texts of the common cases against the OpenSSL command line
// (`openssl x509 -nameopt`): every certificate name of the cryptography
// vectors and of the fixtures whose OpenSSL text has no multi-valued RDN,
// no escape and only attributes that both name, with OpenSSL's keywords
// mapped to the toolkit's and its UTF-8 converted to code page 949.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../asn1/asn1_test_util.h"
#include "foundation/asn1/x509_certificate.h"
#include "env/alloc.h"
#include "foundation/text/cp949.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"
#include "support/vector_file.h"
#include "x509_test_util.h"

namespace {

// Watch the near clash: OpenSSL's ST is the toolkit's "s", while "st" stands for street. A keyword
// missing here does not fail the test; names that use it are skipped.
const std::map<std::string, std::string> kKeywords = {
    {"CN", "cn"},
    {"OU", "ou"},
    {"O", "o"},
    {"C", "c"},
    {"L", "l"},
    {"ST", "s"},
    {"street", "st"},
    {"emailAddress", "e"},
    {"DC", "dc"},
    {"serialNumber", "serialNumber"},
    {"title", "title"},
    {"SN", "sn"},
    {"GN", "givenName"},
    {"initials", "initials"},
    {"generationQualifier", "generationQualifier"},
    {"dnQualifier", "dnQualifier"},
    {"businessCategory", "businessCategory"},
};

// Returns what the command printed, or an empty string if it could not be started. The exit status
// is not passed on, so callers have to check the text.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  // A line longer than the buffer arrives in several reads and is joined again by the appending.
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  pclose(p);
  return out;
}

std::string to_cp949(T_CONTEXT* ctx, const std::string& utf8) {
  CSSM_DATA in{static_cast<uint32_t>(utf8.size()),
               reinterpret_cast<uint8_t*>(const_cast<char*>(utf8.data()))};
  char* text = nullptr;
  // "?" is not empty, so a failed conversion shows up as a mismatch instead of a skipped name.
  if (T_Utf8ToCp949(ctx, &in, &text) != 0) return "?";
  std::string out(text);
  // The text belongs to the caller and is freed after it has been copied into out.
  T_Free(ctx, text);
  return out;
}

// OpenSSL's text in the toolkit's form, or "" when it is not a common case.
std::string common_case(T_CONTEXT* ctx, const std::string& line) {
  if (line.find('\\') != std::string::npos || line.find('+') != std::string::npos) return "";
  std::string out;
  std::size_t start = 0;
  // With <= an empty line or a trailing comma still gives one last, empty piece, which has no '='
  // and rejects the name. For "CN=RSA,O=Corp,C=KR" (18 characters) the pieces start at 0, 7 and
  // 14, and 19 ends the loop.
  while (start <= line.size()) {
    std::size_t comma = line.find(',', start);
    if (comma == std::string::npos) comma = line.size();
    const std::string rdn = line.substr(start, comma - start);
    const std::size_t eq = rdn.find('=');
    // A comma inside a value also splits here; a remainder such as " Inc" has no '=' and makes the
    // whole name skipped.
    const auto k = eq == std::string::npos ? kKeywords.end() : kKeywords.find(rdn.substr(0, eq));
    if (k == kKeywords.end()) return "";
    const std::string value = rdn.substr(eq + 1);
    if (value.empty() || value.front() == ' ' || value.back() == ' ' ||
        value.find("  ") != std::string::npos)
      return "";  // the toolkit trims printable values
    out += (out.empty() ? "" : ",") + k->second + "=" + to_cp949(ctx, value);
    start = comma + 1;
  }
  return out;
}

struct Item {
  std::string label;
  tk_test::Bytes der;
};

std::vector<Item> items() {
  std::vector<Item> out;
  for (const char* f : {"attributes", "bmp", "teletex", "fields", "dirname_dp"}) {
    out.push_back({f, x509_test::fixture_der(f)});
  }
  const std::string root = asn1_test::pyca_x509_root();
  if (root.empty()) return out;
  const auto cases = tk_test::load_vector_file(tk_test::data_path("x509/pyca_names.txt"));
  std::set<std::string> seen;
  for (const auto& c : cases) {
    const std::string key = c.text("File") + "#" + c.text("Index");
    // The vector file names a certificate once for its subject and once for its issuer; both are
    // compared from a single item, so repeats are dropped.
    if (!seen.insert(key).second) continue;
    const auto pem = asn1_test::pem_items(asn1_test::read_file(root + c.text("File")));
    out.push_back({key, pem.at(static_cast<std::size_t>(c.number("Index"))).der});
  }
  return out;
}

TEST(DnOpenssl, CommonCasesMatchTheCommandLine) {
  auto ctx = tk_test::open_context();
  const tk_test::TempDir dir;
  const std::string file = dir.file("cert.der");
  std::size_t compared = 0;
  for (const Item& item : items()) {
    SCOPED_TRACE(item.label);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // openssl reads it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(item.der.data()),
               static_cast<std::streamsize>(item.der.size()));
    // Turning off the escaping of high bytes leaves them as UTF-8, which common_case then
    // converts. Error output is discarded, so a failed run appears as a missing prefix in the
    // check below.
    const std::string lines =
        run("openssl x509 -inform DER -in '" + file +
            "' -noout -subject -issuer -nameopt RFC2253,-esc_msb,-esc_2253 2>/dev/null");
    const auto cert = asn1::decode<asn1::Certificate>(item.der, "Certificate");
    ASSERT_NE(cert, nullptr);
    for (const auto& [prefix, name] :
         {std::pair{std::string("subject="), &cert->tbsCertificate.subject},
          std::pair{std::string("issuer="), &cert->tbsCertificate.issuer}}) {
      const std::size_t at = lines.find(prefix);
      ASSERT_NE(at, std::string::npos) << lines;
      const std::size_t end = lines.find('\n', at);
      // Takes the rest of the line after the prefix, up to but without the line break.
      const std::string expected =
          common_case(ctx.get(), lines.substr(at + prefix.size(), end - at - prefix.size()));
      if (expected.empty()) continue;
      ++compared;
      EXPECT_EQ(x509_test::dn_text(ctx.get(), *name), expected);
    }
  }
  // Since unusual names are skipped silently, this floor catches a change in OpenSSL's output that
  // would make nearly all of them look unusual.
  EXPECT_GT(compared, 1000u);
}

}  // namespace
