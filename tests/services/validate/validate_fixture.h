// A toolkit context with a verification context, and the test PKI's
// certificates and CRLs decoded by name (tests/data/pki/manifest.json).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/x509_certificate.h"
#include "manifest.h"
#include "storage/config/verify_context.h"
#include "support/toolkit_context.h"

namespace validate_test {

using tk_test::Bytes;

// The manifest maps a test name to the certificate's file, so tests never carry paths; the bytes
// returned are the DER that decode_cert parses.
inline Bytes cert_bytes(const std::string& name) {
  return peers_test::pki_file(peers_test::manifest()["certificates"][name]["file"]);
}
inline Bytes crl_bytes(const std::string& name) {
  return peers_test::pki_file(peers_test::manifest()["crls"][name]["file"]);
}
inline std::unique_ptr<asn1::Certificate> decode_cert(const Bytes& der) {
  return asn1::decode<asn1::Certificate>(der, "Certificate");
}
inline std::unique_ptr<asn1::Certificate> cert(const std::string& name) {
  return decode_cert(cert_bytes(name));
}
inline std::unique_ptr<asn1::CertificateList> crl(const std::string& name) {
  return asn1::decode<asn1::CertificateList>(crl_bytes(name), "CertificateList");
}
// Borrows the buffer without copying it, so b must outlive each use of the result. Callers
// therefore keep a named Bytes beside the view rather than passing a temporary. The const_cast is
// there because CSSM_DATA holds a plain pointer.
inline CSSM_DATA view(const Bytes& b) {
  return CSSM_DATA{static_cast<uint32_t>(b.size()), const_cast<uint8_t*>(b.data())};
}

class ValidateTest : public ::testing::Test {
 protected:
  // Links the two contexts both ways: toolkit calls that are given only ctx_ reach vc_ through
  // verifyCtx. A derived fixture calls this before its own setup calls.
  void SetUp() override {
    ASSERT_NE(ctx_, nullptr);
    vc_.owner = ctx_.get();
    vc_.pathValidationOp = 1;
    // Far above the three certificates of the test chains, so these starting values do not end a
    // path by themselves.
    vc_.policy.maxPathLength = 1000;
    vc_.initialPolicies.anyPolicy = 1;
    vc_.policy.acceptablePolicies.anyPolicy = 1;
    vc_.policy.explicitPolicyCounter = 1000;
    vc_.policy.policyMappingCounter = 1000;
    ctx_->verifyCtx = &vc_;
  }
  void TearDown() override {
    // Unlinks vc_, a plain member of the fixture, before its lists are freed; ctx_ is still open
    // and serves as their allocator context.
    ctx_->verifyCtx = nullptr;
    T_FreeOidList(ctx_.get(), vc_.initialPolicies.list);
    T_FreeOidList(ctx_.get(), vc_.policy.acceptablePolicies.list);
    TI_ClearNameConstraints(ctx_.get(), &vc_.policy.nameConstraints);
  }

  tk_test::ContextPtr ctx_ = tk_test::open_context();
  T_VERIFY_CONTEXT vc_{};
};

}  // namespace validate_test
