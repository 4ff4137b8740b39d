// Verifying signed data: the signer's certificate, the signed attributes
// and the signature check with its CryptoAPI fall-back.
#include <cstring>

#include "foundation/asn1/cms_enveloped.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/facade/digest.h"
#include "foundation/facade/signature.h"
#include "foundation/x509/algorithm.h"
#include "foundation/x509/dn_text.h"
#include "plat/secure.h"
#include "services/cms/cms_algorithms.h"
#include "services/cms/cms_internal.h"
#include "services/cms/cms_message.h"
#include "services/cms/signed_data.h"
#include "services/cms/signed_data_verify_internal.h"
#include "storage/config/verify_context.h"

namespace {

using tk::cms::has_bytes;
using tk::cms::OwnedBlock;

// Decides whether the first signer of a signed message signed its content. verify_message decodes
// the message and picks the certificate, from the message's own set if there is one, otherwise the
// one the caller gave. verify_signer then settles which bytes were signed: the content, or the
// signed attributes once their digest has been compared with the content's. Last, check_signature
// tries the software check and, if that fails, the caller's second check or CryptoAPI.
// Certificates are matched to a signer by issuer and serial number or by key identifier, and the
// pointers returned lead into the decoded message.
bool same_issuer_serial(T_CONTEXT* ctx, const asn1::Certificate& cert,
                        const asn1::IssuerAndSerialNumber& id) {
  return cert.tbsCertificate.serialNumber.bytes == id.serialNumber.bytes &&
         T_CompareNames(ctx, &cert.tbsCertificate.issuer, &id.issuer) == 0;
}

// A certificate without the extension, or with one that does not decode, simply does not match;
// the search then moves on to the next certificate.
bool same_key_id(T_CONTEXT* ctx, const asn1::Certificate& cert,
                 const asn1::SubjectKeyIdentifier& id) {
  const auto& extensions = cert.tbsCertificate.extensions;
  if (!extensions) return false;
  const asn1::Extension* ext =
      asn1::find_extension(*extensions, asn1::Oid(asn1::oids::kSubjectKeyIdentifier));
  if (ext == nullptr) return false;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return false;
  // The extension's value is itself DER, so it is decoded before the comparison: a 20-byte
  // identifier arrives as 22 bytes, 04 14 and then the identifier.
  tk::PduValue<asn1::SubjectKeyIdentifier> value(ctx, world.get(),
                                                 asn1::pdu::kSubjectKeyIdentifier);
  return value.decode(ext->extnValue.data(), ext->extnValue.size()) && *value.get() == id;
}

// Whatever is not issuer and serial number is taken as a key identifier, and std::get throws if
// the variant holds something else. A further alternative would need its own branch here.
bool matches(T_CONTEXT* ctx, const asn1::Certificate& cert, const asn1::SignerIdentifier& sid) {
  if (sid.value.index() == asn1::SignerIdentifier::kIssuerAndSerialNumber)
    return same_issuer_serial(ctx, cert,
                              std::get<asn1::SignerIdentifier::kIssuerAndSerialNumber>(sid.value));
  return same_key_id(ctx, cert, std::get<asn1::SignerIdentifier::kSubjectKeyIdentifier>(sid.value));
}

template <class Signed>
const asn1::Certificate* signer_of(T_CONTEXT* ctx, const Signed& message) {
  // Only the first signerInfo is considered. Both message types name these fields alike, which is
  // what lets one template serve them.
  if (!message.certificates || message.signerInfos.empty()) return nullptr;
  return TI_FindCertForSid(ctx, &*message.certificates, message.signerInfos.front().sid);
}

int check_message_digest(T_CONTEXT* ctx, T_ASN1_WORLD* world, int hashAlg, const CSSM_DATA& content,
                         const asn1::SignedAttributes& attrs, bool skipDigest) {
  OwnedBlock digest(ctx);
  // Computed even when the comparison is skipped, so a failing digest is reported either way.
  if (T_Digest(ctx, hashAlg, &content, digest.get()) != T_OK) return T_ERR_CMS_DIGEST;
  const asn1::Attribute* found = nullptr;
  for (const asn1::Attribute& attr : attrs)
    if (attr.type == asn1::Oid(asn1::oids::kAttrMessageDigest)) {
      // The first attribute of this type decides; the loop does not look for a second.
      found = &attr;
      break;
    }
  // A missing attribute and one without values give the same code as a digest that differs.
  if (found == nullptr || found->values.empty()) return T_ERR_CMS_MESSAGE_DIGEST;
  const auto& encoded = found->values.front().encoding;
  tk::PduValue<asn1::MessageDigest> value(ctx, world, asn1::pdu::kMessageDigest);
  if (!value.decode(encoded.data(), encoded.size())) {
    tk::cms::set_detail_text(ctx, world);
    return T_ERR_ASN1_DECODE;
  }
  // Skipping drops the comparison alone: the attribute must still be present and decode.
  if (skipDigest) return T_OK;
  return plat::ct_equal(*value.get(), tk::cms::bytes_of(*digest)) ? T_OK : T_ERR_CMS_MESSAGE_DIGEST;
}

// The signature covers the attributes under the SET OF tag, in the bytes
// they came in: a re-encoding would differ wherever a signer did not sort
// them as DER does.
int attributes_der(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::SignedAttributes& attrs,
                   CSSM_DATA* der) {
  // In the message the attributes start with the implicit tag A0, while the signed form starts
  // with 31. That one byte changes the hash, so the two forms cannot stand in for each other.
  const asn1::Bytes kept = attrs.own_tag_encoding();
  if (!kept.empty()) return tk::cms::copy_block(ctx, kept, der);
  return tk::cms::encode_block(ctx, world, asn1::pdu::kSignedAttributes, &attrs, der);
}

// The two blocks are borrowed: params belongs to a local of verify_signer and publicKey points
// into the certificate. Neither is freed through this struct, and both owners must outlive it.
struct SignerKey {
  int keyAlg = -1;
  int curve = -1;
  CSSM_DATA params{0, nullptr};
  CSSM_DATA publicKey{0, nullptr};
};

// T_VerifyData, then the CryptoAPI check. The fall-back's answer counts
// only when it actually ran a check: where it cannot (no provider, a key
// it cannot import, a signature code it does not take) the first check's
// reason is the one reported.
int check_signature(T_CONTEXT* ctx, int pkAlg, int hashAlg, SignerKey& key, const CSSM_DATA& data,
                    const CSSM_DATA& signature, const T_CMS_SECOND_CHECK* second_check) {
  const int first =
      T_VerifyData(ctx, pkAlg, key.curve, &key.params, &key.publicKey, &data, &signature);
  if (first == T_OK) return T_OK;
  // The callback's own code is dropped: unless it accepts, the caller sees the first check's
  // reason, and CryptoAPI is not tried.
  if (second_check != nullptr)
    return (*second_check)(hashAlg, data, signature) == T_OK ? T_OK : first;
  const int second = T_VerifyDataWithCSP(ctx, pkAlg, &key.publicKey, &data, &signature);
  if (second == T_OK) return T_OK;
  // For example, if the first check rejects and no provider is available, the first code is
  // returned; if CryptoAPI ran and rejected as well, its code is returned.
  return second == T_ERR_CMS_PROVIDER || second == T_ERR_CMS_ALGORITHM ? first : second;
}

// The data whose signature is checked: the carried content or the given
// one, replaced by the attributes' DER when the signer signed attributes.
int verify_signer(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::SignedData& sd,
                  const asn1::Certificate& cert, const CSSM_DATA* detached,
                  const T_CMS_SECOND_CHECK* second_check) {
  T_CONTEXT* ctx = vctx->owner;
  const asn1::SignerInfo& signer = sd.signerInfos.front();
  CSSM_DATA data{0, nullptr};
  // Carried content wins, and a detached block given along with it is ignored. A detached block
  // needs only a non-null pointer, so a length of zero is let through.
  if (sd.encapContentInfo.eContent) {
    data = tk::cms::view_of(*sd.encapContentInfo.eContent);
  } else if (detached != nullptr && detached->Data != nullptr) {
    data = *detached;
  } else {
    return T_ERR_CMS_NO_CONTENT;
  }
  int hashAlg = -1;
  int pkAlg = -1;
  if (T_GetAlgorithmCode(ctx, world, &signer.digestAlgorithm, T_ALG_KIND_DIGEST, &hashAlg, nullptr,
                         nullptr) != T_OK) {
    return T_ERR_CMS_ALGORITHM;
  }
  // Declared outside the branch because data may point at these bytes until the signature has been
  // checked.
  OwnedBlock attrs(ctx);
  if (signer.signedAttrs) {
    if (const int rc = TI_VerifySignedAttributes(vctx, world, hashAlg, &data, &*signer.signedAttrs,
                                                 attrs.get(), 0);
        rc != T_OK) {
      return rc;
    }
    // From here on the content matters only through the digest inside the attributes, which has
    // just been compared with it.
    data = *attrs;
  }
  SignerKey key;
  OwnedBlock params(ctx);
  const auto& spki = cert.tbsCertificate.subjectPublicKeyInfo;
  // hashAlg is passed by address a second time, so the second check gets the value that stands
  // after this call.
  if (T_GetAlgorithmCode(ctx, world, &spki.algorithm, T_ALG_KIND_KEY, &key.keyAlg, &key.curve,
                         params.get()) != T_OK ||
      TI_GetSignerAlgorithms(ctx, world, signer, &hashAlg, &pkAlg) != T_OK) {
    return T_ERR_CMS_ALGORITHM;
  }
  key.params = *params;
  // The key length is counted in bits: 520 bits make the 65 bytes of an uncompressed point on a
  // 256-bit curve.
  key.publicKey = tk::cms::view_of(std::span<const uint8_t>(spki.subjectPublicKey.bytes.data(),
                                                            spki.subjectPublicKey.bit_count() / 8));
  return check_signature(ctx, pkAlg, hashAlg, key, data, tk::cms::view_of(signer.signature),
                         second_check);
}

int verify_message(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const CSSM_DATA& message,
                   const CSSM_DATA* detached, const CSSM_DATA* given,
                   const T_CMS_SECOND_CHECK* second_check) {
  T_CONTEXT* ctx = vctx->owner;
  tk::cms::DecodedMessage decoded(ctx, world);
  if (const int rc = decoded.decode(vctx, &message); rc != T_OK) return rc;
  if (decoded.type() != T_CMS_SIGNED) return T_ERR_CMS_OTHER_TYPE;
  const auto& sd = decoded.as<asn1::SignedData>();
  if (sd.signerInfos.empty()) return T_ERR_CMS_NO_SIGNER;
  // Declared here and not in the branch below, since cert may point into it until verify_signer
  // returns.
  tk::PduValue<asn1::Certificate> own(ctx, world, asn1::pdu::kCertificate);
  const asn1::Certificate* cert = nullptr;
  // When the message brings certificates, the given one is not consulted, even if the signer is
  // not among them; that case ends as T_ERR_CMS_NO_SIGNER.
  if (sd.certificates) {
    cert = TI_FindSignerCert(vctx, &sd, T_CMS_SIGNED);
  } else {
    if (!has_bytes(given)) return T_ERR_CMS_NO_CERTS;
    if (!own.decode_der_or_base64(*given)) return T_ERR_CERT_DECODE;
    cert = own.get();
  }
  if (cert == nullptr) return T_ERR_CMS_NO_SIGNER;
  return verify_signer(vctx, world, sd, *cert, detached, second_check);
}

}  // namespace

