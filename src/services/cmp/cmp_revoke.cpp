// The revocation and suspension of a certificate (rr/rp, RFC 4210): the
// request names the current set's signing certificate by its issuer and
// serial number with the reason as a CRL entry extension, and is signed
// with the set's own signing key. Only an accepted answer, signed by the
// CA and carrying the request's nonce and transaction id, counts as the
// certificate being revoked: the caller deletes keys on nothing less.
#include <cstring>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/facade/ocsp_cmp_signature.h"
#include "foundation/facade/random.h"
#include "services/cmp/cmp_internal.h"
#include "services/cmp/cmp_texts.h"

namespace tk::cmp {

namespace {

// RFC 4210 asks for at least 128 bits.
constexpr uint32_t kTransactionIdLength = 16;

// The CRLReason values (RFC 5280) a holder may ask for.
struct ReasonName {
  std::string_view name;
  int code;
};
constexpr ReasonName kReasons[] = {
    {"unspecified", 0},        {"keyCompromise", 1},      {"cACompromise", 2},
    {"affiliationChanged", 3}, {"superseded", 4},         {"cessationOfOperation", 5},
    {"certificateHold", 6},    {"privilegeWithdrawn", 9}, {"aACompromise", 10},
};
constexpr int kHold = 6;

// The reason of a request: -1 for none (an empty text), false for a name
// that is no CRLReason. A suspension is certificateHold whatever the text.
bool reason_code(const T_CMP_REVOKE_INFO& info, int* code) {
  if (info.mode == T_CMP_REVOKE_HOLD) {
    *code = kHold;
    return true;
  }
  const std::string_view text(info.reason, strnlen(info.reason, sizeof info.reason));
  if (text.empty()) {
    *code = -1;
    return true;
  }
  for (const ReasonName& r : kReasons)
    if (r.name == text) {
      *code = r.code;
      return true;
    }
  return false;
}

// The reasonCode CRL entry extension (not critical).
bool reason_extension(int code, asn1::Extension* out) {
  Bytes value;
  if (!asn1::encode(asn1::Enumerated::from_int64(code), value, true)) return false;
  out->extnID = asn1::Oid(asn1::oids::kCrlReason);
  out->extnValue = asn1::OctetString(value.begin(), value.end());
  return true;
}

int revocation_body(const T_CMP_REQUEST& r, const asn1::Certificate& cert, asn1::PKIBody* body) {
  asn1::RevDetails details;
  details.certDetails.serialNumber = cert.tbsCertificate.serialNumber;
  details.certDetails.issuer = cert.tbsCertificate.issuer;
  int code = -1;
  if (!reason_code(r.revoke, &code)) return T_ERR_CMP_BODY;
  if (code >= 0) {
    asn1::Extension reason;
    if (!reason_extension(code, &reason)) return T_ERR_CMP_BODY;
    details.crlEntryDetails = asn1::Extensions{std::move(reason)};
  }
  body->value.emplace<asn1::PKIBody::kRr>(asn1::RevReqContent{std::move(details)});
  return T_OK;
}

// A fresh transaction id, kept in the result for the answer's check.
int transaction_id(T_CONTEXT* ctx, T_CMP_RESULT* res, asn1::PKIHeader* header) {
  CSSM_DATA id{};
  if (T_GenerateRandom(ctx, T_RANDOM_MD5, kTransactionIdLength, &id) != T_OK) {
    T_Free(ctx, id.Data);
    return T_ERR_CMP_HEADER;
  }
  wipe_block(ctx, &res->transactionId);
  res->transactionId = id;
  header->transactionID = Bytes(id.Data, id.Data + id.Length);
  return T_OK;
}

// Signed with the current signing key, whose class comes from the current
// signing certificate; protectionAlg names the signature.
int protect(T_CONTEXT* ctx, const T_CMP_SESSION& s, const T_CMP_USER_CERTS& cur,
            asn1::PKIMessage* msg) {
  CertKey key;
  if (user_cert_key(ctx, cur.signCert, false, &key) != T_OK) return T_ERR_CERT_DECODE;
  int sig_alg = 0;
  if (const int rc =
          protection_sig_alg(ctx, key.keyClass, key.curve, s.protectionAlgorithm, &sig_alg);
      rc != T_OK)
    return rc;
  asn1::AlgorithmIdentifier alg;
  if (const int rc = T_CMP_MakeSigAlgId(ctx->certMgrCtx, nullptr, sig_alg, key.curve, &alg);
      rc != T_OK)
    return rc;
  msg->header.protectionAlg = std::move(alg);
  const CSSM_DATA params = borrow(key.params);
  return sign_protection(ctx, s, key.keyClass, key.curve, cur.signKey, params, msg);
}

int build_request(T_CONTEXT* ctx, T_CMP_REQUEST* r, const T_CMP_SESSION& s,
                  const asn1::Certificate& cert, T_CMP_RESULT* res, asn1::PKIMessage* msg) {
  if (TI_CmpMakeHeader(ctx->certMgrCtx, r, res, &msg->header) != T_OK) return T_ERR_CMP_HEADER;
  if (const int rc = transaction_id(ctx, res, &msg->header); rc != T_OK) return rc;
  if (const int rc = revocation_body(*r, cert, &msg->body); rc != T_OK) return rc;
  return protect(ctx, s, r->revoke.current, msg);
}

bool same_bytes(const std::optional<asn1::OctetString>& got, const CSSM_DATA& sent) {
  const auto want = view(sent);
  return got && !want.empty() && got->size() == want.size() &&
         std::memcmp(got->data(), want.data(), want.size()) == 0;
}

// An answer that lists revoked certificates must list the one asked for.
bool names_certificate(const asn1::RevRepContent& rp, const asn1::Certificate& cert) {
  if (!rp.revCerts) return true;
  Bytes issuer;
  if (!asn1::encode(cert.tbsCertificate.issuer, issuer, true)) return false;
  for (const asn1::CertId& id : *rp.revCerts) {
    const auto* dn = std::get_if<asn1::GeneralName::kDirectoryName>(&id.issuer.value);
    Bytes got;
    if (dn != nullptr && id.serialNumber == cert.tbsCertificate.serialNumber &&
        asn1::encode(*dn, got, true) && got == issuer)
      return true;
  }
  return false;
}

std::string refused_text(const T_CMP_REQUEST& r, const std::optional<asn1::PKIFreeText>& text) {
  return std::string(r.revoke.mode == T_CMP_REVOKE_HOLD ? kTextHoldRefused : kTextRrRefused) +
         first_text(text);
}

// An error message or a status other than accepted is the CA's refusal:
// its status and text go to the user and nothing else is looked at.
int take_answer(T_CONTEXT* ctx, const T_CMP_REQUEST& r, const T_CMP_SESSION& s,
                const asn1::Certificate& cert, const Bytes& reply, T_CMP_RESULT* res) {
  std::string error;
  const auto msg = asn1::decode<asn1::PKIMessage>(reply, "PKIMessage", &error);
  if (!msg) {
    copy_text(ctx->detailText, sizeof ctx->detailText, error);
    return T_ERR_CMP_DECODE;
  }
  if (const auto* e = std::get_if<asn1::PKIBody::kError>(&msg->body.value)) {
    const auto& info = e->pKIStatusInfo;
    return refuse(res, refused_text(r, e->errorDetails ? e->errorDetails : info.statusString),
                  static_cast<int>(info.status.to_int64().value_or(2)));
  }
  const auto* rp = std::get_if<asn1::PKIBody::kRp>(&msg->body.value);
  if (rp == nullptr) return T_ERR_CMP_REPLY_BODY;
  if (rp->status.empty()) return T_ERR_CMP_DECODE;
  const int64_t status = rp->status.front().status.to_int64().value_or(-1);
  if (status != 0)
    return refuse(res, refused_text(r, rp->status.front().statusString), static_cast<int>(status));
  if (const int rc = check_ca_signature(ctx, s, *msg, res); rc != T_OK) return rc;
  if (const int rc = check_nonce(ctx, msg->header, res); rc != T_OK) return rc;
  if (!same_bytes(msg->header.transactionID, res->transactionId))
    return refuse(res, kTextTransaction);
  if (!names_certificate(*rp, cert)) return refuse(res, kTextRevokedOther);
  res->status = 0;
  copy_text(res->message, r.revoke.mode == T_CMP_REVOKE_HOLD ? kTextHeld : kTextRevoked);
  return T_OK;
}

int revoke(T_CONTEXT* ctx, T_CMP_REQUEST* r, T_CMP_SESSION* s, T_CMP_RESULT* res) {
  const T_CMP_USER_CERTS& cur = r->revoke.current;
  if ((r->revoke.mode != T_CMP_REVOKE_CERT && r->revoke.mode != T_CMP_REVOKE_HOLD) ||
      empty(cur.signCert) || empty(cur.signKey) || s->socket < 0)
    return T_ERR_CMP_INPUT;
  const auto cert = asn1::decode<asn1::Certificate>(view(cur.signCert), "Certificate");
  if (!cert) return T_ERR_CERT_DECODE;
  asn1::PKIMessage msg;
  if (const int rc = build_request(ctx, r, *s, *cert, res, &msg); rc != T_OK) return rc;
  Bytes der;
  if (const int rc = encode_message(msg, &der); rc != T_OK) return rc;
  Bytes reply;
  if (const int rc = exchange(ctx, s, der, &reply); rc != T_OK) return rc;
  return take_answer(ctx, *r, *s, *cert, reply, res);
}

}  // namespace

}  // namespace tk::cmp

int T_CmpRevokeCert(T_CONTEXT* ctx, T_CMP_REQUEST* request, T_CMP_SESSION* session,
                    T_CMP_RESULT* result) {
  using namespace tk::cmp;
  if (ctx == nullptr || ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_CMP_NO_CONTEXT);
  if (request == nullptr || session == nullptr || result == nullptr ||
      request->kind != T_CMP_KIND_REVOKE) {
    close_session(ctx, session);
    return TI_SetResult(ctx, T_ERR_CMP_INPUT);
  }
  const int rc = TI_Guarded([&] { return revoke(ctx, request, session, result); });
  close_session(ctx, session);
  return TI_SetResult(ctx, rc);
}
