// The CA's answer to ir, krr and kur: status, protection, nonce, the new
// certificates and the key-management keys the CA encrypted to the user.
#include <cstring>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/facade/ocsp_cmp_signature.h"
#include "foundation/text/cert_time.h"
#include "foundation/text/ldap_url.h"
#include "foundation/text/log.h"
#include "foundation/x509/dn_text.h"
#include "services/cmp/cmp_internal.h"
#include "services/cmp/cmp_texts.h"

namespace tk::cmp {

namespace {

// The key of the CA's encryption certificate: an X.509 certificate must
// validate; a WTLS CA's WTLS certificate, which the path validation cannot
// read, is the one fetched from the directory for the user's certificate.
int ca_key(T_CONTEXT* ctx, const T_CMP_SESSION& s, CertKey* key) {
  if (empty(s.caEncCert)) return T_ERR_CERT_DECODE;
  // Only a certificate that cannot be read as X.509 goes on to the directory lookup. One that
  // reads but fails validation is refused here and gets no second try.
  if (cert_key(ctx, s.caEncCert, key) == T_OK) return check_ca_cert(ctx, &s.caEncCert);
  return user_cert_key(ctx, s.caEncCert, ctx->certMgrCtx->caServer.isWtlsCert != 0, key);
}

}  // namespace

// Puts the text and status in the result for the user and returns -1, so a caller can return the
// call directly and have its own caller stop.
int refuse(T_CMP_RESULT* res, std::string_view text, int status) {
  copy_text(res->message, text);
  res->status = status;
  return -1;
}

// Checks the protection with the CA's encryption certificate key. Most failures become a refusal
// with a text, while a code from protection_sig_alg is passed on unchanged and leaves the message
// as it was.
int check_ca_signature(T_CONTEXT* ctx, const T_CMP_SESSION& s, const asn1::PKIMessage& msg,
                       T_CMP_RESULT* res) {
  if (!msg.protection || msg.protection->unusedBits != 0) return refuse(res, kTextProtSignature);
  CertKey key;
  if (ca_key(ctx, s, &key) != T_OK) return refuse(res, kTextProtSignature);
  int sig_alg = 0;
  // The algorithm is chosen from the CA key and the session's protectionAlgorithm; the
  // protectionAlg named in the answer's header is not consulted.
  if (const int rc = protection_sig_alg(ctx, key.keyClass, key.curve, s.protectionAlgorithm, &sig_alg);
      rc != T_OK)
    return rc;
  const Bytes part = msg.protected_part();
  if (part.empty()) return refuse(res, kTextProtEncode);
  CSSM_DATA params = borrow(key.params);
  const CSSM_DATA pub = borrow(key.publicKey);
  const CSSM_DATA data = borrow(part);
  const CSSM_DATA sig = borrow(msg.protection->bytes);
  // A key without parameters passes a null pointer rather than an empty block.
  CSSM_DATA* p = key.params.empty() ? nullptr : &params;
  if (T_CMP_VerifySignature(ctx->certMgrCtx, sig_alg, key.curve, p, &pub, &data, &sig) != T_OK)
    return refuse(res, kTextProtSignature);
  return T_OK;
}

// Ties the answer to the request through the nonce TI_CmpMakeHeader stored, then keeps the CA's
// own nonce, which the confirmation sends back as recipNonce.
int check_nonce(T_CONTEXT* ctx, const asn1::PKIHeader& h, T_CMP_RESULT* res) {
  const auto sent = view(res->senderNonce);
  // An empty stored nonce is refused, or an answer with an empty recipNonce would match it. The
  // sizes are compared first because memcmp reads sent.size() bytes from both.
  if (!h.recipNonce || sent.empty() || h.recipNonce->size() != sent.size() ||
      std::memcmp(h.recipNonce->data(), sent.data(), sent.size()) != 0)
    return refuse(res, kTextNonce);
  // An answer without a senderNonce is accepted and leaves caNonce empty.
  const Bytes none;
  return set_block(ctx, &res->caNonce, h.senderNonce ? *h.senderNonce : none) ? T_OK
                                                                              : T_ERR_MEMORY;
}

namespace {

// The text with its "%s" replaced by the detail (a peer's error text is
// never taken as a format).
int refuse_with(T_CMP_RESULT* res, std::string_view text, std::string_view detail) {
  std::string whole(text);
  // Only the first "%s" is replaced and the result is not scanned again: "bad: %s" with the detail
  // "x%s" gives "bad: x%s".
  if (const std::size_t at = whole.find("%s"); at != std::string::npos) whole.replace(at, 2, detail);
  return refuse(res, whole.c_str());
}

// Points into the decoded message and owns nothing, so it must not outlive the message in
// process_reply. Exactly one of rep and krp is set, krp for a recovery and rep for the other two
// kinds.
struct Reply {
  const asn1::PKIMessage& msg;
  std::size_t kind;
  const asn1::CertRepMessage* rep = nullptr;    // ip, kup
  const asn1::KeyRecRepContent* krp = nullptr;  // krp
};

// Any status but 0 is a refusal, even 1 (granted with modifications). For ip, a status of 2 is
// stored in the result while the call itself returns -1.
int check_status(const Reply& r, T_CMP_RESULT* res) {
  const asn1::PKIStatusInfo& info = r.krp != nullptr ? r.krp->status : r.rep->response[0].status;
  // A status too large for 64 bits becomes -1, so it is treated as a refusal and never as 0.
  const int64_t status = info.status.to_int64().value_or(-1);
  if (status == 0) return T_OK;
  const std::string detail = first_text(info.statusString);
  switch (r.kind) {
    case asn1::PKIBody::kIp:
      return refuse(res, std::string(kTextIpRefused) + detail, static_cast<int>(status));
    case asn1::PKIBody::kKrp:
      return refuse(res, std::string(kTextKrpRefused) + detail, static_cast<int>(status));
    default:
      // A refused update does not pass the CA's status on; the result gets the default status of
      // refuse.
      return refuse(res, std::string(kTextKupRefused) + detail);
  }
}

// ip and krp: the password-based MAC under the authorisation code.
int check_mac(T_CONTEXT* ctx, const T_CMP_REQUEST& req, const asn1::PKIMessage& msg,
              T_CMP_RESULT* res) {
  // The code may fill its field without a terminator, so its length is bounded by the field's
  // size.
  const std::string_view secret(req.codes.authCode, strnlen(req.codes.authCode, T_CMP_CODE_SIZE));
  const int rc = TI_CmpVerifyPbmProtection(ctx->certMgrCtx, secret, msg);
  if (rc == T_OK) return T_OK;
  // pbm_mac reports each failed check as a mismatch, so T_ERR_MEMORY can only come from the guard
  // around it and gets its own text.
  return refuse(res, rc == T_ERR_MEMORY ? kTextMacMemory : kTextMacMismatch);
}

int take_ca_certs(T_CONTEXT* ctx, const std::optional<asn1::SequenceOf<asn1::Certificate>>& certs,
                  T_CMP_RESULT* res) {
  // The certificates are optional: without them the call succeeds and leaves res->caCerts
  // untouched. When present, the whole sequence is stored as one DER block.
  if (!certs) return T_OK;
  Bytes der;
  std::string error;
  if (!asn1::encode(*certs, der, true, nullptr, &error))
    return refuse_with(res, kTextCaPubsEncode, error);
  return set_block(ctx, &res->caCerts, der) ? T_OK : T_ERR_MEMORY;
}

void take_dn(T_CONTEXT* ctx, const asn1::Name& name, char (&field)[T_CMP_DN_SIZE]) {
  char* text = nullptr;
  // A name that cannot be turned into text is no error; the field just keeps its former content.
  if (T_NameToDNText(ctx, &name, &text) == T_OK && text != nullptr) copy_text(field, text);
  T_Free(ctx, text);
}

int take_sign_cert(T_CONTEXT* ctx, const asn1::Certificate* cert, T_CMP_RESULT* res) {
  Bytes der;
  // This default becomes the detail of the refusal when cert is null, since the encoder that would
  // otherwise fill it is never called.
  std::string error = "no certificate";
  if (cert == nullptr || !asn1::encode(*cert, der, true, nullptr, &error))
    return refuse_with(res, kTextSignCertEncode, error);
  if (!set_block(ctx, &res->signCert, der)) return T_ERR_MEMORY;
  const asn1::TBSCertificate& tbs = cert->tbsCertificate;
  const auto from = tbs.validity.notBefore.fields();
  const auto to = tbs.validity.notAfter.fields();
  // The certificate is already stored at this point. Validity and names only fill text fields, so
  // a failure to convert them does not fail the call.
  if (from && to) {
    char* before = nullptr;
    char* after = nullptr;
    if (T_ValidityToText(ctx, &*from, &*to, &before, &after) == T_OK) {
      copy_text(res->notBefore, before != nullptr ? before : "");
      copy_text(res->notAfter, after != nullptr ? after : "");
    }
    T_Free(ctx, before);
    T_Free(ctx, after);
  }
  take_dn(ctx, tbs.subject, res->subjectDn);
  take_dn(ctx, tbs.issuer, res->issuerDn);
  return T_OK;
}

// A WTLS CA answers with the directory URL of the new certificate.
int take_sign_url(T_CONTEXT* ctx, const asn1::OctetString& url, T_CMP_RESULT* res) {
  // Here signCert holds the bytes of the URL and not a certificate, so code that reads it later
  // has to tell the two apart.
  if (!set_block(ctx, &res->signCert, url)) return T_ERR_MEMORY;
  const std::string text(url.begin(), url.end());
  char* host = nullptr;
  char* path = nullptr;
  int port = 0;
  // The path of the URL stands in for the subject DN. A URL that cannot be parsed leaves subjectDn
  // as it was and is not an error; host and port are parsed but not kept.
  if (T_ParseLdapUrl(ctx, text.c_str(), &host, &port, &path) >= 0 && path != nullptr)
    copy_text(res->subjectDn, path);
  T_Free(ctx, host);
  T_Free(ctx, path);
  return T_OK;
}

bool ec_code(int alg) { return TI_IsEcCode(alg); }

// Opens an EncryptedValue: its DES key under the given private key, then
// the value. desKey (when given) receives the DES key.
enum class Open { kOk, kKey, kValue };
// The two failures are kept apart so that the caller can choose its text: kKey when the DES key is
// missing or cannot be opened, kValue when the DES key was opened but the value was not decrypted.
Open open_value(T_CONTEXT* ctx, const asn1::EncryptedValue& v, bool ec, int curve,
                const CSSM_DATA& privateKey, CSSM_DATA* plain, CSSM_DATA* desKey) {
  if (!v.encSymmKey || empty(privateKey)) return Open::kKey;
  CSSM_DATA key{};
  if (decrypt_with(ctx, ec, curve, privateKey, v.encSymmKey->bytes, &key) != T_OK) {
    wipe_block(ctx, &key);
    return Open::kKey;
  }
  const int rc = des_decrypt(ctx, view(key), v.encValue.bytes, plain);
  // On success the DES key moves to the caller, who must wipe it; in every other case it is wiped
  // here, so it has one owner at a time.
  if (desKey != nullptr && rc == T_OK) {
    wipe_block(ctx, desKey);
    *desKey = key;
  } else {
    wipe_block(ctx, &key);
  }
  return rc == T_OK ? Open::kOk : Open::kValue;
}

// Holds the opened blocks until they are moved into the result. It has no destructor, so each path
// must either hand the blocks over or call free_pair.
struct KmPair {
  CSSM_DATA key{};
  CSSM_DATA cert{};
  CSSM_DATA certKey{};
};

void free_pair(T_CONTEXT* ctx, KmPair* p) {
  wipe_block(ctx, &p->key);
  wipe_block(ctx, &p->cert);
  wipe_block(ctx, &p->certKey);
}

// One CertifiedKeyPair of the key-management key: its private key (CA
// generated, under the new signing key, or the one generated here) and
// its certificate (under the key-management key).
int open_km_pair(T_CONTEXT* ctx, const T_CMP_SESSION& s, std::size_t kind,
                 const asn1::CertifiedKeyPair& pair, const T_CMP_RESULT& res, KmPair* out) {
  const std::string_view gen(s.kmKeyGen, strnlen(s.kmKeyGen, T_CMP_KEY_GEN_SIZE));
  const bool ec = ec_code(s.kmAlgorithm);
  // The keys open in a chain: the signing key opens a DES key, that opens the CA's key-management
  // key, which in turn opens the DES key of the certificate.
  if (gen == "ca") {
    if (!pair.privateKey) return -2;
    const int curve = kind == asn1::PKIBody::kIp ? s.signKeySize : s.kmKeySize;
    const Open o = open_value(ctx, *pair.privateKey, ec, curve, res.signPrivateKey, &out->key,
                              nullptr);
    if (o == Open::kKey) return -2;
    if (o == Open::kValue) return -3;
  } else if (gen == "user") {
    // A copy is taken because take_km_pair wipes res->kmPrivateKey before it stores the pair;
    // sharing the block would destroy the key.
    if (!set_block(ctx, &out->key, view(res.kmPrivateKey))) return T_ERR_MEMORY;
  } else {
    return -4;
  }
  const auto* enc =
      std::get_if<asn1::CertOrEncCert::kEncryptedCert>(&pair.certOrEncCert.value);
  // The certificate must come encrypted. One sent in clear ends with the same code as a missing or
  // unreadable key.
  if (enc == nullptr) return -5;
  // Needs out->key from the step above, so the private key has to be settled before the
  // certificate is opened.
  const Open o = open_value(ctx, *enc, ec, s.kmKeySize, out->key, &out->cert, &out->certKey);
  if (o == Open::kKey) return -5;
  if (o == Open::kValue) return -6;
  return T_OK;
}

int km_failure(T_CMP_RESULT* res, int rc) {
  switch (rc) {
    case -2:
      return refuse(res, kTextKmSessionKey);
    case -3:
      return refuse(res, kTextKmKeyStore);
    case -4:
      return refuse(res, kTextKmNoKey);
    case -5:
      return refuse(res, kTextKmCertUnreadable);
    case -6:
      return refuse(res, kTextKmCertDecrypt);
    default:
      // Codes outside -2 to -6, such as T_ERR_MEMORY, go through unchanged and set no message.
      return rc;
  }
}

int take_km_pair(T_CONTEXT* ctx, const T_CMP_SESSION& s, std::size_t kind,
                 const asn1::CertifiedKeyPair& pair, T_CMP_RESULT* res) {
  KmPair p;
  // The pair is opened into a local first, so a failure leaves the key-management key and
  // certificate already in the result as they were.
  const int rc = open_km_pair(ctx, s, kind, pair, *res, &p);
  if (rc != T_OK) {
    free_pair(ctx, &p);
    return km_failure(res, rc);
  }
  wipe_block(ctx, &res->kmPrivateKey);
  wipe_block(ctx, &res->kmCert);
  wipe_block(ctx, &res->kmCertKey);
  // The result takes over the three blocks, so p must not be freed after this.
  res->kmPrivateKey = p.key;
  res->kmCert = p.cert;
  res->kmCertKey = p.certKey;
  return T_OK;
}

// krp: the first pair is the current key, the others the key history.
int take_key_history(T_CONTEXT* ctx, const T_CMP_SESSION& s,
                     const asn1::SequenceOf<asn1::CertifiedKeyPair>& pairs, T_CMP_RESULT* res) {
  if (pairs.empty()) return T_OK;
  if (const int rc = take_km_pair(ctx, s, asn1::PKIBody::kKrp, pairs.front(), res); rc != T_OK)
    return rc;
  res->history.count = 0;
  // Pair i goes to slot i - 1. With four pairs, pair 0 is the current key, pairs 1 to 3 fill slots
  // 0 to 2 and count ends at 3. Pairs beyond T_CMP_HISTORY_MAX are left out without an error.
  for (std::size_t i = 1; i < pairs.size() && i <= T_CMP_HISTORY_MAX; ++i) {
    KmPair p;
    const int rc = open_km_pair(ctx, s, asn1::PKIBody::kKrp, pairs[i], *res, &p);
    if (rc != T_OK) {
      free_pair(ctx, &p);
      return km_failure(res, rc);
    }
    const std::size_t slot = i - 1;
    res->history.keys[slot] = p.key;
    res->history.certs[slot] = p.cert;
    // The history keeps the key and the certificate but not the certificate's DES key, so that is
    // wiped here.
    wipe_block(ctx, &p.certKey);
    // Raised after each stored pair, so if a later one fails the count still covers just the
    // filled slots.
    res->history.count = static_cast<int>(slot + 1);
  }
  return T_OK;
}

const char* success_text(const T_CMP_REQUEST& req, std::size_t kind) {
  if (kind == asn1::PKIBody::kIp) return kTextIssued;
  if (kind == asn1::PKIBody::kKrp) return kTextRecovered;
  return req.update.mode == T_CMP_UPDATE_KEY ? kTextKeyUpdated : kTextCertUpdated;
}

int take_reply(T_CONTEXT* ctx, T_CMP_REQUEST* req, T_CMP_SESSION* s, const Reply& r,
               T_CMP_RESULT* res) {
  // Status, protection and nonce are checked in this order before any certificate or key is taken
  // from the answer.
  if (const int rc = check_status(r, res); rc != T_OK) return rc;
  // An update is answered under the CA's signature; ip and krp are answered under the MAC of the
  // authorisation code.
  const int prot = r.kind == asn1::PKIBody::kKup ? check_ca_signature(ctx, *s, r.msg, res)
                                                 : check_mac(ctx, *req, r.msg, res);
  if (prot != T_OK) return prot;
  if (const int rc = check_nonce(ctx, r.msg.header, res); rc != T_OK) return rc;
  if (r.krp != nullptr) {
    if (const int rc = take_ca_certs(ctx, r.krp->caCerts, res); rc != T_OK) return rc;
    const asn1::Certificate* cert = r.krp->newSigCert ? &*r.krp->newSigCert : nullptr;
    if (const int rc = take_sign_cert(ctx, cert, res); rc != T_OK) return rc;
    if (r.krp->keyPairHist)
      if (const int rc = take_key_history(ctx, *s, *r.krp->keyPairHist, res); rc != T_OK)
        return rc;
  } else {
    if (const int rc = take_ca_certs(ctx, r.rep->caPubs, res); rc != T_OK) return rc;
    const asn1::CertResponse& first = r.rep->response[0];
    int rc = T_OK;
    // A WTLS CA that sends no rspInfo falls through to the ordinary certificate below.
    if (ctx->certMgrCtx->caServer.isWtlsCert != 0 && first.rspInfo) {
      rc = take_sign_url(ctx, *first.rspInfo, res);
    } else {
      const asn1::Certificate* cert = nullptr;
      if (first.certifiedKeyPair)
        cert = std::get_if<asn1::CertOrEncCert::kCertificate>(
            &first.certifiedKeyPair->certOrEncCert.value);
      rc = take_sign_cert(ctx, cert, res);
    }
    if (rc != T_OK) return rc;
    // The first response carries the signing certificate and the second, if there is one, the
    // key-management pair. An answer without it is complete.
    if (r.rep->response.size() > 1 && r.rep->response[1].certifiedKeyPair)
      if (rc = take_km_pair(ctx, *s, r.kind, *r.rep->response[1].certifiedKeyPair, res);
          rc != T_OK)
        return rc;
  }
  // Runs after the certificates and keys are stored, so when the confirmation fails the result
  // already holds them although the call returns -1. With deferConfirmation set the confirmation
  // is left to the caller.
  if (req->deferConfirmation == 0) {
    const int rc = T_CmpSendCertConf(ctx, s, req, res);
    if (rc != T_OK) return -1;
  }
  res->status = 0;
  copy_text(res->message, success_text(*req, r.kind));
  return T_OK;
}

}  // namespace

int process_reply(T_CONTEXT* ctx, T_CMP_REQUEST* req, T_CMP_SESSION* s, const CSSM_DATA* reply,
                  T_CMP_RESULT* res, std::size_t kind) {
  if (req == nullptr || s == nullptr || reply == nullptr || empty(*reply) || res == nullptr)
    return T_ERR_CMP_INPUT;
  return TI_Guarded([&] {
    if (kind == asn1::PKIBody::kIp) T_DumpToLogFile(ctx, 32, "RecvIP.ber", reply->Data, reply->Length);
    std::string error;
    const auto msg = asn1::decode<asn1::PKIMessage>(view(*reply), "PKIMessage", &error);
    if (!msg) {
      // The decoder's explanation goes to the context's detail text, while the result's message
      // stays unchanged.
      copy_text(ctx->detailText, sizeof ctx->detailText, error);
      return T_ERR_CMP_DECODE;
    }
    // The body must be the kind the caller asked for. The std::get calls below rely on this, as
    // they throw on any other alternative.
    if (msg->body.value.index() != kind) return T_ERR_CMP_REPLY_BODY;
    Reply r{*msg, kind};
    if (kind == asn1::PKIBody::kKrp) {
      r.krp = &std::get<asn1::PKIBody::kKrp>(msg->body.value);
    } else {
      r.rep = kind == asn1::PKIBody::kIp ? &std::get<asn1::PKIBody::kIp>(msg->body.value)
                                         : &std::get<asn1::PKIBody::kKup>(msg->body.value);
      // check_status and take_reply read response[0] without a test of their own and depend on
      // this one.
      if (r.rep->response.empty()) return T_ERR_CMP_DECODE;
    }
    return take_reply(ctx, req, s, r, res);
  });
}

}  // namespace tk::cmp

