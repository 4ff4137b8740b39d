// The steps of one OCSP run, shared by the files of the client.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/ocsp.h"
#include "services/ocsp/ocsp_client.h"

namespace tk::ocsp {

inline constexpr std::size_t kNonceLength = 20;
inline constexpr int64_t kProducedAtSlack = 600;
inline constexpr int64_t kThisUpdateSlack = 3600;

// What the request asked, for the checks of the answer.
struct Asked {
  std::vector<asn1::CertID> ids;
  std::vector<uint8_t> nonce;
  // Mode 1: the issuer of the first certificate asked (the CA that must
  // have answered, itself or through a responder it delegated to).
  std::unique_ptr<asn1::Certificate> issuer;
};

// The SHA-1 CertIDs of the request (mode 1: each certificate with its
// issuer from the issuers list; mode 2: the values given) and the first
// certificate's issuer. 0; 50002; 50065; 60006; 20006.
int build_cert_ids(T_CONTEXT* ctx, const T_OCSP_REQUEST& req, Asked* asked);

// The DER OCSPRequest with the nonce and acceptableResponses, signed by the
// signer's key when `sign` is set. 0; 30002; 50002; 60004; 10001; the
// signer's codes.
int build_request(T_CONTEXT* ctx, Asked* asked, bool sign, const CSSM_DATA* signerCert,
                  const CSSM_DATA* signerKey, std::vector<uint8_t>* der);

// Outcome of the response checks.
struct Checked {
  int code = 0;
  std::string text;       // the Korean description of a failed step
  bool fallback = false;  // internalError or tryLater in mode 1
};

// Runs the response checks in order and records what the answer says in
// the request record whenever a BasicOCSPResponse decoded.
Checked check_response(T_CONTEXT* ctx, std::span<const uint8_t> der, const Asked& asked,
                       T_OCSP_REQUEST* req, int usage);

// Whether the response's signer may answer for the CA of the request.
int check_responder(T_CONTEXT* ctx, const asn1::Certificate& responder, const Asked& asked,
                    int usage);

// 0 when the signature over the bytes verifies with the key; 50008 when it
// does not; 60004 an algorithm outside the toolkit's tables.
int verify_with_key(T_CONTEXT* ctx, const asn1::SubjectPublicKeyInfo& spki,
                    const asn1::AlgorithmIdentifier& algorithm,
                    std::span<const uint8_t> signed_bytes, const asn1::BitString& signature);

// The certificate of a DER buffer; null when it does not decode.
std::unique_ptr<asn1::Certificate> decode_cert(const CSSM_DATA* der);

// SHA-1 of the bytes; 0 or 60006.
int sha1(T_CONTEXT* ctx, std::span<const uint8_t> in, asn1::OctetString* out);

// The code of a nonzero responseStatus (7, no connection, included).
int status_code(int responseStatus);

// Chooses the responder of the request into the settings block; 0 or
// 50066 (mode 1 also 50002).
int select_responder(T_CONTEXT* ctx, const T_OCSP_REQUEST& req);

}  // namespace tk::ocsp
