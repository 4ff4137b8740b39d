// PKIHeaders, the two protections and the exchange on the session's socket.
#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/facade/digest.h"
#include "foundation/facade/mac.h"
#include "foundation/facade/ocsp_cmp_signature.h"
#include "foundation/facade/random.h"
#include "foundation/text/cert_time.h"
#include "foundation/x509/dn_text.h"
#include "plat/clock.h"
#include "plat/secure.h"
#include "services/cmp/cmp_internal.h"
#include "services/net/cmp_tcp.h"
#include "services/net/tcp.h"

namespace tk::cmp {

namespace {

// The name is sent as an rfc822Name holding kBlankName, so the sender and recipient fields are
// filled even when no DN is given.
asn1::GeneralName blank_name() {
  asn1::GeneralName name;
  name.value.emplace<asn1::GeneralName::kRfc822Name>(asn1::IA5String{std::string(kBlankName)});
  return name;
}

asn1::GeneralizedTime now_time() {
  T_ASN1_TIME t{};
  T_TimeToGeneralizedTime(nullptr, plat::now(), &t);
  return asn1::GeneralizedTime::from_fields(t);
}

// Stops at the first NUL or at size, whichever comes first, so a field that fills its whole array
// needs no terminator. "12345" in a 16-byte field gives a 5-byte identifier without the padding.
asn1::KeyIdentifier text_kid(const char* text, std::size_t size) {
  const std::size_t n = strnlen(text, size);
  return asn1::KeyIdentifier(text, text + n);
}

// Kinds 1 and 5 send the blank name; an update or a revocation names the
// user's DN.
int sender_name(T_CONTEXT* ctx, const T_CMP_REQUEST& request, asn1::GeneralName* out) {
  if (!signed_request(request)) {
    *out = blank_name();
    return T_OK;
  }
  asn1::Name name;
  // One byte longer than the request's field and zeroed, so a DN that fills all T_CMP_DN_SIZE
  // bytes still ends in a NUL when it is parsed.
  char dn[T_CMP_DN_SIZE + 1] = {};
  std::memcpy(dn, current_set(request).subjectDn, T_CMP_DN_SIZE);
  if (T_DNTextToName(ctx, &name, dn) != T_OK) return T_ERR_CMP_HEADER;
  out->value.emplace<asn1::GeneralName::kDirectoryName>(std::move(name));
  return T_OK;
}

T_CONTEXT* owner(T_CERTMGR_CONTEXT* cm) { return cm != nullptr ? cm->owner : nullptr; }

// K = SHA-1 applied kPbmIterations times to salt || secret; the MAC key is
// its first 8 bytes.
int pbm_mac(T_CONTEXT* ctx, std::string_view secret, const Bytes& data, CSSM_DATA* mac,
            const CSSM_DATA* expected) {
  Bytes material(kPbmSalt.begin(), kPbmSalt.end());
  material.insert(material.end(), secret.begin(), secret.end());
  // The first round hashes the borrowed salt and secret; each later round hashes the previous
  // digest.
  CSSM_DATA in = borrow(material);
  CSSM_DATA digest{};
  int rc = T_OK;
  for (int i = 0; i < kPbmIterations && rc == T_OK; ++i) {
    CSSM_DATA next{};
    rc = T_Digest(ctx, T_HASH_SHA1, &in, &next);
    // The old digest may be wiped only after T_Digest has run, because from the second round on it
    // is the input of that call.
    wipe_block(ctx, &digest);
    digest = next;
    in = digest;
  }
  // The buffer holds the secret in clear, so it is wiped before the result of the loop is looked
  // at and no return path skips it.
  plat::secure_wipe(material.data(), material.size());
  // The key below points at the first 8 bytes of the digest (SHA-1 gives 20), so a shorter block
  // must not get that far.
  if (rc != T_OK || digest.Length < 8) {
    wipe_block(ctx, &digest);
    return T_ERR_CMP_MAC;
  }
  const CSSM_DATA key{8, digest.Data};
  const CSSM_DATA part = borrow(data);
  rc = expected != nullptr ? T_VerifyMAC(ctx, T_MAC_DES_CBC, &key, &part, expected)
                           : T_GenerateMAC(ctx, T_MAC_DES_CBC, &key, &part, mac);
  wipe_block(ctx, &digest);
  if (rc == T_OK) return T_OK;
  // When verifying, every failure of the MAC call is reported as a mismatch, not just a differing
  // value.
  return expected != nullptr ? T_ERR_CMP_MAC_MISMATCH : T_ERR_CMP_MAC;
}

}  // namespace

int encode_message(const asn1::PKIMessage& msg, Bytes* der) {
  return asn1::encode(msg, *der, true) ? T_OK : T_ERR_CMP_ENCODE;
}

// Sends one message and, when reply is given, waits for one answer. A null reply means send only,
// for a message that expects no answer to be read here.
int exchange(T_CONTEXT* ctx, T_CMP_SESSION* session, const Bytes& der, Bytes* reply) {
  if (TI_CmpTcpSend(ctx, session->socket, 0, der.data(), static_cast<uint32_t>(der.size())) != 0)
    return T_ERR_SEND;
  if (reply == nullptr) return T_OK;
  uint8_t* data = nullptr;
  uint32_t length = 0;
  const int rc = TI_CmpTcpRecv(ctx, session->socket, &data, &length);
  if (rc == 0 && data != nullptr) reply->assign(data, data + length);
  // The received buffer is freed on the failure path too. A receive that succeeds without data
  // still counts as T_ERR_RECEIVE.
  T_Free(ctx, data);
  return rc == 0 && data != nullptr ? T_OK : T_ERR_RECEIVE;
}

void close_session(T_CONTEXT* ctx, T_CMP_SESSION* session) {
  if (session == nullptr) return;
  if (session->socket >= 0) T_TcpClose(ctx, session->socket);
  // Marks the session as closed, so a second call does nothing. Descriptor 0 counts as open; only
  // negative values mean no socket.
  session->socket = -1;
}

int sign_protection(T_CONTEXT* ctx, const T_CMP_SESSION& session, int keyClass, int curve,
                    const CSSM_DATA& privateKey, const CSSM_DATA& params, asn1::PKIMessage* msg) {
  // The signature covers the header and the body as they stand now, so both must be complete,
  // protectionAlg included, before this call. A later change to either would invalidate it.
  const Bytes part = msg->protected_part();
  if (part.empty()) return T_ERR_ASN1_ENCODE;
  int sig_alg = 0;
  // The signature algorithm follows from the key's class and curve together with the session's
  // protectionAlgorithm; a combination that is not accepted ends here with that function's own
  // code.
  if (const int rc = protection_sig_alg(ctx, keyClass, curve, session.protectionAlgorithm, &sig_alg);
      rc != T_OK)
    return rc;
  const CSSM_DATA data = borrow(part);
  CSSM_DATA signature{};
  if (T_CMP_Sign(ctx->certMgrCtx, sig_alg, curve, &privateKey, nullptr, &params, &data,
                 &signature) != T_OK) {
    T_Free(ctx, signature.Data);
    return T_ERR_CMP_SIGN;
  }
  // The signature is whole bytes, hence 0 unused bits; the receiving checks in these files refuse
  // any other count.
  msg->protection = asn1::BitString{Bytes(signature.Data, signature.Data + signature.Length), 0};
  T_Free(ctx, signature.Data);
  return T_OK;
}

}  // namespace tk::cmp

