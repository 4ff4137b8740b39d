// The SignedData builder of every signing road, and the signer's
// certificate set it takes.
#include <cstring>

#include "env/env.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/facade/digest.h"
#include "foundation/facade/signature.h"
#include "foundation/x509/dn_text.h"
#include "services/cms/cms_algorithms.h"
#include "services/cms/cms_internal.h"
#include "services/cms/cms_output_internal.h"
#include "services/cms/cms_options.h"
#include "services/cms/signed_data.h"
#include "storage/config/verify_context.h"

namespace {

using tk::cms::has_bytes;

// Used for both the SignedData and its SignerInfo. In CMS, SignerInfo version 1 goes with a signer
// named by issuer and serial number, which is the form TI_MakeSignerInfo writes.
constexpr int kCmsVersion = 1;

// Assembles the message around a signature that already exists; it does not check that signature
// against the content. The set must have a signer and the world must not be null, since both are
// dereferenced without a test.
int build(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const T_CMS_CERT_SET& set, int pkAlg,
          int hashAlg, int curve, const CSSM_DATA& content, const CSSM_DATA& signature,
          bool checkIssuer, CSSM_DATA* out) {
  T_CONTEXT* ctx = vctx->owner;
  const asn1::Certificate& signer = *set.signer;
  if (checkIssuer) {
    // Only whether the issuer formats matters: a name that cannot be
    // shown is refused before it is written into a message.
    char* text = nullptr;
    const int rc = T_NameToDNText(ctx, &signer.tbsCertificate.issuer, &text);
    // The text is freed before the result is looked at, so both outcomes release it.
    T_Free(ctx, text);
    if (rc != T_OK) return T_ERR_NAME_FORMAT;
  }
  asn1::SignedData sd;
  sd.version = asn1::Integer::from_int64(kCmsVersion);
  asn1::SignerInfo info;
  // The SignerInfo is made before the digest list because the list takes its one entry from it, so
  // the two cannot name different digests.
  if (const int rc =
          TI_MakeSignerInfo(vctx, world, signer, pkAlg, hashAlg, curve, &signature, &info);
      rc != T_OK) {
    return rc;
  }
  sd.digestAlgorithms.push_back(info.digestAlgorithm);
  sd.encapContentInfo.eContentType = asn1::oids::kData;
  // When content is not included, eContent stays absent, which marks the message as detached.
  // Included content of length zero gives a present but empty eContent, which is a different thing
  // to a reader.
  if (vctx->contentInclusion != 0)
    sd.encapContentInfo.eContent.emplace(content.Data, content.Data + content.Length);
  sd.certificates = TI_MakeCmsCertificates(set, vctx->certInclusion);
  // The move comes after digestAlgorithm was copied out of info above; reversing them would read a
  // moved-from value.
  sd.signerInfos.push_back(std::move(info));
  return tk::cms::encode_message(ctx, asn1::oids::kSignedData, std::move(sd),
                                 vctx->contentInfoWrap != 0, world->rules == T_ASN1_RULES_DER,
                                 content.Length, out);
}

// The encoders and TI_BuildSignedData test this before build dereferences the signer. The CA
// certificates are not tested, as they are optional.
bool usable_set(const T_CMS_CERT_SET* set) { return set != nullptr && set->signer != nullptr; }

// The owning context of a verification context, or null.
T_CONTEXT* owner_of(T_VERIFY_CONTEXT* vctx) { return vctx != nullptr ? vctx->owner : nullptr; }

// The road shared by the software and the CryptoAPI builders once the
// signature is made.
int finish(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const T_CMS_CERT_SET& set, int pkAlg,
           int hashAlg, int curve, const CSSM_DATA& content, const CSSM_DATA& signature,
           bool checkIssuer, CSSM_DATA* out) {
  // Building the message allocates through standard containers, which can throw, so the whole
  // build runs inside the guard and its outcome is returned as a code.
  return TI_Guarded([&] {
    return build(vctx, world, set, pkAlg, hashAlg, curve, content, signature, checkIssuer, out);
  });
}

}  // namespace

