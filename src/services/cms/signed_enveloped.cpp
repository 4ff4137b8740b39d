/*
 * Produces and opens messages whose content is both signed and encrypted, with one key and IV
 * serving the content and the signature alike. Going out, generate turns the password-protected
 * key and the sender's certificate into key material and algorithm codes, and build, reached
 * through TI_EncodeSignedAndEnvelopedData, signs, encrypts and encodes. Coming in, open_message
 * decrypts the content and the signature and joins them again as plain signed data, so that
 * T_VerifySignedData can judge them. The cipher, padding, digest and certificate choices come from
 * the verification context, and a success in either direction leaves the message's key and IV as
 * the session key.
 */
#include "services/cms/signed_enveloped.h"

#include "foundation/asn1/cms_enveloped.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/facade/signature.h"
#include "foundation/facade/symmetric.h"
#include "foundation/x509/algorithm.h"
#include "services/cms/cms_options.h"
#include "services/cms/cms_output_internal.h"
#include "services/cms/content_cipher_internal.h"
#include "services/cms/envelope_internal.h"
#include "services/cms/session_key.h"
#include "storage/config/verify_context.h"
#include "storage/keys/pbe_private_key.h"

namespace {

using namespace tk::cms;

// What build needs, held as borrowed pointers: nothing here is copied or freed, so the caller's
// values must outlive the call.
struct SignRequest {
  const CSSM_DATA* privateKey;
  const T_CMS_CERT_SET* set;
  const CSSM_DATA* publicKey;
  int pkAlg, hashAlg, curve;
  const CSSM_DATA* params;
  const T_NAMED_CERT_ENTRY* recipients;
  const CSSM_DATA* content;
};

// Makes the message in memory and writes *out as its last act, so a failure at any step leaves the
// caller's output as it was.
int build(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const SignRequest& r, CSSM_DATA* out) {
  T_CONTEXT* ctx = vctx->owner;
  const int cipher = vctx->contentCipher;
  asn1::SecretBytes key, iv;
  if (const int rc = draw_key(ctx, cipher, nullptr, key, iv); rc != T_OK) return rc;
  asn1::SignedAndEnvelopedData sed;
  sed.version = asn1::Integer::from_int64(1);
  // The same content key is wrapped for each recipient, so one encrypted body serves them all. The
  // 1 is the version of the entries, and the last value is the code for a recipient key that can't
  // do the wrapping.
  const Keying keying{key, vctx->oaep != 0, 1, kSignedKeyEncryptFailed};
  if (const int rc = add_recipients(ctx, world, r.recipients, keying, sed.recipientInfos);
      rc != T_OK)
    return rc;
  // The signature is made over the plain content, then encrypted. A reader therefore has to
  // recover the content key before the signature can be checked.
  Block signature(ctx), encryptedSignature(ctx);
  if (const int rc = T_SignData(ctx, r.pkAlg, r.curve, r.params, r.privateKey, r.publicKey,
                                r.content, &signature);
      rc != T_OK)
    return rc;
  if (const int rc = encrypt_content(ctx, cipher, key, iv, signature.bytes(), encryptedSignature);
      rc != T_OK)
    return rc;
  // The test comes after signing, so a failure of T_SignData is reported ahead of a digest this
  // message type doesn't take. With hashAlg 5 the build goes on; with 3 it ends here.
  if (r.hashAlg != 1 && r.hashAlg != 2 && r.hashAlg != 5) return kUnknownAlgorithm;
  asn1::SignerInfo signer;
  // The signer entry gets the encrypted signature, not the one T_SignData returned.
  if (const int rc = TI_MakeSignerInfo(vctx, world, *r.set->signer, r.pkAlg, r.hashAlg, r.curve,
                                       &encryptedSignature.get(), &signer);
      rc != T_OK)
    return rc;
  // Copied out of signer while it is still whole; the move into signerInfos below would leave
  // nothing dependable to read.
  sed.digestAlgorithms.push_back(signer.digestAlgorithm);
  if (const int rc = encrypt_content_info(ctx, asn1::oids::kSignedAndEnvelopedData, cipher, key, iv,
                                          bytes_of(*r.content), sed.encryptedContentInfo);
      rc != T_OK)
    return rc;
  sed.certificates = TI_MakeCmsCertificates(*r.set, vctx->certInclusion);
  sed.signerInfos.push_back(std::move(signer));
  Block message(ctx);
  if (const int rc = hand_out_message(ctx, asn1::oids::kSignedAndEnvelopedData, std::move(sed),
                                     &message, r.content->Length);
      rc != T_OK)
    return rc;
  if (message.empty()) return T_ERR_ASN1_ENCODE;
  // Views, not copies: key and iv must stay alive until TI_HoldSessionKey returns. The session key
  // is set before the message is released, so a failure here hands out no message.
  const CSSM_DATA k = view_of(key), i = view_of(iv);
  if (const int rc = TI_HoldSessionKey(ctx, &k, &i, 0); rc != T_OK) return rc;
  *out = message.release();
  return T_OK;
}

// The codes read from the sender's certificate; -1 means not found yet.
struct Sender {
  int keyAlg = -1, curve = -1, pkAlg = -1, hashAlg = -1;
};

// Gathers what the builder needs from the sender's key and certificate. The signature algorithm
// follows from the certificate's key and the context's digest code, not from a caller's argument.
int generate(T_CONTEXT* ctx, T_ASN1_WORLD* world, const char* password,
             const CSSM_DATA& encryptedKey, const CSSM_DATA& senderCert, const CSSM_DATA* caCerts,
             const T_NAMED_CERT_ENTRY* recipients, const CSSM_DATA& content, CSSM_DATA* out) {
  T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  Block key(ctx);
  if (const int rc = T_PBE_DecryptPrivateKey(ctx, password, &encryptedKey, &key, nullptr);
      rc != T_OK)
    return rc;
  tk::PduValue<asn1::Certificate> cert(ctx, world, asn1::pdu::kCertificate);
  if (!cert.decode_der_or_base64(senderCert)) return T_ERR_CERT_DECODE;
  Sender s;
  const auto& spki = cert.get()->tbsCertificate.subjectPublicKeyInfo;
  // The order counts: the second call reads the keyAlg and curve that the first one fills, and ||
  // keeps it from running when the first fails.
  if (T_GetAlgorithmCode(ctx, world, &spki.algorithm, T_ALG_KIND_KEY, &s.keyAlg, &s.curve,
                         nullptr) != T_OK ||
      T_GetSigAlgForKey(ctx, s.keyAlg, s.curve, vctx->digestAlg, &s.pkAlg, &s.hashAlg) != T_OK)
    return kUnknownAlgorithm;
  CSSM_DATA params{0, nullptr};
  T_GetCMSKeyParams(ctx, &params);
  // For an EC key the signer takes the bare private scalar; other keys go on as they were
  // decrypted. The scalar is a named local because privateKey only points into it.
  const asn1::SecretBytes scalar =
      s.keyAlg == T_KEY_ALG_EC ? ec_private_scalar(key.bytes()) : asn1::SecretBytes();
  const CSSM_DATA privateKey = s.keyAlg == T_KEY_ALG_EC ? view_of(scalar) : key.get();
  const CSSM_DATA* caList = nullptr;
  // CA certificates are demanded just for inclusion option 1. With another option the list stays
  // null, even if the caller passed one.
  if (vctx->certInclusion == 1) {
    if (!has_bytes(caCerts)) return kNoCaCerts;
    caList = caCerts;
  }
  T_CMS_CERT_SET* set = nullptr;
  if (T_MakeSignedDataCertSet(vctx, world, caList, cert.get(), &set) != T_OK)
    return T_ERR_CMS_CERT_SET;
  // The key's BIT STRING is measured in bits, so the length is divided by 8: an uncompressed P-256
  // point of 520 bits gives 65 bytes. The view points into cert, which must outlive the build.
  const CSSM_DATA publicKey = view_of(std::span<const uint8_t>(
      spki.subjectPublicKey.bytes.data(), spki.subjectPublicKey.bit_count() / 8));
  // The code is kept rather than returned at once, because the certificate set has to be freed on
  // success and failure alike.
  const int rc =
      TI_EncodeSignedAndEnvelopedData(vctx, &privateKey, set, &publicKey, s.pkAlg, s.hashAlg,
                                      s.curve, &params, recipients, &content, out);
  TI_FreeCmsCertSet(ctx, world, set);
  return rc;
}

// The message opened: its content, and the signed data it amounts to (the
// content carried, the signature decrypted), which the signed-data check
// verifies.
int open_message(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::SignedAndEnvelopedData& sed,
                 const char* password, const CSSM_DATA& encryptedKey,
                 const CSSM_DATA& recipientCert, const CSSM_DATA* senderCert, CSSM_DATA* out) {
  // Checked first because front() is called on this list further down, and that needs at least one
  // element.
  if (sed.signerInfos.empty()) return kSignerNotFound;
  Block privateKey(ctx);
  if (const int rc = T_PBE_DecryptPrivateKey(ctx, password, &encryptedKey, &privateKey, nullptr);
      rc != T_OK)
    return rc;
  tk::PduValue<asn1::Certificate> cert(ctx, world, asn1::pdu::kCertificate);
  if (!cert.decode_der_or_base64(recipientCert)) return T_ERR_CERT_DECODE;
  const asn1::KeyTransRecipientInfo* entry =
      TI_FindRecipientInfo(ctx->verifyCtx, world, cert.get(), &sed.recipientInfos);
  if (entry == nullptr) return kNoRecipient;
  // The signer's certificate must come from the message or from the caller. Without either the
  // signature can't be checked, so this ends before anything is decrypted.
  if (!sed.certificates && !has_bytes(senderCert)) return kNoSignerCert;
  CertKey key;
  if (const int rc = key_of_identifier(ctx, world, entry->keyEncryptionAlgorithm, key); rc != T_OK)
    return rc;
  Opened opened(ctx);
  if (const int rc = open_content(ctx, key, privateKey.bytes(), *entry, sed.encryptedContentInfo,
                                  ctx->verifyCtx->oaep != 0, opened);
      rc != T_OK)
    return rc;
  asn1::SignedData sd;
  sd.version = asn1::Integer::from_int64(1);
  sd.digestAlgorithms = sed.digestAlgorithms;
  // Set to plain data whatever inner type the message names, which is how other inner types get
  // through the check.
  sd.encapContentInfo.eContentType = asn1::oids::kData;
  sd.encapContentInfo.eContent.emplace(opened.content.bytes().begin(),
                                       opened.content.bytes().end());
  sd.certificates = sed.certificates;
  // Just the first signer is copied, so further signers in the message play no part in the result.
  sd.signerInfos.push_back(sed.signerInfos.front());
  Block signature(ctx);
  // Uses the cipher, key and IV that opened the content, mirroring how build encrypted the
  // signature.
  if (const int rc = decrypt_content(ctx, opened.cipher, opened.cek.bytes(), opened.iv,
                                     sed.signerInfos.front().signature, signature);
      rc != T_OK)
    return rc;
  // Replaces the encrypted signature in the copy; sed itself stays as decoded.
  sd.signerInfos.front().signature.assign(signature.bytes().begin(), signature.bytes().end());
  Bytes encoded;
  if (const int rc = encode_der(ctx, sd, encoded); rc != T_OK) return rc;
  const CSSM_DATA signedData = view_of(encoded);
  // The content is carried inside, so no detached content is passed. This must stay ahead of the
  // copy to *out: content whose signature fails is not handed out.
  if (const int rc = T_VerifySignedData(ctx, &signedData, nullptr, senderCert); rc != T_OK)
    return rc;
  if (const int rc = copy_block(ctx, opened.content.bytes(), out); rc != T_OK) return rc;
  return keep_session_key(ctx, opened);
}

}  // namespace

