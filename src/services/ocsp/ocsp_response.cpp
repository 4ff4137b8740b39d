// The checks of a responder's answer, in order; the first failure ends
// them. What a decoded answer says is recorded in the request record even
// when a later check fails.
#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/facade/ocsp_cmp_signature.h"
#include "foundation/text/cert_time.h"
#include "foundation/x509/algorithm.h"
#include "plat/clock.h"
#include "services/ocsp/ocsp_internal.h"
#include "services/ocsp/ocsp_texts.h"
#include "services/validate/cert_checks.h"
#include "storage/config/verify_context.h"

namespace tk::ocsp {

namespace {

constexpr int kErrSignature = 50008;
constexpr int kPairingFailed = 2;

template <class V>
CSSM_DATA copy_bytes(T_CONTEXT* ctx, const V& v) {
  // Empty input gives a null block of length 0 without allocating. A failed allocation throws, so
  // callers need no test after each copy.
  if (v.empty()) return {};
  auto* p = static_cast<uint8_t*>(T_Alloc(ctx, 1, static_cast<uint32_t>(v.size())));
  if (p == nullptr) throw std::bad_alloc();
  std::memcpy(p, v.data(), v.size());
  return {static_cast<uint32_t>(v.size()), p};
}

T_ASN1_TIME time_fields(const asn1::GeneralizedTime& t) {
  // For the record only: a time that cannot be read is stored as all zeros.
  return t.fields().value_or(T_ASN1_TIME{});
}

int64_t seconds(const asn1::GeneralizedTime& t) {
  const std::optional<T_ASN1_TIME> fields = t.fields();
  // For the checks: an unreadable time becomes -1, which fresh refuses.
  return fields ? static_cast<int64_t>(T_GeneralizedTimeToTime(nullptr, &*fields)) : -1;
}

T_OCSP_SINGLE_RESPONSE* copy_single(T_CONTEXT* ctx, const asn1::SingleResponse& s) {
  auto* n = static_cast<T_OCSP_SINGLE_RESPONSE*>(T_Alloc(ctx, 1, sizeof(T_OCSP_SINGLE_RESPONSE)));
  if (n == nullptr) throw std::bad_alloc();
  // Owns the node until release() at the end, so a copy that throws on the way does not leak it.
  std::unique_ptr<T_OCSP_SINGLE_RESPONSE, void (*)(T_OCSP_SINGLE_RESPONSE*)> guard(
      n, [](T_OCSP_SINGLE_RESPONSE* p) { T_FreeOcspSingleResponses(nullptr, p); });
  const auto oid = copy_bytes(ctx, s.certID.hashAlgorithm.algorithm.content());
  n->hashAlgorithm = ObjectID{static_cast<uint16_t>(oid.Length), oid.Data};
  n->issuerNameHash = copy_bytes(ctx, s.certID.issuerNameHash);
  n->issuerKeyHash = copy_bytes(ctx, s.certID.issuerKeyHash);
  const auto serial = copy_bytes(ctx, s.certID.serialNumber.bytes);
  n->serialLength = static_cast<uint16_t>(serial.Length);
  n->serial = serial.Data;
  // The alternatives are counted from 1, so a recorded status is never 0.
  n->certStatus = static_cast<uint16_t>(s.certStatus.value.index() + 1);
  if (const auto* revoked = std::get_if<asn1::CertStatus::kRevoked>(&s.certStatus.value)) {
    n->revocationTime = time_fields(revoked->revocationTime);
    if (revoked->revocationReason) {
      n->reasonPresence = T_OCSP_REASON_PRESENT;
      // A reason too large for 64 bits is recorded as -1, while reasonPresence still says that one
      // was given.
      n->reason = static_cast<int>(revoked->revocationReason->to_int64().value_or(-1));
    }
  }
  n->thisUpdate = time_fields(s.thisUpdate);
  if (s.nextUpdate) {
    n->presence = T_OCSP_NEXT_UPDATE_PRESENT;
    n->nextUpdate = time_fields(*s.nextUpdate);
  }
  return guard.release();
}

void record(T_CONTEXT* ctx, const asn1::BasicOCSPResponse& basic, T_OCSP_REQUEST* req) {
  req->producedAt = time_fields(basic.tbsResponseData.producedAt);
  req->resultKind = T_OCSP_RESULT_RESPONDER;
  // Appends after any responses the record already holds, in the order of the answer.
  T_OCSP_SINGLE_RESPONSE** tail = &req->responses;
  while (*tail != nullptr) tail = &(*tail)->next;
  for (const asn1::SingleResponse& s : basic.tbsResponseData.responses) {
    *tail = copy_single(ctx, s);
    tail = &(*tail)->next;
  }
}

bool fresh(const asn1::ResponseData& data) {
  // The clock is read once, so all times are held against the same moment. With now = 10000,
  // producedAt may be as early as 9400 (slack 600) and each thisUpdate as early as 6400 (slack
  // 3600); one second earlier fails.
  const int64_t now = plat::now();
  const int64_t produced = seconds(data.producedAt);
  if (produced == -1 || produced + kProducedAtSlack < now) return false;
  for (const asn1::SingleResponse& s : data.responses) {
    const int64_t this_update = seconds(s.thisUpdate);
    if (this_update == -1 || this_update + kThisUpdateSlack < now) return false;
    // nextUpdate gets no slack. An absent one is accepted, but an unreadable one counts as -1 and
    // so as past.
    if (s.nextUpdate && seconds(*s.nextUpdate) < now) return false;
  }
  return true;
}

bool nonce_matches(const asn1::ResponseData& data, const std::vector<uint8_t>& nonce) {
  // An answer without extensions fails, so leaving the nonce out does not get past the check. The
  // value is compared with the raw bytes that request_extensions put into the request.
  return data.responseExtensions && !data.responseExtensions->empty() &&
         data.responseExtensions->front().extnValue == nonce;
}

// Requests and answers walked together in order.
Checked pair_up(const Asked& asked, const asn1::ResponseData& data) {
  // The counts must agree before the loop indexes both lists with the same i. This failure has a
  // code but no text.
  if (data.responses.size() != asked.ids.size()) return {kPairingFailed, {}, false};
  for (std::size_t i = 0; i < asked.ids.size(); ++i) {
    const asn1::CertID& want = asked.ids[i];
    const asn1::CertID& got = data.responses[i].certID;
    // Compared by position: the right answers in another order are refused as a wrong serial
    // number.
    if (got.serialNumber.bytes != want.serialNumber.bytes)
      return {T_ERR_OCSP_SERIAL, kTextSerial, false};
    if (got.issuerKeyHash != want.issuerKeyHash) return {T_ERR_OCSP_SERIAL, kTextKeyHash, false};
  }
  return {};
}

Checked check_basic(T_CONTEXT* ctx, const asn1::BasicOCSPResponse& basic, const Asked& asked,
                    int usage) {
  const asn1::ResponseData& data = basic.tbsResponseData;
  // The nonce comes first, so an answer to some other request ends here before any time or
  // certificate is looked at.
  if (!nonce_matches(data, asked.nonce)) return {T_ERR_OCSP_NONCE, kTextNonce, false};
  // An absent version stands for the default v1, whose value is 0, so only an explicit other
  // number fails.
  if (data.version && data.version->to_int64() != 0)
    return {T_ERR_OCSP_VERSION, kTextVersion, false};
  if (!fresh(data)) return {T_ERR_OCSP_FAILED, kTextTimes, false};
  // The first certificate sent along is taken as the signer. It must be accepted for the CA before
  // its key is used below, because a good signature by an unaccepted key would prove nothing.
  if (!basic.certs || basic.certs->empty() ||
      check_responder(ctx, basic.certs->front(), asked, usage) != T_OK)
    return {T_ERR_OCSP_FAILED, kTextResponder, false};
  if (Checked paired = pair_up(asked, data); paired.code != T_OK) return paired;
  const asn1::Certificate& signer = basic.certs->front();
  // Verified over the bytes as received, not over a new encoding of the decoded data, which could
  // differ from what was signed.
  if (const int rc = verify_with_key(ctx, signer.tbsCertificate.subjectPublicKeyInfo,
                                     basic.signatureAlgorithm, data.raw.bytes, basic.signature);
      rc != T_OK)
    return {rc, kTextSignature, false};
  return {};
}

}  // namespace

int verify_with_key(T_CONTEXT* ctx, const asn1::SubjectPublicKeyInfo& spki,
                    const asn1::AlgorithmIdentifier& algorithm,
                    std::span<const uint8_t> signed_bytes, const asn1::BitString& signature) {
  WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  int pk_alg = 0, key_alg = 0, curve = 0;
  CSSM_DATA params{};
  // Two lookups: the key's own algorithm gives the curve and parameters, the answer's algorithm
  // gives the signature scheme. The second runs only if the first succeeded.
  int rc = T_GetAlgorithmCode(ctx, world.get(), &spki.algorithm, T_ALG_KIND_KEY, &key_alg, &curve,
                              &params);
  if (rc == T_OK)
    rc = T_GetAlgorithmCode(ctx, world.get(), &algorithm, T_ALG_KIND_SIGNATURE, &pk_alg, nullptr,
                            nullptr);
  // MD2 and MD5 collide: an answer signed over them proves nothing.
  if (rc == T_OK && (pk_alg == T_PK_RSA_MD2 || pk_alg == T_PK_RSA_MD5)) {
    rc = kErrSignature;
  } else if (rc == T_OK) {
    CSSM_DATA key{static_cast<uint32_t>(spki.subjectPublicKey.bytes.size()),
                  const_cast<uint8_t*>(spki.subjectPublicKey.bytes.data())};
    CSSM_DATA data{static_cast<uint32_t>(signed_bytes.size()),
                   const_cast<uint8_t*>(signed_bytes.data())};
    CSSM_DATA sig{static_cast<uint32_t>(signature.bytes.size()),
                  const_cast<uint8_t*>(signature.bytes.data())};
    // Every failure of the verification is folded into 50008, whatever its own code.
    rc = T_OCSP_VerifySignature(ctx->verifyCtx, pk_alg, curve, &params, &key, &data, &sig) == T_OK
             ? T_OK
             : kErrSignature;
  } else if (rc != T_ERR_ASN1_DECODE) {
    // A decoding error from the lookups is passed on as it is; their other failures all become the
    // unknown algorithm code.
    rc = T_ERR_UNKNOWN_ALGORITHM;
  }
  T_Free(ctx, params.Data);
  return rc;
}

int status_code(int responseStatus) {
  switch (responseStatus) {
    case 1:
      return T_ERR_OCSP_MALFORMED_REQUEST;
    case 2:
      return T_ERR_OCSP_INTERNAL_ERROR;
    case 3:
      return T_ERR_OCSP_TRY_LATER;
    case 5:
      return T_ERR_OCSP_SIG_REQUIRED;
    case 6:
      return T_ERR_OCSP_UNAUTHORIZED;
    // Takes 4, which the standard leaves unused, and 7, the value recorded for a status that is
    // out of range.
    default:
      return T_ERR_OCSP_FAILED;
  }
}

Checked check_response(T_CONTEXT* ctx, std::span<const uint8_t> der, const Asked& asked,
                       T_OCSP_REQUEST* req, int usage) {
  const auto response = asn1::decode<asn1::OCSPResponse>(der, nullptr);
  // Nothing has been recorded yet at this point, so the request record keeps its former status.
  if (!response) return {T_ERR_ASN1_DECODE, {}, false};
  const auto status = response->responseStatus.to_int64();
  // A status that cannot be read or lies outside 0 to 6 is recorded as 7: 3 stays 3, but 9 becomes
  // 7.
  req->responseStatus = status && *status >= 0 && *status <= 6 ? static_cast<int>(*status) : 7;
  if (req->responseStatus != 0) {
    // Only mode 1 may fall back, since mode 2 has values but no certificate that could be
    // validated locally.
    const bool retry = req->responseStatus == 2 || req->responseStatus == 3;
    return {status_code(req->responseStatus), {}, retry && req->mode == T_OCSP_MODE_CERTS};
  }
  if (!response->responseBytes ||
      response->responseBytes->responseType != asn1::Oid(asn1::oids::kOcspBasic))
    return {T_ERR_OCSP_RESPONSE_TYPE, {}, false};
  const auto basic =
      asn1::decode<asn1::BasicOCSPResponse>(response->responseBytes->response, nullptr);
  if (!basic) return {T_ERR_ASN1_DECODE, {}, false};
  // From here on the record holds responses even if the checks below fail, so callers must go by
  // the returned code and not by the presence of entries.
  record(ctx, *basic, req);
  return check_basic(ctx, *basic, asked, usage);
}

}  // namespace tk::ocsp