// Fills every field of *out and takes its pointers as valid. On failure *out may be partly filled,
// so the caller must discard it.
int TI_MakeSignerInfo(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Certificate& signer,
                      int pkAlg, int hashAlg, int curve, const CSSM_DATA* signature,
                      asn1::SignerInfo* out) {
  out->version = asn1::Integer::from_int64(kCmsVersion);
  out->sid.value =
      asn1::IssuerAndSerialNumber{signer.tbsCertificate.issuer, signer.tbsCertificate.serialNumber};
  // Any failure here becomes the one algorithm code, while the signature identifier below passes
  // its own code on.
  if (TI_MakeCmsDigestAlgId(hashAlg, &out->digestAlgorithm) != T_OK) return T_ERR_CMS_ALGORITHM;
  if (const int rc = TI_MakeCmsSigAlgId(vctx, world, pkAlg, curve, &out->signatureAlgorithm);
      rc != T_OK) {
    return rc;
  }
  // Absent parameters are written as an explicit NULL; parameters that TI_MakeCmsSigAlgId did set
  // are kept.
  if (!out->signatureAlgorithm.parameters)
    out->signatureAlgorithm.parameters = asn1::Any::of_null();
  const auto bytes = tk::cms::bytes_of(*signature);
  out->signature.assign(bytes.begin(), bytes.end());
  // Without signed attributes, a CMS signature covers the content itself, and that is what both
  // encoders sign. Attributes left in a reused *out would change what a verifier checks.
  out->signedAttrs.reset();
  out->unsignedAttrs.reset();
  return T_OK;
}

// Copies the certificates, so the set keeps its own. For a set with two CA certificates, option 1
// gives three entries with the signer first, option 2 gives one, and option 0 gives no value, so
// the field is left out of the message.
std::optional<asn1::CertificateSet> TI_MakeCmsCertificates(const T_CMS_CERT_SET& set,
                                                           int certInclusion) {
  if (certInclusion != 1 && certInclusion != 2) return std::nullopt;
  asn1::CertificateSet certs;
  certs.push_back(asn1::CertificateChoices{*set.signer});
  if (certInclusion == 1 && set.caCerts != nullptr)
    for (const asn1::Certificate& ca : *set.caCerts) certs.push_back(asn1::CertificateChoices{ca});
  return certs;
}

// Accepts content of length zero, unlike the two encoders, which demand bytes. It only returns its
// code, so a caller that wants it kept must store it.
int TI_BuildSignedData(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const T_CMS_CERT_SET* set,
                       int pkAlg, int hashAlg, int curve, const CSSM_DATA* content,
                       const CSSM_DATA* signature, bool checkIssuer, CSSM_DATA* out) {
  if (vctx == nullptr) return T_ERR_CMS_NO_CONTEXT;
  if (!usable_set(set) || content == nullptr || signature == nullptr || out == nullptr)
    return T_ERR_CMS_INPUT;
  return finish(vctx, world, *set, pkAlg, hashAlg, curve, *content, *signature, checkIssuer, out);
}

int T_MakeSignedDataCertSet(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const CSSM_DATA* caList,
                            const asn1::Certificate* signer, T_CMS_CERT_SET** set) {
  T_CONTEXT* ctx = owner_of(vctx);
  if (ctx == nullptr) return T_ERR_CMS_NO_CONTEXT;
  if (signer == nullptr || set == nullptr) return TI_SetResult(ctx, T_ERR_CMS_INPUT);
  if (*set == nullptr) {
    *set = static_cast<T_CMS_CERT_SET*>(T_Alloc(ctx, 1, sizeof(T_CMS_CERT_SET)));
    if (*set == nullptr) return TI_SetResult(ctx, T_ERR_CMS_CERT_SET);
  }
  T_CMS_CERT_SET* held = *set;
  // From here a failure is only noted, so that one cleanup at the end covers both the decoding and
  // the copying.
  bool ok = true;
  if (has_bytes(caList)) {
    void* list = nullptr;
    const int pdu = asn1::pdu::kPCaPubs;
    const T_ASN1_BUFFER in{caList->Length, caList->Data};
    ok = T_DecodeAsn1(ctx, world, &pdu, &in, &list) == 0;
    held->caCerts = static_cast<asn1::PCaPubs*>(list);
  }
  void* copy = nullptr;
  // After a failed decode the copy is skipped and stays null. The set receives both pointers
  // before ok is tested, so the cleanup finds whatever was made.
  ok = ok && T_CopyAsn1Value(ctx, world, asn1::pdu::kCertificate, signer, &copy) == 0;
  held->signer = static_cast<asn1::Certificate*>(copy);
  if (!ok) {
    // This frees the set even when the caller supplied it, so a caller must not keep another
    // pointer to it.
    TI_FreeCmsCertSet(ctx, world, held);
    *set = nullptr;
    return TI_SetResult(ctx, T_ERR_CMS_CERT_SET);
  }
  return TI_SetResult(ctx, T_OK);
}

