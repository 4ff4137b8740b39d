// PKCS#12 files between this toolkit and its peers (native only): files
// written here open with the OpenSSL command line and with Python's
// cryptography, Korean password included; the PKCS#12 files of
// python3-cryptography-vectors and fresh OpenSSL files of an EC key open
// here with what cryptography finds in them, or are refused as
// unsupported, never as a wrong password.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

#include "env/result.h"
#include "foundation/asn1/pkcs12.h"
#include "p12_fixture.h"
#include "storage/pkcs12/pkcs12.h"

namespace tk_test {
namespace {

const char* const kPassword = kP12Password;

void put(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Standard output of a command, and its exit status.
std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int rc = pclose(p);
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

Bytes output_of(const std::string& command) {
  const std::string out = run(command);
  return Bytes(out.begin(), out.end());
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

Bytes private_key_octets(const Bytes& pkcs8) {
  auto info = asn1::decode<asn1::PrivateKeyInfo>(pkcs8, nullptr);
  return info ? Bytes(info->privateKey.begin(), info->privateKey.end()) : Bytes();
}

struct PeerView {
  int status = -1;
  Bytes key, cert, ca;  // ca as a DER PCaPubs, empty for none
};

// What Python's cryptography finds in a file.
PeerView python_view(const std::string& file, const std::string& passwordFile) {
  PeerView v;
  const auto out = lines(run(
      "/usr/bin/python3 '" TK_P12_TEST_DIR "/p12_peer.py' '" + file + "' '" + passwordFile + "'",
      &v.status));
  if (v.status != 0 || out.size() < 2) return v;
  if (out[0] != "-") v.key = private_key_octets(from_hex(out[0]));
  if (out[1] != "-") v.cert = from_hex(out[1]);
  Bytes content;
  for (std::size_t i = 2; i < out.size(); ++i) {
    const Bytes c = from_hex(out[i]);
    content.insert(content.end(), c.begin(), c.end());
  }
  if (!content.empty()) v.ca = ca_pubs_of(content);
  return v;
}

// A certificate and a DER PCaPubs as one list.
std::vector<Bytes> certs_of(const Bytes& cert, const Bytes& caCerts) {
  std::vector<Bytes> out;
  if (!cert.empty()) out.push_back(cert);
  if (auto list = asn1::decode<asn1::SequenceOf<asn1::Any>>(caCerts, nullptr))
    for (const asn1::Any& c : *list) out.emplace_back(c.encoding);
  return out;
}

class Pkcs12Peers : public ::testing::Test {
 protected:
  T_CONTEXT* ctx() { return toolkit_.get(); }

  std::string password_file(const std::string& password) {
    const std::string path = dir_.file("pass");
    put(path, Bytes(password.begin(), password.end()));
    return path;
  }

  ReadSet read(const Bytes& pfx, const char* password) {
    CSSM_DATA in = data_of(pfx);
    OwnedData key, random, cert, ca;
    ReadSet s;
    s.rc = T_ReadPkcs12(ctx(), password, &in, &key, &random, &cert, &ca);
    s.key = key.bytes(), s.random = random.bytes(), s.cert = cert.bytes(), s.ca = ca.bytes();
    return s;
  }

  Bytes make(const char* password) {
    CSSM_DATA k = data_of(key_), r = data_of(random_), c = data_of(cert_), a = data_of(cas_);
    OwnedData out;
    EXPECT_EQ(T_MakePkcs12(ctx(), password, &k, &r, &c, &a, &out), 0);
    return out.bytes();
  }

  TempDir dir_;
  StartedToolkit toolkit_;
  const Bytes key_ = pki_key("user01-sign");
  const Bytes cert_ = pki_cert("user01-sign");
  const Bytes cas_ = ca_pubs({pki_cert("yessign-ca"), pki_cert("npki-root")});
  const Bytes random_ = from_hex("00112233445566778899aabbccddeeff00112233");
};

TEST_F(Pkcs12Peers, OurFilesOpenWithOpensslAndPython) {
  for (const char* password : {kPassword, kKoreanPassword}) {
    SCOPED_TRACE(password);
    const std::string file = dir_.file("ours.p12");
    put(file, make(password));
    const std::string pass = password_file(password);
    const std::string openssl =
        "openssl pkcs12 -legacy -in " + file + " -passin file:" + pass + " -nodes ";
    int status = -1;
    EXPECT_NE(run(openssl + "-info", &status).find("PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(status, 0);
    // OpenSSL checks the MAC before it reads a bag.
    const std::string info = run("(openssl pkcs12 -legacy -info -noout -in " + file +
                                 " -passin file:" + pass + " 2>&1)", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("MAC: sha1, Iteration 2048"), std::string::npos) << info;
    EXPECT_NE(info.find("MAC length: 20, salt length: 8"), std::string::npos) << info;
    EXPECT_EQ(output_of(openssl + "-nocerts | openssl pkey -outform DER"), key_);
    const Bytes cert = output_of(openssl + "-nokeys -clcerts | openssl x509 -outform DER");
    EXPECT_EQ(cert, cert_);

    // cryptography opens no file without a MAC; ours carry one.
    const PeerView py = python_view(file, pass);
    ASSERT_EQ(py.status, 0);
    EXPECT_EQ(py.key, key_);
    EXPECT_EQ(py.cert, cert_);
    EXPECT_EQ(py.ca, cas_);
  }
}

// A file of ours with any one octet of its authenticated safe changed is
// refused by OpenSSL's MAC check, as by ours.
TEST_F(Pkcs12Peers, ChangedFilesFailOpensslsMacCheck) {
  const Bytes good = make(kPassword);
  auto pfx = asn1::decode<asn1::PFX>(good, nullptr);
  ASSERT_TRUE(pfx != nullptr && pfx->macData.has_value());
  auto octets = asn1::decode<asn1::OctetString>(pfx->authSafe.content->encoding, nullptr);
  const auto safeAt = std::search(good.begin(), good.end(), octets->begin(), octets->end());
  ASSERT_NE(safeAt, good.end());
  const auto first = static_cast<std::size_t>(safeAt - good.begin());
  const std::string pass = password_file(kPassword);
  for (const std::size_t at : {first + 10, first + octets->size() / 2, first + octets->size() - 1}) {
    SCOPED_TRACE(at);
    Bytes changed = good;
    changed[at] ^= 0x01;
    const std::string file = dir_.file("changed.p12");
    put(file, changed);
    int status = -1;
    const std::string out = run("(openssl pkcs12 -legacy -info -noout -in " + file +
                                    " -passin file:" + pass + " 2>&1)",
                                &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("Mac verify error"), std::string::npos) << out;
  }
}

// Fresh OpenSSL files of an EC key, in the legacy form (3DES and RC2,
// SHA-1 MAC) and in OpenSSL 3's default (PBES2 with AES-256-CBC and
// PBKDF2-HMAC-SHA256, SHA-256 MAC): the certificate is found by its key.
TEST_F(Pkcs12Peers, OpensslFilesOfAnEcKey) {
  const std::string d = dir_.path() + "/";
  ASSERT_EQ(std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
                         "-subj /CN=ec -days 1 -keyout " +
                         d + "ec.pem -out " + d + "ec.crt 2>/dev/null")
                            .c_str()),
            0);
  for (const std::string form : {"-legacy", "", "-keypbe AES-128-CBC -certpbe AES-192-CBC -macalg sha1"}) {
    SCOPED_TRACE(form);
    ASSERT_EQ(std::system(("openssl pkcs12 -export " + form + " -inkey " + d + "ec.pem -in " + d +
                           "ec.crt -passout pass:" + kPassword + " -out " + d + "ec.p12")
                              .c_str()),
              0);
    const Bytes pfx = file_bytes(d + "ec.p12");
    const ReadSet s = read(pfx, kPassword);
    ASSERT_EQ(s.rc, 0);
    const PeerView py = python_view(d + "ec.p12", password_file(kPassword));
    ASSERT_EQ(py.status, 0);
    EXPECT_EQ(s.key, py.key);
    EXPECT_EQ(s.cert, py.cert);
    EXPECT_TRUE(s.ca.empty());
    EXPECT_NE(read(pfx, "wrong password").rc, 0);
  }
}

#ifdef TK_PYCA_VECTORS
// Every password-protected file of python3-cryptography-vectors' pkcs12/
// folder: what cryptography finds (PBES2 with AES included).
TEST_F(Pkcs12Peers, PycaVectors) {
  struct Case {
    const char* file;
    const char* password;
  };
  const Case cases[] = {
      {"cert-rc2-key-3des.p12", "cryptography"},
      {"cert-key-aes256cbc.p12", "cryptography"},
      {"no-cert-key-aes256cbc.p12", "cryptography"},
      {"cert-aes256cbc-no-key.p12", "cryptography"},
      {"name-1-pwd.p12", "password"},
      {"name-2-pwd.p12", "password"},
      {"name-3-pwd.p12", "password"},
      {"name-2-3-pwd.p12", "password"},
      {"name-all-pwd.p12", "password"},
      {"name-unicode-pwd.p12", "password"},
      {"no-name-pwd.p12", "password"},
      {"no-cert-name-2-pwd.p12", "password"},
      {"no-cert-name-all-pwd.p12", "password"},
      {"no-cert-no-name-pwd.p12", "password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(TK_PYCA_VECTORS) + "/pkcs12/" + c.file;
    const ReadSet s = read(file_bytes(path), c.password);
    ASSERT_EQ(s.rc, 0);
    const PeerView py = python_view(path, password_file(c.password));
    ASSERT_EQ(py.status, 0);
    EXPECT_EQ(s.key, py.key);
    if (py.key.empty()) {
      // Without key, the first certificate is taken as the user's.
      EXPECT_EQ(certs_of(s.cert, s.ca), certs_of(py.cert, py.ca));
      continue;
    }
    EXPECT_EQ(s.cert, py.cert);
    EXPECT_EQ(s.ca, py.ca);
  }
}
#endif

}  // namespace
}  // namespace tk_test
