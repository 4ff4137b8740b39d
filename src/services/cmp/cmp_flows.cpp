// The exchanges of a run: the CA server, the key policy (genm/genp), and
// the issue, recovery and update requests.
#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/facade/pubkey.h"
#include "foundation/text/log.h"
#include "foundation/x509/algorithm.h"
#include "foundation/x509/wtls.h"
#include "services/cmp/cmp_internal.h"
#include "services/net/tcp.h"
#include "services/validate/validate_front.h"

namespace tk::cmp {

namespace {

// Without a verification context no path can be validated, so the certificate is refused rather
// than let through.
int validate_ca_cert(T_CONTEXT* ctx, const CSSM_DATA* cert) {
  if (ctx->verifyCtx == nullptr) return T_ERR_CMP_ID_CERT;
  return T_ValidateCert(ctx, cert, T_USAGE_ENCRYPTION);
}

// One hook for the whole process, not one per context: a change through set_ca_cert_check applies
// to every later check_ca_cert call.
CaCertCheck g_ca_check = validate_ca_cert;

// Lets the entry points test the context and its certificate manager in one step: null when either
// is missing.
T_CERTMGR_CONTEXT* manager(T_CONTEXT* ctx) { return ctx != nullptr ? ctx->certMgrCtx : nullptr; }

// Has no null test of its own, so call it only after manager(ctx) has returned non-null.
bool wtls_ca(T_CONTEXT* ctx) { return ctx->certMgrCtx->caServer.isWtlsCert != 0; }

// An update to a WTLS CA names the user in WTLS form: rewritten as DNs.
void wtls_names_to_dn(T_CONTEXT* ctx, T_CMP_USER_CERTS* cur) {
  for (char* field : {cur->subjectDn, cur->issuerDn}) {
    // The field may be filled to its last byte without a terminator; the extra zero byte makes
    // sure the text ends.
    char text[T_CMP_DN_SIZE + 1] = {};
    std::memcpy(text, field, T_CMP_DN_SIZE);
    char* dn = nullptr;
    // A name that does not convert stays in the field as it was.
    if (T_ConvertWTLSNameToDN(ctx, text, &dn) == T_OK && dn != nullptr)
      copy_text(field, T_CMP_DN_SIZE, dn);
    T_Free(ctx, dn);
  }
}

// A WTLS CA's certificate fetched from the directory with the user's set
// is kept against a key-policy value that no path validation can read
// (anything but an X.509 certificate): only the directory vouches for a
// WTLS certificate.
bool keep_directory_cert(T_CONTEXT* ctx, const T_CMP_SESSION& s, const asn1::Any& value) {
  if (!wtls_ca(ctx) || empty(s.caEncCert)) return false;
  return !asn1::decode<asn1::Certificate>(value.encoding, "Certificate");
}

// The info values of a genp: type 1.2.410.200005.1.10.1 is the CA's
// identification certificate, any other the encryption certificate.
int take_key_policy(T_CONTEXT* ctx, const asn1::PKIMessage& reply, T_CMP_SESSION* s) {
  // std::get throws for any other body kind, so policy_exchange checks the index before calling.
  const auto& infos = std::get<asn1::PKIBody::kGenp>(reply.body.value);
  const std::string text = first_text(reply.header.freeText);
  // caText keeps a copy cut to its field, while the parser gets the full text, so a long policy is
  // not parsed from the shortened copy.
  copy_text(s->caText, text);
  parse_key_policy(text, s);
  int taken = 0;
  for (const asn1::InfoTypeAndValue& info : infos) {
    // At most two values are taken. An info without a value is passed over uncounted, but a value
    // dropped in favour of the directory's certificate still counts: given an empty info and then
    // values A, B and C, A and B are considered and C is ignored.
    if (!info.infoValue || taken == 2) continue;
    ++taken;
    // Every type but the identification one falls to caEncCert, so of two such values the later
    // replaces the earlier.
    CSSM_DATA* slot = info.infoType == asn1::Oid(kItCaIdCert) ? &s->caIdCert : &s->caEncCert;
    // This has to be asked before set_block, which would free the directory's certificate.
    if (slot == &s->caEncCert && keep_directory_cert(ctx, *s, *info.infoValue)) continue;
    if (!set_block(ctx, slot, info.infoValue->encoding)) return T_ERR_MEMORY;
  }
  s->identificationKind = 1;
  return T_OK;
}

// Asks the CA for its policy with a genm holding one info without a value, then stores the genp's
// text and certificates in the session. It also opens the connection for the whole run: on success
// s->socket stays open and the request and confirmation reuse it, while on failure
// T_CmpGetKeyPolicy closes the session.
int policy_exchange(T_CONTEXT* ctx, T_CMP_REQUEST* request, T_CMP_SESSION* s) {
  asn1::PKIMessage msg;
  if (TI_CmpMakeGenmHeader(ctx->certMgrCtx, request, &msg.header) != T_OK)
    return T_ERR_CMP_HEADER;
  asn1::GenMsgContent content(1);
  content.front().infoType = asn1::Oid(asn1::oids::kItCaProtEncCert);
  msg.body.value.emplace<asn1::PKIBody::kGenm>(std::move(content));
  Bytes der;
  if (const int rc = encode_message(msg, &der); rc != T_OK) return rc;
  const T_CA_SERVER_INFO& server = ctx->certMgrCtx->caServer;
  // The connection is made only once the message is encoded, so a header or encoding failure opens
  // none.
  s->socket = T_TcpConnect(ctx, server.host, server.cmpPort);
  if (s->socket < 0) return T_ERR_SEND;
  Bytes reply;
  if (const int rc = exchange(ctx, s, der, &reply); rc != T_OK) return rc;
  std::string error;
  const auto answer = asn1::decode<asn1::PKIMessage>(reply, "PKIMessage", &error);
  if (!answer) {
    // The return code only says that decoding failed; the decoder's own explanation is kept in the
    // context.
    copy_text(ctx->detailText, sizeof ctx->detailText, error);
    return T_ERR_CMP_DECODE;
  }
  if (answer->body.value.index() == asn1::PKIBody::kError) {
    const auto& e = std::get<asn1::PKIBody::kError>(answer->body.value);
    // The CA's refusal is reported as -1, with the reason left in caErrorStatus and caText. A
    // status number that to_int64 cannot give is stored as -1.
    s->caErrorStatus = static_cast<int>(e.pKIStatusInfo.status.to_int64().value_or(-1));
    copy_text(s->caText, first_text(e.errorDetails));
    return -1;
  }
  if (answer->body.value.index() == asn1::PKIBody::kGenp)
    if (const int rc = take_key_policy(ctx, *answer, s); rc != T_OK) return rc;
  s->caErrorStatus = 0;
  return T_OK;
}

// The key checks of an issue or update on the session's policy.
bool key_size_allowed(int alg, int size, bool withSha256) {
  // For an EC code the size is a curve number, not a bit length: 5 passes and 256 is refused.
  // key_update later hands the same number to sign_protection as the curve.
  if (TI_IsEcCode(alg)) return size == 3 || size == 5 || size == 7;
  const bool rsa = alg == T_PK_RSA_MD5 || alg == T_PK_RSA_SHA1 ||
                   (withSha256 && alg == T_PK_RSA_SHA256);
  // Both RSA limits are inclusive: 512 and 2048 pass, 2049 does not. An algorithm that is neither
  // EC nor one of the RSA codes tested above passes with any size.
  return !rsa || (size >= 512 && size <= 2048);
}

int generate_pair(T_CONTEXT* ctx, int alg, int size, CSSM_DATA* pub, CSSM_DATA* priv,
                  CSSM_DATA* params) {
  if (T_GenerateKeyPair(ctx, alg, size, pub, priv, params) == T_OK) return T_OK;
  // The generator may have filled some of the blocks before failing, so all three are wiped and
  // the result never keeps half a pair. The caller sees 30003 whatever code the generator gave.
  wipe_block(ctx, priv);
  wipe_block(ctx, pub);
  wipe_block(ctx, params);
  return 30003;
}

// Stops at the first block that cannot be set. Blocks already copied stay in the result until
// T_CmpFreeContext releases them.
bool copy_pair(T_CONTEXT* ctx, const CSSM_DATA& pub, const CSSM_DATA& priv, const CSSM_DATA& params,
               CSSM_DATA* outPub, CSSM_DATA* outPriv, CSSM_DATA* outParams) {
  return set_block(ctx, outPub, view(pub)) && set_block(ctx, outPriv, view(priv)) &&
         set_block(ctx, outParams, view(params));
}

// The match is exact and case-sensitive; any other text counts as a key-management key that is not
// made by the user.
bool km_by_user(const T_CMP_SESSION& s) { return std::strcmp(s.kmKeyGen, "user") == 0; }

// The keys of an issue or recovery, recorded in the result.
int issue_keys(T_CONTEXT* ctx, const T_CMP_REQUEST& r, const T_CMP_SESSION& s, T_CMP_RESULT* res) {
  // The keys go straight into the result, because build_request reads them from there and the
  // caller receives them from there. set_block frees what a field held, so the result must start
  // zeroed or with valid blocks.
  if (r.keySource == T_CMP_KEYS_GENERATE) {
    if (const int rc = generate_pair(ctx, s.signAlgorithm, s.signKeySize, &res->signPublicKey,
                                     &res->signPrivateKey, &res->signParams);
        rc != T_OK)
      return rc;
  } else if (!copy_pair(ctx, r.signPublicKey, r.signPrivateKey, r.signParams, &res->signPublicKey,
                        &res->signPrivateKey, &res->signParams)) {
    return T_ERR_MEMORY;
  }
  // When the policy does not leave the key-management key to the user, its fields are left
  // untouched and only the signing pair is prepared.
  if (!km_by_user(s)) return T_OK;
  if (r.keySource == T_CMP_KEYS_SUPPLIED)
    return copy_pair(ctx, r.kmPublicKey, r.kmPrivateKey, r.kmParams, &res->kmPublicKey,
                     &res->kmPrivateKey, &res->kmParams)
               ? T_OK
               : T_ERR_MEMORY;
  return generate_pair(ctx, s.kmAlgorithm, s.kmKeySize, &res->kmPublicKey, &res->kmPrivateKey,
                       &res->kmParams);
}

// The public key and parameters of a current certificate (certificate
// update); the signing certificate of a WTLS CA may be a WTLS one.
int keys_from_cert(T_CONTEXT* ctx, const CSSM_DATA& cert, bool wtls, CSSM_DATA* pub,
                   CSSM_DATA* params) {
  CertKey key;
  if (user_cert_key(ctx, cert, wtls, &key) != T_OK) return T_ERR_CERT_DECODE;
  return set_block(ctx, pub, key.publicKey) && set_block(ctx, params, key.params) ? T_OK
                                                                                 : T_ERR_MEMORY;
}

int update_keys(T_CONTEXT* ctx, const T_CMP_REQUEST& r, const T_CMP_SESSION& s, T_CMP_RESULT* res) {
  const T_CMP_USER_CERTS& cur = r.update.current;
  // A certificate update keeps the existing keys: the private key comes from the current set and
  // the public key and parameters from its certificate, so nothing is generated.
  if (r.update.mode != T_CMP_UPDATE_KEY) {
    if (!set_block(ctx, &res->signPrivateKey, view(cur.signKey))) return T_ERR_MEMORY;
    if (const int rc = keys_from_cert(ctx, cur.signCert, wtls_ca(ctx), &res->signPublicKey,
                                      &res->signParams);
        rc != T_OK)
      return rc;
    // A current set without a key-management key is valid; the signing pair alone is then renewed.
    if (empty(cur.kmKey)) return T_OK;
    if (!set_block(ctx, &res->kmPrivateKey, view(cur.kmKey))) return T_ERR_MEMORY;
    // The false makes this certificate be read as X.509 even with a WTLS CA, where only the
    // signing certificate may be a WTLS one.
    return keys_from_cert(ctx, cur.kmCert, false, &res->kmPublicKey, &res->kmParams);
  }
  if (r.keySource == T_CMP_KEYS_GENERATE) {
    if (const int rc = generate_pair(ctx, s.signAlgorithm, s.signKeySize, &res->signPublicKey,
                                     &res->signPrivateKey, &res->signParams);
        rc != T_OK)
      return rc;
  } else if (!copy_pair(ctx, r.signPublicKey, r.signPrivateKey, r.signParams, &res->signPublicKey,
                        &res->signPrivateKey, &res->signParams)) {
    return T_ERR_MEMORY;
  }
  if (km_by_user(s))
    return generate_pair(ctx, s.kmAlgorithm, s.kmKeySize, &res->kmPublicKey, &res->kmPrivateKey,
                         &res->kmParams);
  return copy_pair(ctx, r.kmPublicKey, r.kmPrivateKey, r.kmParams, &res->kmPublicKey,
                   &res->kmPrivateKey, &res->kmParams)
             ? T_OK
             : T_ERR_MEMORY;
}

// Header, body and, for a CA that is not a WTLS CA, the encrypted
// identification when the key policy gave an identification certificate.
int build_request(T_CONTEXT* ctx, T_CMP_REQUEST* r, T_CMP_SESSION* s, T_CMP_RESULT* res,
                  asn1::PKIMessage* msg) {
  T_CERTMGR_CONTEXT* cm = ctx->certMgrCtx;
  // res is written as well as read: the nonce sent is kept there, and the reply's recipNonce is
  // later compared with it.
  if (TI_CmpMakeHeader(cm, r, res, &msg->header) != T_OK) return T_ERR_CMP_HEADER;
  int rc = TI_CmpMakeCertReqMsg(cm, &res->signPrivateKey, &res->signPublicKey, &res->signParams,
                                &res->kmPrivateKey, &res->kmPublicKey, &res->kmParams, r, s,
                                &msg->body);
  // An encoding failure and the unspecific -1 are both reported as a body error; other codes pass
  // through unchanged.
  if (rc != T_OK) return rc == T_ERR_ASN1_ENCODE || rc == -1 ? T_ERR_CMP_BODY : rc;
  // This changes the body, so it must happen before the callers protect the message.
  if (!wtls_ca(ctx) && !empty(s->caIdCert))
    if (rc = TI_CmpAddEncryptedVid(cm, r, s, &msg->body); rc != T_OK) return rc;
  return T_OK;
}

int send_and_process(T_CONTEXT* ctx, T_CMP_REQUEST* r, T_CMP_SESSION* s, T_CMP_RESULT* res,
                     const asn1::PKIMessage& msg, std::size_t replyKind) {
  Bytes der;
  if (const int rc = encode_message(msg, &der); rc != T_OK) return rc;
  // The dump is taken after encoding, so for an update the log holds the very bytes sent,
  // protection included.
  if (r->kind == T_CMP_KIND_UPDATE) T_DumpToLogFile(ctx, 32, "SendKUR.ber", der.data(),
                                                     static_cast<int>(der.size()));
  Bytes reply;
  if (const int rc = exchange(ctx, s, der, &reply); rc != T_OK) return rc;
  // answer borrows the bytes of reply without copying them, so reply must outlive process_reply.
  const CSSM_DATA answer = borrow(reply);
  return process_reply(ctx, r, s, &answer, res, replyKind);
}

// Issue and recovery differ only in the body kind and the reply.
int issue_or_recover(T_CONTEXT* ctx, T_CMP_REQUEST* r, T_CMP_SESSION* s, T_CMP_RESULT* res,
                     std::size_t replyKind) {
  // Both codes are needed, since the authorisation code keys the MAC below. Checking them and the
  // key size first means a request that cannot succeed costs no key generation.
  if (r->codes.referenceNumber[0] == '\0' || r->codes.authCode[0] == '\0')
    return T_ERR_CMP_NO_CODES;
  if (!key_size_allowed(s->signAlgorithm, s->signKeySize, false)) return T_ERR_CMP_KEY_SIZE;
  if (const int rc = issue_keys(ctx, *r, *s, res); rc != T_OK) return rc;
  asn1::PKIMessage msg;
  if (const int rc = build_request(ctx, r, s, res, &msg); rc != T_OK) return rc;
  // Bounded by the field size because the code may fill it without a terminator. The view points
  // into the request, which must not change until the MAC is made.
  const std::string_view secret(r->codes.authCode, strnlen(r->codes.authCode, T_CMP_CODE_SIZE));
  // The MAC comes after build_request has finished header and body; any change to them afterwards
  // would make the CA reject the message.
  if (TI_CmpMakePbmProtection(ctx->certMgrCtx, secret, &msg) != T_OK) return T_ERR_CMP_MAC;
  return send_and_process(ctx, r, s, res, msg, replyKind);
}

// Needs no reference number or authorisation code: the request is signed with the current set's
// key, which vouches for the user. The steps keep the order of an issue, with size check, keys,
// message, protection and then exchange, because each uses what the one before produced.
int key_update(T_CONTEXT* ctx, T_CMP_REQUEST* r, T_CMP_SESSION* s, T_CMP_RESULT* res) {
  if (!key_size_allowed(s->signAlgorithm, s->signKeySize, true)) return T_ERR_CMP_KEY_SIZE;
  if (const int rc = update_keys(ctx, *r, *s, res); rc != T_OK) return rc;
  asn1::PKIMessage msg;
  if (const int rc = build_request(ctx, r, s, res, &msg); rc != T_OK) return rc;
  if (const int rc = sign_protection(ctx, *s, key_class_of(s->signAlgorithm), s->signKeySize,
                                     r->update.current.signKey, res->signParams, &msg);
      rc != T_OK)
    return rc;
  return send_and_process(ctx, r, s, res, msg, asn1::PKIBody::kKup);
}

using Flow = int (*)(T_CONTEXT*, T_CMP_REQUEST*, T_CMP_SESSION*, T_CMP_RESULT*, std::size_t);

// Shared frame of issue and recovery. Bad arguments return before the session is touched; a
// failure in the flow closes the connection, and success leaves it open so that T_CmpSendCertConf
// can send the confirmation on it.
int run_issue_flow(T_CONTEXT* ctx, T_CMP_REQUEST* r, T_CMP_SESSION* s, T_CMP_RESULT* res,
                   std::size_t replyKind) {
  if (manager(ctx) == nullptr) return TI_SetResult(ctx, T_ERR_CMP_NO_CONTEXT);
  if (r == nullptr || s == nullptr || res == nullptr) return TI_SetResult(ctx, T_ERR_CMP_INPUT);
  const int rc = TI_Guarded([&] { return issue_or_recover(ctx, r, s, res, replyKind); });
  if (rc != T_OK) close_session(ctx, s);
  return TI_SetResult(ctx, rc);
}

}  // namespace

void set_ca_cert_check(CaCertCheck check) {
  g_ca_check = check != nullptr ? check : validate_ca_cert;
}

// Goes through the hook, so a check installed by set_ca_cert_check replaces path validation here.
int check_ca_cert(T_CONTEXT* ctx, const CSSM_DATA* cert) { return g_ca_check(ctx, cert); }

}  // namespace tk::cmp

