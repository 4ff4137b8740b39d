// "https" URLs: on Windows the system's HTTP stack fetches them and checks
// the server against the system's roots and the host name (the loopback
// server of tests/peers/with_https.py); elsewhere they are refused rather
// than fetched in the clear.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "plat/http.h"

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>

#include <vector>
#endif

namespace {

using namespace std::chrono_literals;

TEST(Https, UrlsCarryTheSchemeAndItsPort) {
  plat::HttpUrl u;
  ASSERT_TRUE(plat::parse_http_url("HTTPS://example.test/kex?a=1", &u));
  EXPECT_TRUE(u.secure);
  EXPECT_EQ(u.port, 443);
  EXPECT_EQ(u.target, "/kex?a=1");
  ASSERT_TRUE(plat::parse_http_url("https://example.test:8443", &u));
  EXPECT_EQ(u.port, 8443);
  ASSERT_TRUE(plat::parse_http_url("http://example.test", &u));
  EXPECT_FALSE(u.secure);
  EXPECT_EQ(u.port, 80);
  for (const char* bad : {"https://", "https://user@host/", "https://host:0/", "httpss://host/"})
    EXPECT_FALSE(plat::parse_http_url(bad, &u)) << bad;
}

#ifndef _WIN32

TEST(Https, RefusedWithoutTheSystemsStack) {
  EXPECT_EQ(plat::http_get("https://127.0.0.1:1/", 2s).result, plat::HttpStatus::kUnsupported);
}

#else

// The test root in the current user's root store for as long as it lives.
// The store is closed at once so the addition reaches the registry, where
// the system's chain engine reads it when the process first checks a chain.
class TrustedRoot {
 public:
  explicit TrustedRoot(const std::string& base64) {
    DWORD size = 0;
    if (!CryptStringToBinaryA(base64.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr)) return;
    der_.resize(size);
    if (!CryptStringToBinaryA(base64.c_str(), 0, CRYPT_STRING_BASE64, der_.data(), &size, nullptr, nullptr)) return;
    HCERTSTORE store = open();
    ok_ = store != nullptr && CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der_.data(), size,
                                                               CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    if (store != nullptr) CertCloseStore(store, 0);
  }
  ~TrustedRoot() {
    if (!ok_) return;
    HCERTSTORE store = open();
    PCCERT_CONTEXT mine = CertCreateCertificateContext(X509_ASN_ENCODING, der_.data(), static_cast<DWORD>(der_.size()));
    PCCERT_CONTEXT found =
        store != nullptr && mine != nullptr
            ? CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, mine, nullptr)
            : nullptr;
    if (found != nullptr) CertDeleteCertificateFromStore(found);  // frees found
    if (mine != nullptr) CertFreeCertificateContext(mine);
    if (store != nullptr) CertCloseStore(store, 0);
  }
  bool ok() const { return ok_; }

 private:
  static HCERTSTORE open() {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  }
  std::vector<BYTE> der_;
  bool ok_ = false;
};

// One process, one chain engine: the root is in place before the first
// check, and the refusals come from the other root and the other name.
TEST(Https, TheSystemChecksTheServersRootAndName) {
  const char* port = std::getenv("TK_HTTPS_PORT");
  const char* other = std::getenv("TK_HTTPS_UNTRUSTED_PORT");
  const char* root = std::getenv("TK_HTTPS_ROOT");
  if (port == nullptr || other == nullptr || root == nullptr) GTEST_SKIP() << "runs beside tests/peers/with_https.py";

  TrustedRoot trusted(root);
  ASSERT_TRUE(trusted.ok());
  const plat::HttpResponse r = plat::http_get(std::string("https://localhost:") + port + "/", 20s);
  ASSERT_EQ(r.result, plat::HttpStatus::kOk);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(std::string(r.body.begin(), r.body.end()), "over tls");
  EXPECT_EQ(plat::http_get(std::string("https://localhost:") + other + "/", 20s).result, plat::HttpStatus::kConnect)
      << "a root nobody trusts";
  EXPECT_EQ(plat::http_get(std::string("https://127.0.0.1:") + port + "/", 20s).result, plat::HttpStatus::kConnect)
      << "the certificate names localhost, not the address";
}

#endif

}  // namespace
