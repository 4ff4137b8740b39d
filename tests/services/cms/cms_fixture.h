// A started toolkit with the test PKI's parties, for the CMS tests: their
// certificates and key files, the signing options, the signing and
// verifying calls with owned results, and recipient lists.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "env/alloc.h"
#include "foundation/asn1/cms_signed.h"
#include "foundation/asn1/codec.h"
#include "manifest.h"
#include "plat/file.h"
#include "services/cms/cms_options.h"
#include "services/cms/named_cert.h"
#include "services/cms/signed_data.h"
#include "storage/config/verify_context.h"
#include "storage/keys/keys_fixture.h"
#include "storage/keys/pbe_private_key.h"
#include "storage/media/media_fixture.h"
#include "support/test_paths.h"
#include "support/vector_file.h"

namespace cms_test {

using tk_test::Bytes;

// A signer of the test PKI: its certificate, its key file on the NPKI
// medium and the key's password.
struct Signer {
  std::string name;  // "user01"
  std::string org;   // the CA folder under NPKI
  std::string dn;
  std::string password;
};

inline const Signer kUser01{
    "user01", "yessign",
    "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR", "Npki#Test01"};
inline const Signer kUser03{
    "user03", "yessign",
    "cn=TestUser03()0061234567890103,ou=TestBank,ou=personal4IB,o=yessign,c=KR", "Npki#Test03"};
inline const Signer kUser11{
    "user11", "travo", "cn=TestUser11()0071234567890111,ou=TestShop,ou=personal4IB,o=travo,c=KR",
    "Npki#Test11"};
inline const Signer kUser12{
    "user12", "travo", "cn=TestUser12()0071234567890112,ou=TestShop,ou=personal4IB,o=travo,c=KR",
    "Npki#Test12"};

inline Bytes read_data(const std::string& relative) {
  Bytes out;
  EXPECT_EQ(plat::read_file(tk_test::data_path(relative), out), plat::FileStatus::ok) << relative;
  return out;
}

inline Bytes cert_of(const std::string& id) { return read_data("pki/certs/" + id + ".der"); }
inline Bytes sign_cert(const Signer& s) { return cert_of(s.name + "-sign"); }
inline Bytes key_file(const Signer& s) {
  return read_data("pki/NPKI/" + s.org + "/USER/" + s.dn + "/signPri.key");
}

inline CSSM_DATA data_of(std::span<const uint8_t> b) {
  return CSSM_DATA{static_cast<uint32_t>(b.size()), const_cast<uint8_t*>(b.data())};
}

// Takes a toolkit block into test bytes.
inline Bytes take(CSSM_DATA& d) {
  Bytes out = d.Data != nullptr ? Bytes(d.Data, d.Data + d.Length) : Bytes();
  T_Free(nullptr, d.Data);
  d = CSSM_DATA{0, nullptr};
  return out;
}

// The SignedData of a message, with or without its ContentInfo.
inline asn1::SignedData signed_data_of(const Bytes& message) {
  if (auto info = asn1::decode<asn1::ContentInfo>(message, nullptr); info && info->content) {
    auto sd = asn1::decode<asn1::SignedData>(info->content->encoding, nullptr);
    EXPECT_NE(sd, nullptr);
    return sd ? *sd : asn1::SignedData{};
  }
  auto sd = asn1::decode<asn1::SignedData>(message, nullptr);
  EXPECT_NE(sd, nullptr);
  return sd ? *sd : asn1::SignedData{};
}

class SignedDataTest : public ::testing::Test {
 protected:
  T_CONTEXT* ctx() { return tk_.get(); }

  // Certificate inclusion, content inclusion and ContentInfo wrapping.
  void options(int certInclusion, int contentInclusion, int wrap = 1) {
    ASSERT_EQ(T_SetCMSOptions(ctx(), 0, 0, certInclusion, contentInclusion, wrap), 0);
  }

  // T_GenSignedData on the software road (or the given kind).
  int gen(const Signer& s, const Bytes& content, Bytes& out, const Bytes* caCerts = nullptr,
          int kind = 1, const char* dn = nullptr, const std::string* password = nullptr) {
    const Bytes key = kind == T_CMS_MEDIA_CSP ? Bytes() : key_file(s);
    const Bytes cert = sign_cert(s);
    CSSM_DATA k = data_of(key), c = data_of(cert), body = data_of(content);
    CSSM_DATA ca = caCerts != nullptr ? data_of(*caCerts) : CSSM_DATA{0, nullptr};
    CSSM_DATA result{0, nullptr};
    const int rc = T_GenSignedData(ctx(), dn, (password ? *password : s.password).c_str(), kind, &k,
                                   &c, caCerts != nullptr ? &ca : nullptr, &body, &result);
    out = take(result);
    return rc;
  }

  int verify(const Bytes& message, const Bytes* detached = nullptr, const Bytes* cert = nullptr) {
    CSSM_DATA m = data_of(message);
    CSSM_DATA d = detached != nullptr ? data_of(*detached) : CSSM_DATA{0, nullptr};
    CSSM_DATA c = cert != nullptr ? data_of(*cert) : CSSM_DATA{0, nullptr};
    return T_VerifySignedData(ctx(), &m, detached != nullptr ? &d : nullptr,
                              cert != nullptr ? &c : nullptr);
  }

  // The signer's private key in the clear, opened from its key file.
  Bytes private_key(const Signer& s) {
    const Bytes file = key_file(s);
    CSSM_DATA in = data_of(file), key{0, nullptr};
    EXPECT_EQ(T_PBE_DecryptPrivateKey(ctx(), s.password.c_str(), &in, &key, nullptr), 0);
    return take(key);
  }

  tk_test::StartedToolkit tk_;
};

using tk_test::OwnedData;

// A certificate with its password-protected key, and the key in the clear.
struct Party {
  Bytes cert;
  Bytes key;
  Bytes clearKey;  // PrivateKeyInfo
  std::string password;
};

// user: a manifest user; set: "sign" or "km". Under Wine the narrow file
// functions cannot reach user02's folder (its name is Hangul): the
// portable tests take the other parties.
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
