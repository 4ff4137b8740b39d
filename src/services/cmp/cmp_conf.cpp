// The PKIConfirm that ends a run, and sending it.
#include <algorithm>
#include <cstring>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "services/cmp/cmp_internal.h"
#include "services/cmp/cmp_texts.h"

namespace tk::cmp {

namespace {

// Stored in the result's status when the confirmation cannot be built or sent; 0 is stored once it
// has gone out.
constexpr int kStatusFailed = 2;

// The high nibble goes first: the byte 0xA5 gives "a5", and an 8-byte key gives 16 characters.
// Lower case matters because the text itself is the MAC secret.
std::string lower_hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// Issue and recovery: the MAC keyed with the hex text of the DES key that
// protected the key-management certificate when there was one, else with
// the authorisation code (issue) or the empty text (recovery).
int mac_protect(T_CONTEXT* ctx, const T_CMP_REQUEST& req, const T_CMP_RESULT& res,
                asn1::PKIMessage* msg) {
  std::string secret;
  // This test comes first, so a key in kmCertKey wins for an issue too. The authorisation code may
  // fill its field without a terminator, hence the bounded length.
  if (!empty(res.kmCertKey))
    secret = lower_hex(view(res.kmCertKey));
  else if (req.kind == T_CMP_KIND_ISSUE)
    secret.assign(req.codes.authCode, strnlen(req.codes.authCode, T_CMP_CODE_SIZE));
  const int rc = TI_CmpMakePbmProtection(ctx->certMgrCtx, secret, msg);
  std::fill(secret.begin(), secret.end(), '\0');
  return rc;
}

// Update: signed with the current signing key, its class from the current
// signing certificate (a WTLS CA's: its WTLS key).
int sign_protect(T_CONTEXT* ctx, const T_CMP_REQUEST& req, const T_CMP_SESSION& s,
                 asn1::PKIMessage* msg) {
  const T_CMP_USER_CERTS& cur = req.update.current;
  CertKey key;
  // The key class is read from the certificate and not from s.signAlgorithm, which describes the
  // pair made for the update and may differ from the current key.
  if (user_cert_key(ctx, cur.signCert, ctx->certMgrCtx->caServer.isWtlsCert != 0, &key) != T_OK)
    return T_ERR_CERT_DECODE;
  // params only points into key, so key must stay alive until sign_protection returns.
  const CSSM_DATA params = borrow(key.params);
  return sign_protection(ctx, s, key.keyClass, key.curve, cur.signKey, params, msg);
}

}  // namespace

}  // namespace tk::cmp

using namespace tk::cmp;

int TI_CmpMakeConf(T_CERTMGR_CONTEXT* cm, const T_CMP_REQUEST* request,
                   const T_CMP_SESSION* session, const T_CMP_RESULT* result, CSSM_DATA* out) {
  if (cm == nullptr || cm->owner == nullptr) return T_ERR_CMP_NO_CONTEXT;
  if (request == nullptr || session == nullptr || result == nullptr || out == nullptr)
    return T_ERR_CMP_INPUT;
  T_CONTEXT* ctx = cm->owner;
  return TI_Guarded([&] {
    asn1::PKIMessage msg;
    // Header and body must both be complete before the message is protected, because the
    // protection covers both and a later change would invalidate it.
    if (TI_CmpMakeConfHeader(cm, request, result, &msg.header) != T_OK) return T_ERR_CMP_HEADER;
    msg.body.value.emplace<asn1::PKIBody::kConf>();
    const int rc = request->kind == T_CMP_KIND_UPDATE ? sign_protect(ctx, *request, *session, &msg)
                                                      : mac_protect(ctx, *request, *result, &msg);
    if (rc != T_OK) return rc;
    Bytes der;
    if (const int e = encode_message(msg, &der); e != T_OK) return e;
    // set_block frees what out already holds, so the caller must pass an empty or valid block, not
    // an uninitialised one.
    return set_block(ctx, out, der) ? T_OK : T_ERR_MEMORY;
  });
}

// Once the arguments pass, the session is closed whether the confirmation went out or not, so this
// has to be the last exchange of a run. Returns 0, -1 when the message could not be built or -2
// when it could not be sent; the detailed code is dropped and the user's text is left in the
// result.
int T_CmpSendCertConf(T_CONTEXT* ctx, T_CMP_SESSION* session, T_CMP_REQUEST* request,
                      T_CMP_RESULT* result) {
  if (ctx == nullptr) return -1;
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (session == nullptr || request == nullptr || result == nullptr) {
    close_session(ctx, session);
    return -1;
  }
  CSSM_DATA conf{};
  int rc = TI_CmpMakeConf(ctx->certMgrCtx, request, session, result, &conf);
  if (rc != T_OK) {
    copy_text(result->message, kTextConfBuild);
    result->status = kStatusFailed;
    rc = -1;
  } else {
    const Bytes der(conf.Data, conf.Data + conf.Length);
    // With a null reply exchange only sends, since no answer to the confirmation is awaited.
    if (TI_Guarded([&] { return exchange(ctx, session, der, nullptr); }) != T_OK) {
      copy_text(result->message, kTextConfSend);
      result->status = kStatusFailed;
      rc = -2;
    } else {
      copy_text(result->message, kTextIssued);
      result->status = 0;
    }
  }
  T_Free(ctx, conf.Data);
  close_session(ctx, session);
  return rc;
}