using namespace tk::cmp;

// Must run before T_CmpGetKeyPolicy, which connects to the host and port stored here. The WTLS
// flag also decides how names and certificates are read in the rest of the run.
int T_SetCaServerInfo(T_CONTEXT* ctx, const char* host, int port, int hostOrder, int wtls,
                      int caVersion) {
  T_CERTMGR_CONTEXT* cm = manager(ctx);
  if (cm == nullptr) return TI_SetResult(ctx, T_ERR_CMP_NO_CONTEXT);
  // The upper limit keeps the cast to uint16_t below exact: 65535 fits, while 65536 would become
  // 0.
  if (host == nullptr || host[0] == '\0' || port < 1 || port > 0xffff)
    return TI_SetResult(ctx, T_ERR_CMP_INPUT);
  T_CA_SERVER_INFO& info = cm->caServer;
  copy_text(info.host, host);
  info.cmpPort = static_cast<uint16_t>(port);
  info.isNtCa = hostOrder;
  info.isWtlsCert = wtls;
  info.caVersion = caVersion;
  return TI_SetResult(ctx, T_OK);
}

int T_CmpGetKeyPolicy(T_CONTEXT* ctx, T_CMP_REQUEST* request, T_CMP_SESSION* session) {
  if (manager(ctx) == nullptr) return TI_SetResult(ctx, T_ERR_CMP_NO_CONTEXT);
  if (request == nullptr || session == nullptr) return TI_SetResult(ctx, T_ERR_CMP_INPUT);
  // Marks the session as unconnected before anything can fail, so the cleanup below does not take
  // a leftover number for an open socket. A connection the session still held would be lost here,
  // so close it before reusing the session.
  session->socket = -1;
  // The names are rewritten in the caller's own request, before the header is made, so later calls
  // with the same request see DNs as well.
  if (request->kind == T_CMP_KIND_UPDATE && wtls_ca(ctx))
    wtls_names_to_dn(ctx, &request->update.current);
  const int rc = TI_Guarded([&] { return policy_exchange(ctx, request, session); });
  if (rc != T_OK) close_session(ctx, session);
  return TI_SetResult(ctx, rc);
}

