// Key transport of enveloped messages: the content-encryption key
// encrypted to a recipient certificate's key (RSA v1.5, RSA-OAEP with
// SHA-1, or the toolkit's elliptic-curve encryption), recovered with the
// recipient's private key, and the recipient's entry found in a message.
#pragma once

#include <span>

#include "env/asn1_world.h"
#include "env/context.h"
#include "foundation/asn1/cms_enveloped.h"
#include "foundation/asn1/secret.h"
#include "services/cms/cms_work_internal.h"

struct T_VERIFY_CONTEXT;

namespace tk::cms {

// The key of a certificate by the toolkit's codes; the public key is a
// view into the certificate.
struct CertKey {
  int keyAlg = 0;
  int curve = 0;
  std::span<const uint8_t> publicKey;
};

// 0; 60004 an unknown key algorithm or curve.
int cert_key(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::Certificate& cert, CertKey& out);

// The key algorithm and curve that a keyEncryptionAlgorithm names. 0; 60004.
int key_of_identifier(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::AlgorithmIdentifier& id,
                      CertKey& out);

// The keyEncryptionAlgorithm for a key : id-ecPublicKey
// with the named curve for EC keys, else rsaEncryption with NULL, or with
// RSAES-OAEP-params naming SHA-1 when OAEP is on. 0; 60004; 10001.
int TI_MakeKeyEncAlgId(T_CONTEXT* ctx, const CertKey& key, bool oaep,
                       asn1::AlgorithmIdentifier& out);

// One key-transport entry for the certificate with the key encrypted to
// it. 0; 60004; failCode when the encryption fails; 10001.
int make_recipient_info(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::Certificate& cert,
                        std::span<const uint8_t> cek, bool oaep, int version, int failCode,
                        asn1::RecipientInfo& out);

// The private scalar of an EC key as the public-key library takes it: the
// IETFECPrivateKey that key files hold is unwrapped, anything else is
// returned as it is.
asn1::SecretBytes ec_private_scalar(std::span<const uint8_t> key);

// The content-encryption key recovered with the private key (an EC key may
// come as the IETFECPrivateKey that key files hold). 0; 30031 a failure or
// an empty key.
int recover_key(T_CONTEXT* ctx, const CertKey& key, std::span<const uint8_t> privateKey,
                std::span<const uint8_t> encryptedKey, bool oaep, Block& out);

}  // namespace tk::cms

// The key-transport entry of a message for the certificate: the first
// whose issuer and serial number are the certificate's. Entries are
// looked at only when the first one is a key-transport entry; one that
// names its recipient by key identifier ends the search. Null when none.
const asn1::KeyTransRecipientInfo* TI_FindRecipientInfo(
    T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Certificate* cert,
    const asn1::SetOf<asn1::RecipientInfo>* entries);
