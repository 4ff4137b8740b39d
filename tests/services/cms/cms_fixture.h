// A started toolkit and the test PKI's parties for the CMS service tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "env/alloc.h"
#include "manifest.h"
#include "services/cms/named_cert.h"
#include "storage/config/verify_context.h"
#include "storage/keys/keys_fixture.h"
#include "storage/media/media_fixture.h"

namespace cms_test {

using tk_test::Bytes;
using tk_test::data_of;
using tk_test::OwnedData;

// A certificate with its password-protected key, and the key in the clear.
struct Party {
  Bytes cert;
  Bytes key;
  Bytes clearKey;  // PrivateKeyInfo
  std::string password;
};

// user: a manifest user; set: "sign" or "km".
inline Party party(const std::string& user, const std::string& set) {
  const tk_test::Json& u = peers_test::manifest()["users"][user];
  return Party{peers_test::pki_file(u[set]["cert"]), peers_test::pki_file(u[set]["key"]),
               peers_test::pki_file(u[set]["clear_key"]), u["password"].text()};
}

// A recipient list that frees itself.
class Recipients {
 public:
  explicit Recipients(T_CONTEXT* ctx) : ctx_(ctx) {}
  ~Recipients() { T_FreeNamedCertList(ctx_, head_); }
  Recipients(const Recipients&) = delete;
  Recipients& operator=(const Recipients&) = delete;
  Recipients& add(const Bytes& cert, const char* name = nullptr) {
    const CSSM_DATA c = data_of(cert);
    EXPECT_EQ(T_AppendNamedCert(ctx_, name, &c, &head_), 0);
    return *this;
  }
  T_NAMED_CERT_ENTRY* head() const { return head_; }
  T_NAMED_CERT_ENTRY** where() { return &head_; }

 private:
  T_CONTEXT* ctx_;
  T_NAMED_CERT_ENTRY* head_ = nullptr;
};

inline Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

class CmsTest : public ::testing::Test {
 protected:
  T_CONTEXT* ctx() const { return toolkit_.get(); }
  T_VERIFY_CONTEXT* vctx() const { return toolkit_.get()->verifyCtx; }
  tk_test::StartedToolkit toolkit_;
};

}  // namespace cms_test