int T_CmpIssueCert(T_CONTEXT* ctx, T_CMP_REQUEST* request, T_CMP_SESSION* session,
                   T_CMP_RESULT* result) {
  return run_issue_flow(ctx, request, session, result, asn1::PKIBody::kIp);
}

int T_CmpKeyRecovery(T_CONTEXT* ctx, T_CMP_REQUEST* request, T_CMP_SESSION* session,
                     T_CMP_RESULT* result) {
  return run_issue_flow(ctx, request, session, result, asn1::PKIBody::kKrp);
}

// The connection stays open after a failed update except when the reply
// had the wrong body; the confirmation closes it.
int T_CmpKeyUpdate(T_CONTEXT* ctx, T_CMP_REQUEST* request, T_CMP_SESSION* session,
                   T_CMP_RESULT* result) {
  if (manager(ctx) == nullptr) return TI_SetResult(ctx, T_ERR_CMP_NO_CONTEXT);
  if (request == nullptr || session == nullptr || result == nullptr)
    return TI_SetResult(ctx, T_ERR_CMP_INPUT);
  // The checks above return without touching the session; from here on the result may hold keys
  // even when the update fails, and T_CmpFreeContext has to release them.
  const int rc = TI_Guarded([&] { return key_update(ctx, request, session, result); });
  if (rc == T_ERR_CMP_REPLY_BODY) close_session(ctx, session);
  return TI_SetResult(ctx, rc);
}