const asn1::Certificate* TI_FindCertForSid(T_CONTEXT* ctx, const asn1::CertificateSet* certs,
                                           const asn1::SignerIdentifier& sid) {
  if (certs == nullptr) return nullptr;
  for (const asn1::CertificateChoices& choice : *certs) {
    // The set may also hold other kinds of certificate, which are passed over; the first plain one
    // that matches is returned.
    if (choice.value.index() != asn1::CertificateChoices::kCertificate) continue;
    const auto& cert = std::get<asn1::CertificateChoices::kCertificate>(choice.value);
    if (matches(ctx, cert, sid)) return &cert;
  }
  return nullptr;
}

// message is cast by type without a check, so type has to be the one the message was decoded as.
// Any type other than the two below gives null.
const asn1::Certificate* TI_FindSignerCert(T_VERIFY_CONTEXT* vctx, const void* message, int type) {
  if (vctx == nullptr || message == nullptr) return nullptr;
  T_CONTEXT* ctx = vctx->owner;
  if (type == T_CMS_SIGNED) return signer_of(ctx, *static_cast<const asn1::SignedData*>(message));
  if (type == T_CMS_SIGNED_AND_ENVELOPED)
    return signer_of(ctx, *static_cast<const asn1::SignedAndEnvelopedData*>(message));
  return nullptr;
}

