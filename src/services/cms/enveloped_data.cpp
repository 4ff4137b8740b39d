/*
 * Makes enveloped messages for one or more recipients and opens them with a recipient's
 * password-protected key. Making a message settles the session key first, then wraps it for each
 * certificate, encrypts the content and hands out the message. Opening decrypts the private key,
 * finds the recipient's entry by certificate, and recovers the key and then the content. Both
 * directions leave the key and IV they used in the verification context, along with a flag that
 * decides whether the next enveloping may use that key again.
 */
#include "services/cms/enveloped_data.h"

#include "foundation/asn1/cms_enveloped.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/facade/symmetric.h"
#include "services/cms/cms_output_internal.h"
#include "services/cms/content_cipher_internal.h"
#include "services/cms/envelope_internal.h"
#include "services/cms/key_transport_internal.h"
#include "services/cms/session_key.h"
#include "storage/config/verify_context.h"
#include "storage/keys/pbe_private_key.h"

namespace {

using namespace tk::cms;

// The content-encryption key and IV of one enveloping, held afterwards as
// the session key. The IV is always fresh. The key is the session key only
// when the page chose it on purpose for this content cipher; a key left by
// an earlier enveloping or opening (another recipient set, who could read
// this message with it) or chosen for another cipher gives way to a fresh
// key of the configured cipher.
int session_key(T_CONTEXT* ctx, int cipher, asn1::SecretBytes& key, asn1::SecretBytes& iv) {
  const T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  const KeySizes* sizes = session_key_sizes(cipher);
  // All the conditions must hold. A 16-byte key chosen for 3DES, for example, does not match the
  // 24 bytes in the size table, so a fresh key is drawn.
  const bool reuse = TI_SessionKeyChosenFor(vctx, cipher) && sizes != nullptr &&
                     vctx->sessionKey->Length == sizes->key;
  if (const int rc = draw_key(ctx, cipher, reuse ? vctx->sessionKey : nullptr, key, iv);
      rc != T_OK)
    return rc;
  // These view the local copies and not vctx->sessionKey, which the next call sets anew.
  const CSSM_DATA k = view_of(key);
  const CSSM_DATA i = view_of(iv);
  // Passing the flag on keeps a chosen key chosen for the next message; a fresh key gets 0 and is
  // replaced next time.
  return TI_HoldSessionKey(ctx, &k, &i, reuse ? 1 : 0);
}

int envelope(T_CONTEXT* ctx, const T_NAMED_CERT_ENTRY* recipients, const CSSM_DATA* content,
             int version, CSSM_DATA* out) {
  if (ctx == nullptr) return kNoContext;
  T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  if (vctx == nullptr) return TI_SetResult(ctx, kNoContext);
  if (recipients == nullptr || !has_bytes(content) || out == nullptr)
    return TI_SetResult(ctx, kNoInput);
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  return TI_SetResult(
      ctx, TI_Guarded([&] {
        const int cipher = vctx->contentCipher;
        asn1::SecretBytes key, iv;
        if (const int rc = session_key(ctx, cipher, key, iv); rc != T_OK) return rc;
        asn1::EnvelopedData ed;
        ed.version = asn1::Integer::from_int64(version);
        // keying.cek only views key, which must stay alive until the recipients are done. The
        // entry version is 0 whatever the message version is.
        const Keying keying{key, vctx->oaep != 0, 0, kKeyEncryptFailed};
        // Recipients come before the content, so a bad certificate stops the work before the
        // content is encrypted.
        if (const int rc = add_recipients(ctx, world.get(), recipients, keying, ed.recipientInfos);
            rc != T_OK)
          return rc;
        const int rc = encrypt_content_info(ctx, asn1::oids::kData, cipher, key, iv,
                                            bytes_of(*content), ed.encryptedContentInfo);
        if (rc != T_OK) return rc;
        return hand_out_message(ctx, asn1::oids::kEnvelopedData, std::move(ed), out,
                                content->Length);
      }));
}

int open_enveloped(T_CONTEXT* ctx, T_ASN1_WORLD* world, const char* password,
                   const CSSM_DATA& encryptedKey, const CSSM_DATA& recipientCert,
                   const asn1::EnvelopedData& ed, CSSM_DATA* out) {
  // The private key comes first, so a wrong password is reported ahead of a bad certificate or a
  // missing entry.
  Block privateKey(ctx);
  if (const int rc = T_PBE_DecryptPrivateKey(ctx, password, &encryptedKey, &privateKey, nullptr);
      rc != T_OK)
    return rc;
  tk::PduValue<asn1::Certificate> cert(ctx, world, asn1::pdu::kCertificate);
  if (!cert.decode_der_or_base64(recipientCert)) return T_ERR_CERT_DECODE;
  const asn1::KeyTransRecipientInfo* entry =
      TI_FindRecipientInfo(ctx->verifyCtx, world, cert.get(), &ed.recipientInfos);
  if (entry == nullptr) return kNoRecipient;
  // The recipient's certificate decides between RSA and EC, and the option in the context decides
  // on OAEP; the entry's own key encryption algorithm is not consulted. The option must therefore
  // match what the sender used.
  CertKey certKey;
  if (const int rc = cert_key(ctx, world, *cert.get(), certKey); rc != T_OK) return rc;
  Opened opened(ctx);
  if (const int rc = open_content(ctx, certKey, privateKey.bytes(), *entry, ed.encryptedContentInfo,
                                  ctx->verifyCtx->oaep != 0, opened);
      rc != T_OK)
    return rc;
  // The content is copied out before the session key changes, so a failed copy leaves the
  // previously held key in place.
  if (const int rc = copy_block(ctx, opened.content.bytes(), out); rc != T_OK) return rc;
  return keep_session_key(ctx, opened);
}

int open(T_CONTEXT* ctx, const char* password, const CSSM_DATA& encryptedKey,
         const CSSM_DATA& recipientCert, const CSSM_DATA& message, CSSM_DATA* out) {
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  return with_message<asn1::EnvelopedData>(
      ctx, world.get(), message, T_CMS_ENVELOPED, [&](const asn1::EnvelopedData& ed) {
        return open_enveloped(ctx, world.get(), password, encryptedKey, recipientCert, ed, out);
      });
}

}  // namespace

int T_GenEnvelopedData(T_CONTEXT* ctx, const T_NAMED_CERT_ENTRY* recipients,
                       const CSSM_DATA* content, CSSM_DATA* out) {
  // The two makers differ only in this version number; both accept a list of several recipients.
  return envelope(ctx, recipients, content, 1, out);
}

int T_GenMultiEnvelopedData(T_CONTEXT* ctx, const T_NAMED_CERT_ENTRY* recipients,
                            const CSSM_DATA* content, CSSM_DATA* out) {
  return envelope(ctx, recipients, content, 0, out);
}

int T_DecryptEnvelopedData(T_CONTEXT* ctx, const char* password, const CSSM_DATA* encryptedKey,
                           const CSSM_DATA* recipientCert, const CSSM_DATA* message,
                           CSSM_DATA* out) {
  if (ctx == nullptr) return kNoContext;
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, kNoContext);
  // Only a null password is refused here; an empty string goes on to T_PBE_DecryptPrivateKey.
  if (password == nullptr || !has_bytes(encryptedKey) || !has_bytes(recipientCert) ||
      !has_bytes(message) || out == nullptr)
    return TI_SetResult(ctx, kNoInput);
  return TI_SetResult(ctx, TI_Guarded([&] {
                        return open(ctx, password, *encryptedKey, *recipientCert, *message, out);
                      }));
}