int TI_EncodeSignedAndEnvelopedData(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* privateKey,
                                    const T_CMS_CERT_SET* set, const CSSM_DATA* publicKey,
                                    int pkAlg, int hashAlg, int curve, const CSSM_DATA* params,
                                    const T_NAMED_CERT_ENTRY* recipients, const CSSM_DATA* content,
                                    CSSM_DATA* out) {
  // Without an owner there is no context to store a result on, so the code is just returned.
  if (vctx == nullptr || vctx->owner == nullptr) return kNoContext;
  T_CONTEXT* ctx = vctx->owner;
  if (privateKey == nullptr || set == nullptr || set->signer == nullptr || recipients == nullptr ||
      content == nullptr || out == nullptr)
    return TI_SetResult(ctx, kNoInput);
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  const SignRequest r{privateKey, set,    publicKey,  pkAlg,  hashAlg,
                      curve,      params, recipients, content};
  return TI_SetResult(ctx, TI_Guarded([&] { return build(vctx, world.get(), r, out); }));
}

int T_GenSignedAndEnvelopedData(T_CONTEXT* ctx, const char* password, const CSSM_DATA* encryptedKey,
                                const CSSM_DATA* senderCert, const CSSM_DATA* caCerts,
                                const T_NAMED_CERT_ENTRY* recipients, const CSSM_DATA* content,
                                CSSM_DATA* out) {
  if (ctx == nullptr) return kNoContext;
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, kNoContext);
  // caCerts is not tested here, since generate needs it for one inclusion option only.
  if (password == nullptr || !has_bytes(encryptedKey) || !has_bytes(senderCert) ||
      recipients == nullptr || !has_bytes(content) || out == nullptr)
    return TI_SetResult(ctx, kNoInput);
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  return TI_SetResult(ctx, TI_Guarded([&] {
                        return generate(ctx, world.get(), password, *encryptedKey, *senderCert,
                                        caCerts, recipients, *content, out);
                      }));
}

int T_VerifySignedAndEnvelopedData(T_CONTEXT* ctx, const CSSM_DATA* message, const char* password,
                                   const CSSM_DATA* encryptedKey, const CSSM_DATA* recipientCert,
                                   const CSSM_DATA* senderCert, CSSM_DATA* out) {
  if (ctx == nullptr) return kNoContext;
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, kNoContext);
  // senderCert may be missing here; open_message asks for it once it knows whether the message
  // carries certificates.
  if (!has_bytes(message) || password == nullptr || !has_bytes(encryptedKey) ||
      !has_bytes(recipientCert) || out == nullptr)
    return TI_SetResult(ctx, kNoInput);
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  return TI_SetResult(ctx, TI_Guarded([&] {
                        return with_message<asn1::SignedAndEnvelopedData>(
                            ctx, world.get(), *message, T_CMS_SIGNED_AND_ENVELOPED,
                            [&](const asn1::SignedAndEnvelopedData& sed) {
                              return open_message(ctx, world.get(), sed, password, *encryptedKey,
                                                  *recipientCert, senderCert, out);
                            });
                      }));
}