// Releases the blocks held by the three structures, any of which may be null, but neither the
// structures themselves nor the socket. A connection still open must be closed first, for example
// by T_CmpSendCertConf.
void T_CmpFreeContext(T_CONTEXT* ctx, T_CMP_REQUEST* request, T_CMP_SESSION* session,
                      T_CMP_RESULT* result) {
  if (request != nullptr) wipe_block(ctx, &request->vidRandom);
  if (session != nullptr) {
    wipe_block(ctx, &session->caEncCert);
    wipe_block(ctx, &session->caIdCert);
  }
  if (result == nullptr) return;
  for (CSSM_DATA* d : {&result->signPrivateKey, &result->kmPrivateKey, &result->signPublicKey,
                       &result->kmPublicKey, &result->signParams, &result->kmParams,
                       &result->signCert, &result->kmCert, &result->caCerts, &result->kmCertKey,
                       &result->senderNonce, &result->caNonce, &result->transactionId})
    wipe_block(ctx, d);
  // All slots are swept whatever count says, so an entry filled before count was raised is
  // released too. Unused slots must therefore be empty blocks, which means the result has to be
  // zeroed before its first use.
  for (std::size_t i = 0; i < T_CMP_HISTORY_MAX; ++i) {
    wipe_block(ctx, &result->history.keys[i]);
    wipe_block(ctx, &result->history.certs[i]);
  }
  result->history.count = 0;
}
