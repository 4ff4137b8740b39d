// A toolkit context with a certificate-manager context and the three
// records of a CMP run, freed when the test ends. The CA certificates of a
// key policy pass a stand-in check unless a test installs another.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/facade/pubkey.h"
#include "foundation/x509/wtls.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pkcs_keys.h"
#include "services/cmp/cmp_internal.h"
#include "storage/config/cm_context.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"
#include "support/vector_file.h"

namespace cmp_test {

using tk_test::Bytes;

inline Bytes read_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline Bytes pki_bytes(const std::string& relative) {
  return read_bytes(tk_test::data_path("pki/" + relative));
}

// The key octets of a PrivateKeyInfo in the clear (tests/data/pki/keys).
inline Bytes private_key_octets(const std::string& name) {
  const Bytes p8 = pki_bytes("keys/" + name + ".p8");
  const auto info = asn1::decode<asn1::PrivateKeyInfo>(p8, "PrivateKeyInfo");
  if (!info) return {};
  return Bytes(info->privateKey.begin(), info->privateKey.end());
}

inline CSSM_DATA view(const Bytes& b) {
  return CSSM_DATA{static_cast<uint32_t>(b.size()), const_cast<uint8_t*>(b.data())};
}

inline Bytes bytes(const CSSM_DATA& d) {
  return d.Data != nullptr ? Bytes(d.Data, d.Data + d.Length) : Bytes();
}

// The public key octets of a test-PKI certificate (tests/data/pki/certs).
inline Bytes cert_public_key(T_CONTEXT* ctx, const std::string& name) {
  const Bytes cert = pki_bytes("certs/" + name + ".der");
  tk::cmp::CertKey key;
  if (tk::cmp::cert_key(ctx, view(cert), &key) != 0) return {};
  return key.publicKey;
}

// A WTLS certificate of a test-PKI certificate's RSA key, with text names
// ("unit; organization; country; common name") and a signature nobody checks.
inline Bytes wtls_cert_of(T_CONTEXT* ctx, const std::string& name, const std::string& issuer,
                          const std::string& subject) {
  const Bytes pub = cert_public_key(ctx, name);
  uint8_t* e = nullptr;
  uint8_t* n = nullptr;
  int e_length = 0;
  int n_length = 0;
  if (T_GetRSAPublicKeyParts(ctx, pub.data(), static_cast<int>(pub.size()), &e, &e_length, &n,
                             &n_length) != 0)
    return {};
  auto text_id = [](const std::string& text) {
    WTLS_IDENTIFIER id{};
    id.type = WTLS_ID_TEXT;
    id.characterSet = 106;  // UTF-8
    id.name = {static_cast<uint8_t>(text.size()),
               reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()))};
    return id;
  };
  Bytes signature(128, 0x5a);
  T_WTLS_CERT c{};
  WTLS_TO_BE_SIGNED& t = c.toBeSigned;
  t.version = 1;
  t.signatureAlgorithm = WTLS_SIG_RSA_SHA;
  t.issuer = text_id(issuer);
  t.validNotBefore = 1700000000;
  t.validNotAfter = 2000000000;
  t.subject = text_id(subject);
  t.publicKeyType = WTLS_KEY_RSA;
  t.rsaKey.exponent = {static_cast<uint16_t>(e_length), e};
  t.rsaKey.modulus = {static_cast<uint16_t>(n_length), n};
  c.signature = {static_cast<uint16_t>(signature.size()), signature.data()};
  uint8_t* out = nullptr;
  int length = 0;
  Bytes der;
  if (T_WTLS_EncodeCert(WTLS_TYPE_CERTIFICATE, &c, &out, &length) == 1) der.assign(out, out + length);
  T_Free(ctx, out);
  T_Free(ctx, e);
  T_Free(ctx, n);
  return der;
}

// The shared run records (reference number and authorisation code of the
// test CA's defaults).
inline constexpr const char* kRef = "REF1234567";
inline constexpr const char* kCode = "AUTH7654321";

inline int accept_ca_cert(T_CONTEXT*, const CSSM_DATA*) { return 0; }
inline int refuse_ca_cert(T_CONTEXT*, const CSSM_DATA*) { return 50049; }

class CmpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(ctx_, nullptr);
    cm_.owner = ctx_.get();
    ctx_->certMgrCtx = &cm_;
    session_.socket = -1;
    tk::cmp::set_ca_cert_check(accept_ca_cert);
  }
  void TearDown() override {
    tk::cmp::set_ca_cert_check(nullptr);
    tk::cmp::close_session(ctx_.get(), &session_);
    T_CmpFreeContext(ctx_.get(), &request_, &session_, &result_);
    ctx_->certMgrCtx = nullptr;
  }

  void set_codes(const char* ref, const char* code) {
    tk::cmp::copy_text(request_.codes.referenceNumber, ref);
    tk::cmp::copy_text(request_.codes.authCode, code);
  }

  tk_test::ContextPtr ctx_ = tk_test::open_context();
  T_CERTMGR_CONTEXT cm_{};
  T_CMP_REQUEST request_{};
  T_CMP_SESSION session_{};
  T_CMP_RESULT result_{};
};

}  // namespace cmp_test
