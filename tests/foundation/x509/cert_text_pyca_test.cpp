// The printable record of every certificate of python3-cryptography-vectors
// that the OpenSSL command line prints, against the fields that
// make_pyca_text.py read off `openssl x509 -text` (tests/data/x509/pyca_text.txt).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../asn1/asn1_test_util.h"
#include "env/result.h"
#include "foundation/x509/cert_text.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"
#include "support/vector_file.h"

namespace {

using Getter = const char* (*)(const T_CERT_TEXT_INFO&);

// Without captures the lambda converts to the plain function pointer Getter, so members of
// different array widths can share one map.
#define FIELD(member) [](const T_CERT_TEXT_INFO& i) -> const char* { return i.member; }

// Vector-file names of the record's fields.
const std::map<std::string, Getter> kFields = {
    {"Version", FIELD(version)},
    {"SerialNumber", FIELD(serialNumber)},
    {"SignatureAlgorithm", FIELD(signatureAlgorithm)},
    {"KeyAlgorithm", FIELD(keyAlgorithm)},
    {"NotBefore", FIELD(validityStart)},
    {"NotAfter", FIELD(validityEnd)},
    {"Signature", FIELD(signature)},
    {"PublicKey", FIELD(publicKey)},
    {"KeyUsage", FIELD(keyUsage)},
    {"BasicConstraints", FIELD(basicConstraints)},
    {"ExtKeyUsage", FIELD(extKeyUsage)},
    {"SubjectAltName", FIELD(subjectAltName)},
    {"PolicyIds", FIELD(policyIds)},
    {"CpsUris", FIELD(cpsUris)},
    {"UserNotices", FIELD(userNotices)},
    {"CrlDistPoints", FIELD(crlDistPoints)},
    {"AuthorityKeyId", FIELD(authorityKeyId)},
    {"AuthorityCertSerial", FIELD(authorityCertSerial)},
    {"SubjectKeyId", FIELD(subjectKeyId)},
    {"OcspUrl", FIELD(ocspUrl)},
    {"CaIssuersUrl", FIELD(caIssuersUrl)},
};

// The field as the vector file writes it.
std::string as_written(const std::string& name, const char* value) {
  // The vector file holds these two long texts as a hash, so a mismatch gives no position; the
  // failure message prints the text itself.
  if (name == "Signature" || name == "PublicKey") return asn1_test::fnv(tk_test::bytes_of(value));
  if (name == "SerialNumber" || name == "AuthorityKeyId" || name == "AuthorityCertSerial" ||
      name == "SubjectKeyId")
    return value;
  // Hex keeps commas, spaces and code page 949 bytes intact in the vector file: the text "CA" is
  // compared as 4341.
  return tk_test::to_hex(tk_test::bytes_of(value));
}

TEST(PycaText, RecordAgainstOpenSsl) {
  const std::string root = asn1_test::pyca_x509_root();
  if (root.empty()) GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  auto ctx = tk_test::open_context();
  const auto cases = tk_test::load_vector_file(tk_test::data_path("x509/pyca_text.txt"));
  // A truncated vector file would otherwise pass with little or nothing compared.
  ASSERT_GT(cases.size(), 400u);
  // Parsed PEM files are kept by name, since one file can hold several certificates and Index
  // picks among them.
  std::map<std::string, std::vector<asn1_test::PemItem>> files;
  std::size_t stopped = 0;
  for (const auto& c : cases) {
    const std::string file = c.text("File");
    SCOPED_TRACE(file + " #" + c.text("Index"));
    auto it = files.find(file);
    if (it == files.end())
      it = files.emplace(file, asn1_test::pem_items(asn1_test::read_file(root + file))).first;
    // The descriptor below points into der, so der has to outlive the call. An Index beyond the
    // file's PEM items makes at throw instead of reading past them.
    auto der = it->second.at(static_cast<std::size_t>(c.number("Index"))).der;
    CSSM_DATA data{static_cast<uint32_t>(der.size()), der.data()};
    T_CERT_TEXT_INFO info{};
    const int rc = T_GetCertTextInfo(ctx.get(), &data, &info);
    // A failure has to match by its exact code too; after a nonzero result the fields are not
    // looked at.
    ASSERT_EQ(rc, static_cast<int>(c.number("Result")));
    if (rc != 0) {
      ++stopped;
      continue;
    }
    for (const auto& [name, get] : kFields) {
      // A field that the case does not list goes unchecked; its absence does not claim that the
      // text is empty.
      if (c.has(name)) {
        EXPECT_EQ(as_written(name, get(info)), c.text(name)) << name << ": " << get(info);
      }
    }
  }
  // Keeps the failure path covered: at least 11 certificates must be refused with the code the
  // file predicts.
  EXPECT_GT(stopped, 10u);
}

}  // namespace