using namespace tk::cmp;

namespace {

int process(T_CERTMGR_CONTEXT* cm, T_CMP_REQUEST* req, T_CMP_SESSION* s, const CSSM_DATA* reply,
            T_CMP_RESULT* res, std::size_t kind) {
  // TI_SetResult records the code in the owning context, so without an owner the error can only be
  // returned.
  if (cm == nullptr || cm->owner == nullptr) return T_ERR_CMP_INPUT;
  return TI_SetResult(cm->owner, process_reply(cm->owner, req, s, reply, res, kind));
}

}  // namespace

// The three entry points differ only in the body kind they expect, and that kind decides the
// protection check, the refusal text and where the certificates are read from.
int TI_CmpProcessIp(T_CERTMGR_CONTEXT* cm, T_CMP_REQUEST* request, T_CMP_SESSION* session,
                    const CSSM_DATA* reply, T_CMP_RESULT* result) {
  return process(cm, request, session, reply, result, asn1::PKIBody::kIp);
}

int TI_CmpProcessKrp(T_CERTMGR_CONTEXT* cm, T_CMP_REQUEST* request, T_CMP_SESSION* session,
                     const CSSM_DATA* reply, T_CMP_RESULT* result) {
  return process(cm, request, session, reply, result, asn1::PKIBody::kKrp);
}

int TI_CmpProcessKup(T_CERTMGR_CONTEXT* cm, T_CMP_REQUEST* request, T_CMP_SESSION* session,
                     const CSSM_DATA* reply, T_CMP_RESULT* result) {
  return process(cm, request, session, reply, result, asn1::PKIBody::kKup);
}