using namespace tk::cmp;

// Unlike TI_CmpMakeHeader this sets neither a time nor a nonce, which is why it takes no result to
// remember one in.
int TI_CmpMakeGenmHeader(T_CERTMGR_CONTEXT* cm, const T_CMP_REQUEST* request,
                         asn1::PKIHeader* header) {
  T_CONTEXT* ctx = owner(cm);
  if (ctx == nullptr) return T_ERR_CMP_NO_CONTEXT;
  if (request == nullptr || header == nullptr) return T_ERR_CMP_HEADER;
  return TI_Guarded([&] {
    header->pvno = asn1::Integer::from_int64(kPvno);
    if (sender_name(ctx, *request, &header->sender) != T_OK) return T_ERR_CMP_HEADER;
    header->recipient = blank_name();
    if (signed_request(*request)) {
      const T_CMP_USER_CERTS& cur = current_set(*request);
      if (cur.signSerial != nullptr)
        header->senderKID = text_kid(cur.signSerial, cur.signSerialLength);
      else
        header->senderKID.emplace();
    } else {
      header->senderKID =
          text_kid(request->codes.referenceNumber, sizeof request->codes.referenceNumber);
    }
    return T_OK;
  });
}

// Besides filling the header this stores the new nonce in result. The same result must be passed
// when the answer is processed, since check_nonce compares the answer with it.
int TI_CmpMakeHeader(T_CERTMGR_CONTEXT* cm, const T_CMP_REQUEST* request, T_CMP_RESULT* result,
                     asn1::PKIHeader* header) {
  T_CONTEXT* ctx = owner(cm);
  if (ctx == nullptr) return T_ERR_CMP_NO_CONTEXT;
  if (request == nullptr || result == nullptr || header == nullptr) return T_ERR_CMP_HEADER;
  return TI_Guarded([&] {
    header->pvno = asn1::Integer::from_int64(kPvno);
    if (sender_name(ctx, *request, &header->sender) != T_OK) return T_ERR_CMP_HEADER;
    header->recipient = blank_name();
    header->messageTime = now_time();
    // Only requests that are not signed carry a key identifier here: the reference number tells
    // the CA which secret the MAC was made with.
    if (!signed_request(*request))
      header->senderKID =
          text_kid(request->codes.referenceNumber, sizeof request->codes.referenceNumber);
    CSSM_DATA nonce{};
    if (T_GenerateRandom(ctx, T_RANDOM_MD5, kNonceLength, &nonce) != T_OK) return T_ERR_CMP_HEADER;
    // The old nonce is dropped only once a new one exists. The result then owns the generated
    // block, while the header gets its own copy.
    wipe_block(ctx, &result->senderNonce);
    result->senderNonce = nonce;
    header->senderNonce = Bytes(nonce.Data, nonce.Data + nonce.Length);
    return T_OK;
  });
}

