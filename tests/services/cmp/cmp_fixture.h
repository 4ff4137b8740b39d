// A toolkit context with a certificate-manager context and the three
// records of a CMP run, freed when the test ends. The CA certificates of a
// key policy pass a stand-in check unless a test installs another.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "env/result.h"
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