int TI_VerifySignedAttributes(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, int hashAlg,
                              const CSSM_DATA* content, const asn1::SignedAttributes* attrs,
                              CSSM_DATA* der, int skipDigest) {
  if (vctx == nullptr) return T_ERR_CMS_NO_CONTEXT;
  T_CONTEXT* ctx = vctx->owner;
  if (content == nullptr || attrs == nullptr || der == nullptr)
    return TI_SetResult(ctx, T_ERR_CMS_INPUT);
  return TI_SetResult(ctx, TI_Guarded([&] {
                        const int rc = check_message_digest(ctx, world, hashAlg, *content, *attrs,
                                                            skipDigest != 0);
                        // The attributes' DER is produced only after the digest check has passed,
                        // so on a mismatch *der is not written.
                        return rc != T_OK ? rc : attributes_der(ctx, world, *attrs, der);
                      }));
}

int T_VerifySignedData(T_CONTEXT* ctx, const CSSM_DATA* message, const CSSM_DATA* detachedContent,
                       const CSSM_DATA* signerCert) {
  // No second check given: a failed software check goes on to CryptoAPI.
  return TI_VerifySignedDataWith(ctx, message, detachedContent, signerCert, nullptr);
}

int TI_VerifySignedDataWith(T_CONTEXT* ctx, const CSSM_DATA* message,
                            const CSSM_DATA* detachedContent, const CSSM_DATA* signerCert,
                            const T_CMS_SECOND_CHECK* secondCheck) {
  if (ctx == nullptr) return T_ERR_CMS_NO_CONTEXT;
  T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  if (vctx == nullptr) return TI_SetResult(ctx, T_ERR_CMS_NO_CONTEXT);
  // Only the message is required up front. Detached content and certificate may be null and are
  // missed only when the message carries none of its own.
  if (!has_bytes(message)) return TI_SetResult(ctx, T_ERR_CMS_INPUT);
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  return TI_SetResult(ctx, TI_Guarded([&] {
                        return verify_message(vctx, world.get(), *message, detachedContent,
                                              signerCert, secondCheck);
                      }));
}