// The confirmation names the user by the reference number, never by the
// authorisation code: that code is the MAC's secret and does not travel.
int TI_CmpMakeConfHeader(T_CERTMGR_CONTEXT* cm, const T_CMP_REQUEST* request,
                         const T_CMP_RESULT* result, asn1::PKIHeader* header) {
  T_CONTEXT* ctx = owner(cm);
  if (ctx == nullptr) return T_ERR_CMP_NO_CONTEXT;
  if (request == nullptr || result == nullptr || header == nullptr) return T_ERR_CMP_HEADER;
  return TI_Guarded([&] {
    header->pvno = asn1::Integer::from_int64(kPvno);
    header->sender = blank_name();
    header->recipient = blank_name();
    header->messageTime = now_time();
    // An issue sends the reference number, a recovery a present but empty identifier, and any
    // other kind leaves the field absent.
    if (request->kind == T_CMP_KIND_ISSUE)
      header->senderKID =
          text_kid(request->codes.referenceNumber, sizeof request->codes.referenceNumber);
    else if (request->kind == T_CMP_KIND_RECOVERY)
      header->senderKID.emplace();
    header->senderNonce = Bytes(view(result->senderNonce).begin(), view(result->senderNonce).end());
    // caNonce is filled by check_nonce from the CA's answer, so this header can be built only
    // after that answer has passed the check.
    header->recipNonce = Bytes(view(result->caNonce).begin(), view(result->caNonce).end());
    return T_OK;
  });
}

// Header and body must be final before this runs, because the MAC is computed over both. An
// earlier protection value is replaced.
int TI_CmpMakePbmProtection(T_CERTMGR_CONTEXT* cm, std::string_view secret,
                            asn1::PKIMessage* msg) {
  T_CONTEXT* ctx = owner(cm);
  if (ctx == nullptr) return T_ERR_CMP_NO_CONTEXT;
  if (msg == nullptr) return T_ERR_CMP_MAC;
  return TI_Guarded([&] {
    const Bytes part = msg->protected_part();
    if (part.empty()) return T_ERR_CMP_MAC;
    CSSM_DATA mac{};
    if (const int rc = pbm_mac(ctx, secret, part, &mac, nullptr); rc != T_OK) return rc;
    msg->protection = asn1::BitString{Bytes(mac.Data, mac.Data + mac.Length), 0};
    T_Free(ctx, mac.Data);
    return T_OK;
  });
}

int TI_CmpVerifyPbmProtection(T_CERTMGR_CONTEXT* cm, std::string_view secret,
                              const asn1::PKIMessage& msg) {
  T_CONTEXT* ctx = owner(cm);
  if (ctx == nullptr) return T_ERR_CMP_NO_CONTEXT;
  return TI_Guarded([&] {
    const Bytes part = msg.protected_part();
    if (part.empty()) return T_ERR_ASN1_ENCODE;
    // A missing protection, or one that does not end on a byte boundary, is a mismatch before any
    // key is derived.
    if (!msg.protection || msg.protection->unusedBits != 0) return T_ERR_CMP_MAC_MISMATCH;
    const CSSM_DATA expected = borrow(msg.protection->bytes);
    return pbm_mac(ctx, secret, part, nullptr, &expected);
  });
}
