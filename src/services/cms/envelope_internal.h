// The steps that enveloped and signed-and-enveloped data share: the
// key-transport entries of a recipient list, the encrypted content, and
// the opening of both with a recipient's private key.
#pragma once

#include <span>

#include "env/asn1_world.h"
#include "env/context.h"
#include "foundation/asn1/cms_enveloped.h"
#include "services/cms/cms_work_internal.h"
#include "services/cms/key_transport_internal.h"
#include "services/cms/named_cert.h"

namespace tk::cms {

// How the content-encryption key goes to each recipient.
struct Keying {
  std::span<const uint8_t> cek;
  bool oaep;
  int entryVersion;
  int failCode;  // when a recipient's key does not take the transport
};

// A new key and IV of the cipher's sizes (TI_GenSessionKey), keeping
// heldKey (may be null or empty) as the key when one is given. 0; 30004;
// 60004; 30002.
int draw_key(T_CONTEXT* ctx, int cipher, const CSSM_DATA* heldKey, asn1::SecretBytes& key,
             asn1::SecretBytes& iv);

// One entry per certificate of the list, in its order (nodes without a
// certificate are skipped). 0; 60001 no certificate at all; 50002; 60004;
// keying.failCode; 10001.
int add_recipients(T_CONTEXT* ctx, T_ASN1_WORLD* world, const T_NAMED_CERT_ENTRY* list,
                   const Keying& keying, asn1::SetOf<asn1::RecipientInfo>& out);

// The content encrypted under the cipher, key and IV, with the cipher's
// identifier. 0; 30032; 60004; 10001.
int encrypt_content_info(T_CONTEXT* ctx, const asn1::OidLiteral& contentType, int cipher,
                         std::span<const uint8_t> key, std::span<const uint8_t> iv,
                         std::span<const uint8_t> content, asn1::EncryptedContentInfo& out);

// What opening a message recovers.
struct Opened {
  explicit Opened(T_CONTEXT* ctx) : cek(ctx), content(ctx) {}
  Block cek;
  Bytes iv;
  int cipher = 0;
  Block content;
};

// Recovers the key from the recipient's entry and decrypts the content.
// 0; 30031; 60004; 10002; 30033.
int open_content(T_CONTEXT* ctx, const CertKey& key, std::span<const uint8_t> privateKey,
                 const asn1::KeyTransRecipientInfo& entry,
                 const asn1::EncryptedContentInfo& content, bool oaep, Opened& out);

// The opened message's key and IV become the session key. 0; 20006.
int keep_session_key(T_CONTEXT* ctx, const Opened& opened);

}  // namespace tk::cms
