/*
 * Moves a content-encryption key to and from a recipient under RSA or elliptic-curve encryption.
 * The algorithm code and curve in CertKey choose the branch in the identifier, in encryption and
 * in recovery alike. make_recipient_info ties the sending side together and names the recipient by
 * issuer and serial number. TI_FindRecipientInfo matches on that same pair, and recover_key then
 * opens the encrypted key of such an entry.
 */
#include "services/cms/key_transport_internal.h"

#include "foundation/asn1/pkcs_keys.h"
#include "foundation/facade/pubkey.h"
#include "foundation/x509/algorithm.h"
#include "foundation/x509/dn_text.h"
#include "storage/config/verify_context.h"
#include "storage/keys/key_oids_internal.h"

namespace tk::cms {

namespace {

namespace oids = tk::keys::oids;

constexpr asn1::OidLiteral kSha1 = asn1::oid_literal("1.3.14.3.2.26");

// Code 14 takes the same path as T_KEY_ALG_EC. Encryption, recovery and the identifier all ask
// here, so they cannot disagree on what counts as EC.
bool is_ec(int keyAlg) { return keyAlg == T_KEY_ALG_EC || keyAlg == 14; }

int encrypt_key(T_CONTEXT* ctx, const CertKey& key, std::span<const uint8_t> cek, bool oaep,
                Block& out) {
  const CSSM_DATA pub = view_of(key.publicKey);
  const CSSM_DATA in = view_of(cek);
  int rc = 0;
  // The EC test comes first, so the OAEP option has no effect on EC keys.
  if (is_ec(key.keyAlg))
    rc = T_EC_Encrypt(ctx, key.curve, &pub, &in, &out);
  else if (oaep)
    rc = T_RSA_OAEPEncrypt(ctx, &pub, &in, nullptr, &out);
  else
    rc = T_RSA_PublicEncrypt(ctx, &pub, &in, &out, 2);
  // An empty result counts as a failure, so no entry is made with an empty encrypted key.
  // make_recipient_info turns the -1 into the failCode it was given.
  return rc == T_OK && !out.empty() ? T_OK : -1;
}

}  // namespace

asn1::SecretBytes ec_private_scalar(std::span<const uint8_t> key) {
  auto wrapped = asn1::decode<asn1::IETFECPrivateKey>(key, "IETFECPrivateKey");
  // Input that does not decode as the wrapped form is taken as the bare scalar, so a malformed key
  // is not reported here.
  if (wrapped == nullptr) return asn1::SecretBytes(key.begin(), key.end());
  return std::move(wrapped->privateKey);
}

int cert_key(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::Certificate& cert, CertKey& out) {
  const asn1::SubjectPublicKeyInfo& spki = cert.tbsCertificate.subjectPublicKeyInfo;
  if (key_of_identifier(ctx, world, spki.algorithm, out) != T_OK) return kUnknownAlgorithm;
  out.publicKey = spki.subjectPublicKey.bytes;
  return T_OK;
}

int key_of_identifier(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::AlgorithmIdentifier& id,
                      CertKey& out) {
  // Reset first, so a CertKey used before does not keep an old curve if the lookup sets none.
  out.curve = 0;
  if (T_GetAlgorithmCode(ctx, world, &id, T_ALG_KIND_KEY, &out.keyAlg, &out.curve, nullptr) != T_OK)
    return kUnknownAlgorithm;
  return T_OK;
}

int TI_MakeKeyEncAlgId(T_CONTEXT* ctx, const CertKey& key, bool oaep,
                       asn1::AlgorithmIdentifier& out) {
  asn1::Any params;
  if (is_ec(key.keyAlg)) {
    const asn1::OidLiteral* curve = oids::named_curve(key.curve);
    // A curve without a known OID cannot be named in a message, so make_recipient_info fails here
    // before it encrypts the key.
    if (curve == nullptr) return kUnknownAlgorithm;
    asn1::EcpkParameters ecpk;
    ecpk.value.emplace<asn1::EcpkParameters::kNamedCurve>(*curve);
    if (const int rc = encode_der(ctx, ecpk, params.encoding); rc != T_OK) return rc;
    out = asn1::AlgorithmIdentifier{oids::kEcPublicKey, std::move(params)};
    return T_OK;
  }
  if (oaep) {
    asn1::RSAESOAEPParams p;
    p.hashAlgorithm = asn1::AlgorithmIdentifier{kSha1, std::nullopt};
    if (const int rc = encode_der(ctx, p, params.encoding); rc != T_OK) return rc;
  } else {
    params = asn1::Any::of_null();
  }
  out = asn1::AlgorithmIdentifier{oids::kRsaEncryption, std::move(params)};
  return T_OK;
}

int make_recipient_info(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::Certificate& cert,
                        std::span<const uint8_t> cek, bool oaep, int version, int failCode,
                        asn1::RecipientInfo& out) {
  CertKey key;
  if (const int rc = cert_key(ctx, world, cert, key); rc != T_OK) return rc;
  asn1::KeyTransRecipientInfo ktri;
  ktri.version = asn1::Integer::from_int64(version);
  ktri.rid.value =
      asn1::IssuerAndSerialNumber{cert.tbsCertificate.issuer, cert.tbsCertificate.serialNumber};
  if (const int rc = TI_MakeKeyEncAlgId(ctx, key, oaep, ktri.keyEncryptionAlgorithm); rc != T_OK)
    return rc;
  Block encrypted(ctx);
  // out is assigned only after this succeeds, so a failure leaves it unchanged.
  if (encrypt_key(ctx, key, cek, oaep, encrypted) != T_OK) return failCode;
  ktri.encryptedKey.assign(encrypted.bytes().begin(), encrypted.bytes().end());
  out.value = std::move(ktri);
  return T_OK;
}

int recover_key(T_CONTEXT* ctx, const CertKey& key, std::span<const uint8_t> privateKey,
                std::span<const uint8_t> encryptedKey, bool oaep, Block& out) {
  if (encryptedKey.size() >= UINT32_MAX || privateKey.size() >= UINT32_MAX)
    return kKeyDecryptFailed;
  const CSSM_DATA in = view_of(encryptedKey);
  int rc = 0;
  if (is_ec(key.keyAlg)) {
    // scalar must outlive the decryption call, because priv only views its bytes.
    const asn1::SecretBytes scalar = ec_private_scalar(privateKey);
    const CSSM_DATA priv = view_of(scalar);
    rc = T_EC_Decrypt(ctx, key.curve, &priv, &in, &out);
  } else {
    const CSSM_DATA priv = view_of(privateKey);
    rc = oaep ? T_RSA_OAEPDecrypt(ctx, &priv, &in, nullptr, &out)
              : T_RSA_PrivateDecrypt(ctx, &priv, &in, &out);
  }
  return rc == T_OK && !out.empty() ? T_OK : kKeyDecryptFailed;
}

}  // namespace tk::cms

const asn1::KeyTransRecipientInfo* TI_FindRecipientInfo(
    T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD*, const asn1::Certificate* cert,
    const asn1::SetOf<asn1::RecipientInfo>* entries) {
  if (vctx == nullptr || cert == nullptr || entries == nullptr || entries->empty()) return nullptr;
  // The first entry decides: if it is not key transport, nothing is searched. Later entries of
  // another kind are merely skipped.
  if (entries->front().value.index() != asn1::RecipientInfo::kKeyTrans) return nullptr;
  for (const asn1::RecipientInfo& entry : *entries) {
    const auto* ktri = std::get_if<asn1::RecipientInfo::kKeyTrans>(&entry.value);
    if (ktri == nullptr) continue;
    const auto* id = std::get_if<asn1::SignerIdentifier::kIssuerAndSerialNumber>(&ktri->rid.value);
    if (id == nullptr) return nullptr;
    // A serial number is unique only within its issuer, so both must match. The first match wins,
    // and the returned pointer leads into entries and lives no longer than they do.
    if (T_CompareNames(vctx->owner, &id->issuer, &cert->tbsCertificate.issuer) == 0 &&
        id->serialNumber == cert->tbsCertificate.serialNumber)
      return ktri;
  }
  return nullptr;
}
