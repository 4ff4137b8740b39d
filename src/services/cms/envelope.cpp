/*
 * Provides the steps for building and opening enveloped messages. Building goes from draw_key to
 * add_recipients, which wraps that key once per certificate, and to encrypt_content_info, which
 * encrypts the content once under it. Opening runs the other way: open_content unwraps the key,
 * reads the cipher and IV from the message and decrypts, and keep_session_key then stores key and
 * IV in the context. A step that fails returns its code at once.
 */
#include "services/cms/envelope_internal.h"

#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/facade/symmetric.h"
#include "services/cms/content_cipher_internal.h"
#include "services/cms/session_key.h"

namespace tk::cms {

int draw_key(T_CONTEXT* ctx, int cipher, const CSSM_DATA* heldKey, asn1::SecretBytes& key,
             asn1::SecretBytes& iv) {
  T_CIPHER_PARAM param{cipher, T_MODE_CBC, 0, 0, nullptr, 0, nullptr};
  // A held key is only lent through param, so that TI_GenSessionKey keeps it and adds an IV.
  if (has_bytes(heldKey)) {
    param.key = heldKey->Data;
    param.keyLength = static_cast<int32_t>(heldKey->Length);
  }
  if (const int rc = TI_GenSessionKey(ctx, &param); rc != T_OK) return rc;
  key.assign(param.key, param.key + param.keyLength);
  iv.assign(param.iv, param.iv + param.ivLength);
  auto release = [ctx](const uint8_t* p, int32_t n) {
    plat::secure_wipe(const_cast<uint8_t*>(p), static_cast<std::size_t>(n));
    T_Free(ctx, const_cast<uint8_t*>(p));
  };
  // The held key belongs to the caller, and releasing it would wipe and free memory still in use.
  // The IV is released in both cases, after its bytes were copied.
  if (!has_bytes(heldKey)) release(param.key, param.keyLength);
  release(param.iv, param.ivLength);
  return T_OK;
}

int add_recipients(T_CONTEXT* ctx, T_ASN1_WORLD* world, const T_NAMED_CERT_ENTRY* list,
                   const Keying& keying, asn1::SetOf<asn1::RecipientInfo>& out) {
  for (const T_NAMED_CERT_ENTRY* node = list; node != nullptr; node = node->next) {
    if (!has_bytes(&node->cert)) continue;
    tk::PduValue<asn1::Certificate> cert(ctx, world, asn1::pdu::kCertificate);
    if (!cert.decode_der_or_base64(node->cert)) return T_ERR_CERT_DECODE;
    asn1::RecipientInfo entry;
    const int rc = make_recipient_info(ctx, world, *cert.get(), keying.cek, keying.oaep,
                                       keying.entryVersion, keying.failCode, entry);
    if (rc != T_OK) return rc;
    out.push_back(std::move(entry));
  }
  // A list whose nodes all lack a certificate is treated like missing input.
  return out.empty() ? kNoInput : T_OK;
}

int encrypt_content_info(T_CONTEXT* ctx, const asn1::OidLiteral& contentType, int cipher,
                         std::span<const uint8_t> key, std::span<const uint8_t> iv,
                         std::span<const uint8_t> content, asn1::EncryptedContentInfo& out) {
  Block encrypted(ctx);
  if (const int rc = encrypt_content(ctx, cipher, key, iv, content, encrypted); rc != T_OK)
    return rc;
  out.contentType = contentType;
  // Encryption has already run, so content encrypted with AES, which has key sizes but no OID,
  // fails only here with kUnknownAlgorithm.
  if (const int rc = TI_EncodeContentCipherParams(ctx, cipher, iv, out.contentEncryptionAlgorithm);
      rc != T_OK)
    return rc;
  out.encryptedContent.emplace(encrypted.bytes().begin(), encrypted.bytes().end());
  return T_OK;
}

int open_content(T_CONTEXT* ctx, const CertKey& key, std::span<const uint8_t> privateKey,
                 const asn1::KeyTransRecipientInfo& entry,
                 const asn1::EncryptedContentInfo& content, bool oaep, Opened& out) {
  // out is filled step by step, so after a failure it may hold the key without the content.
  if (const int rc = recover_key(ctx, key, privateKey, entry.encryptedKey, oaep, out.cek);
      rc != T_OK)
    return rc;
  if (const int rc =
          read_content_cipher(ctx, content.contentEncryptionAlgorithm, &out.cipher, out.iv);
      rc != T_OK)
    return rc;
  const std::span<const uint8_t> encrypted =
      content.encryptedContent ? std::span<const uint8_t>(*content.encryptedContent)
                               : std::span<const uint8_t>();
  return decrypt_content(ctx, out.cipher, out.cek.bytes(), out.iv, encrypted, out.content);
}

int keep_session_key(T_CONTEXT* ctx, const Opened& opened) {
  const CSSM_DATA iv = view_of(opened.iv);
  // The 0 marks the key as not chosen on purpose, so a later enveloping does not reuse it.
  return TI_HoldSessionKey(ctx, &opened.cek.get(), &iv, 0);
}

}  // namespace tk::cms