// The values go before the struct that points to them, each with the PDU number it was made under,
// since that number tells the ASN.1 layer what type it is freeing.
void TI_FreeCmsCertSet(T_CONTEXT* ctx, T_ASN1_WORLD* world, T_CMS_CERT_SET* set) {
  if (set == nullptr) return;
  T_FreeAsn1Value(ctx, world, asn1::pdu::kCertificate, set->signer);
  T_FreeAsn1Value(ctx, world, asn1::pdu::kPCaPubs, set->caCerts);
  T_Free(ctx, set);
}

// Signs first and builds the message afterwards. hashAlg is not passed to T_SignData and only goes
// into the message, so the caller must give the digest that pkAlg signs with; otherwise the
// message would name a digest the signature was not made over.
int T_EncodeSignedData(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* privateKey, T_CMS_CERT_SET* set,
                       const CSSM_DATA* extra, int pkAlg, int hashAlg, int curve,
                       const CSSM_DATA* params, const CSSM_DATA* content, CSSM_DATA* out) {
  T_CONTEXT* ctx = owner_of(vctx);
  if (ctx == nullptr) return T_ERR_CMS_NO_CONTEXT;
  if (!has_bytes(privateKey) || !usable_set(set) || !has_bytes(content) || out == nullptr)
    return TI_SetResult(ctx, T_ERR_CMS_INPUT);
  *out = CSSM_DATA{0, nullptr};
  // The world must outlive the finish call, which reads its encoding rules to choose between DER
  // and the other form.
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  tk::cms::OwnedBlock signature(ctx);
  if (const int rc =
          T_SignData(ctx, pkAlg, curve, params, privateKey, extra, content, signature.get());
      rc != T_OK) {
    return TI_SetResult(ctx, rc);
  }
  return TI_SetResult(
      ctx, finish(vctx, world.get(), *set, pkAlg, hashAlg, curve, *content, *signature, true, out));
}

// Takes no private key or domain parameters, because the provider signs with a key it holds. As in
// the software road, hashAlg only labels the message and has to agree with pkAlg.
int TI_EncodeSignedDataWithCSP(T_VERIFY_CONTEXT* vctx, T_CMS_CERT_SET* set, int pkAlg, int hashAlg,
                               int curve, const CSSM_DATA* content, CSSM_DATA* out) {
  T_CONTEXT* ctx = owner_of(vctx);
  if (ctx == nullptr) return T_ERR_CMS_NO_CONTEXT;
  if (!usable_set(set) || !has_bytes(content) || out == nullptr)
    return TI_SetResult(ctx, T_ERR_CMS_INPUT);
  *out = CSSM_DATA{0, nullptr};
  // Tested before signing, so an unsupported digest is refused without the provider being called.
  if (hashAlg != T_HASH_MD5 && hashAlg != T_HASH_SHA1 && hashAlg != T_HASH_HAS160)
    return TI_SetResult(ctx, T_ERR_CMS_ALGORITHM);
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  tk::cms::OwnedBlock signature(ctx);
  if (const int rc = T_SignDataWithCSP(ctx, pkAlg, content, signature.get()); rc != T_OK)
    return TI_SetResult(ctx, rc);
  // The false turns off the issuer format check, so here T_ERR_NAME_FORMAT does not come from
  // build.
  return TI_SetResult(ctx, finish(vctx, world.get(), *set, pkAlg, hashAlg, curve, *content,
                                  *signature, false, out));
}

void TI_InstallSignedDataServices() {
  // Static storage keeps the table alive after this function returns, as the facade is handed its
  // address. The initializers go by position, so their order must follow the struct's fields.
  static constexpr T_SIGNED_DATA_SERVICES kServices{&T_MakeSignedDataCertSet, &T_EncodeSignedData,
                                                    &T_GetCMSOptions};
  T_SetSignedDataServices(&kServices);
}
