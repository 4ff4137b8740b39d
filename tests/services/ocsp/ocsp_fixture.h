// The OCSP client's test setting: a verification context with OCSP
// settings, the test PKI's certificates, and a stand-in for path
// validation (the test PKI's CAs, signatures and validity checked here)
// installed through the client's path seam.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pkcs_keys.h"
#include "foundation/x509/cert_fields.h"
#include "services/ocsp/ocsp_client.h"
#include "services/ocsp/ocsp_internal.h"
#include "services/ocsp/ocsp_path_seam.h"
#include "services/validate/cert_checks.h"
#include "services/validate/server_lists.h"
#include "storage/config/verify_context.h"
#include "support/test_peers.h"
#include "support/toolkit_context.h"

namespace ocsp_test {

using tk_test::Bytes;

inline Bytes read_file(const std::string& path) {
  std::ifstream f(tk_test::native_path(path), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

inline Bytes cert_bytes(const std::string& name) {
  return read_file(tk_test::pki_path("certs/" + name + ".der"));
}

// The inner private key of a test key file.
inline Bytes key_bytes(const std::string& name) {
  const Bytes p8 = read_file(tk_test::pki_path("keys/" + name + ".p8"));
  const auto info = asn1::decode<asn1::PrivateKeyInfo>(p8, nullptr);
  return info ? Bytes(info->privateKey.begin(), info->privateKey.end()) : Bytes{};
}

inline CSSM_DATA data_of(std::span<const uint8_t> b) {
  return CSSM_DATA{static_cast<uint32_t>(b.size()), const_cast<uint8_t*>(b.data())};
}

// What the stand-in for path validation was asked, and what it answers.
struct PathState {
  std::vector<std::string> locally_validated;  // subject DNs, in order
  int local_result = 0;
  // Options a validation leaves changed, as path validation does.
  bool disturb_options = false;
};
inline PathState g_path;

inline const std::vector<std::string>& ca_names() {
  static const std::vector<std::string> names = {"npki-root", "yessign-ca", "policy-ca"};
  return names;
}

// The test PKI's CA whose subject is the certificate's issuer.
inline std::unique_ptr<asn1::Certificate> issuer_of(const asn1::Certificate& cert) {
  for (const std::string& name : ca_names()) {
    auto ca = asn1::decode<asn1::Certificate>(cert_bytes(name), nullptr);
    if (ca && ca->tbsCertificate.subject == cert.tbsCertificate.issuer) return ca;
  }
  return nullptr;
}

// Signatures up to the self-signed root of the test PKI, validity on the way.
inline int check_chain(T_CONTEXT* ctx, const CSSM_DATA* der) {
  auto cert = asn1::decode<asn1::Certificate>({der->Data, der->Length}, nullptr);
  for (int depth = 0; cert && depth < 4; ++depth) {
    if (T_CheckCertValidity(nullptr, &cert->tbsCertificate) != 0) return 50007;
    auto issuer = issuer_of(*cert);
    if (!issuer) return 50049;
    if (tk::ocsp::verify_with_key(ctx, issuer->tbsCertificate.subjectPublicKeyInfo,
                                  cert->signatureAlgorithm, cert->tbsCertificate.raw.bytes,
                                  cert->signature) != 0)
      return 50008;
    if (issuer->tbsCertificate.subject == issuer->tbsCertificate.issuer) return 0;
    cert = std::move(issuer);
  }
  return 50049;
}

inline int validate_locally(T_CONTEXT* ctx, const CSSM_DATA* der, int) {
  char* dn = nullptr;
  T_GetCertSubjectDN(ctx, der, &dn);
  g_path.locally_validated.push_back(dn != nullptr ? dn : "");
  T_Free(ctx, dn);
  if (g_path.disturb_options) {
    ctx->verifyCtx->crlCheckOp = 0;
    ctx->verifyCtx->pathValidationOp = 0;
    ctx->verifyCtx->keyUsageCheckOff = 1;
    ctx->verifyCtx->publicCaFlag = 1;
  }
  return g_path.local_result;
}

inline int find_issuer(T_CONTEXT* ctx, const CSSM_DATA* der, CSSM_DATA* out, char** name) {
  auto cert = asn1::decode<asn1::Certificate>({der->Data, der->Length}, nullptr);
  auto issuer = cert ? issuer_of(*cert) : nullptr;
  if (!issuer) return 50047;
  const asn1::Octets& raw = issuer->raw.bytes;
  out->Data = static_cast<uint8_t*>(T_Alloc(ctx, 1, static_cast<uint32_t>(raw.size())));
  out->Length = static_cast<uint32_t>(raw.size());
  std::memcpy(out->Data, raw.data(), raw.size());
  return T_GetCertSubjectDN(ctx, out, name);
}

inline constexpr T_OCSP_PATH_CALLS kTestPath{check_chain, validate_locally, find_issuer};

class OcspFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(ctx_, nullptr);
    vc_.owner = ctx_.get();
    ctx_->verifyCtx = &vc_;
    T_OCSP_CONFIG& c = vc_.ocsp;
    c.verifyCertType = 'O';
    c.signBool = 'F';
    c.protocol = 'H';
    c.method = 'P';
    c.yessignServer = 'F';
    c.digestAlg = 2;
    g_path = PathState{};
    TI_SetOcspPathCalls(&kTestPath);
  }
  void TearDown() override {
    TI_SetOcspPathCalls(nullptr);
    T_FreeOcspServerList(ctx_.get());
    ctx_->verifyCtx = nullptr;
  }

  // The default responder is the server (path "/", which GET needs for
  // the OpenSSL responder), over HTTP or TCP/IP.
  void use(const tk_test::FaultServer& server, char protocol = 'H') {
    std::strcpy(vc_.ocsp.defHost, "127.0.0.1");
    std::strcpy(vc_.ocsp.defPath, "/");
    vc_.ocsp.defPort = server.port();
    vc_.ocsp.protocol = protocol;
  }

  // An OCSP certificate list of the named test certificates.
  struct CertList {
    T_CONTEXT* ctx;
    T_OCSP_CERT_ENTRY* head = nullptr;
    ~CertList() { T_FreeOcspCertList(ctx, head); }
    std::vector<int> statuses() const {
      std::vector<int> out;
      for (auto* e = head; e != nullptr; e = e->next) out.push_back(e->status);
      return out;
    }
  };
  std::unique_ptr<CertList> certs(const std::vector<std::string>& names) {
    auto list = std::make_unique<CertList>(CertList{ctx_.get()});
    for (const std::string& n : names) {
      const Bytes der = cert_bytes(n);
      CSSM_DATA d = data_of(der);
      EXPECT_EQ(T_AddOcspCert(ctx_.get(), n.c_str(), &d, &list->head), 0);
    }
    return list;
  }

  tk_test::ContextPtr ctx_ = tk_test::open_context();
  T_VERIFY_CONTEXT vc_{};
};

}  // namespace ocsp_test
