// Building the request: CertIDs, the nonce and acceptableResponses, and the
// requester's signature when the settings ask for one.
#include <cstring>
#include <memory>

#include "env/alloc.h"
#include "env/asn1_world.h"
#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/facade/digest.h"
#include "foundation/facade/ocsp_cmp_signature.h"
#include "foundation/facade/random.h"
#include "foundation/x509/algorithm.h"
#include "foundation/x509/cert_fields.h"
#include "services/ocsp/ocsp_internal.h"
#include "storage/config/verify_context.h"

namespace tk::ocsp {

namespace {

constexpr int kErrDigest = 60006;
constexpr int kErrRandom = 30002;
constexpr asn1::OidLiteral kSha1 = asn1::oid_literal("1.3.14.3.2.26");

// Reads through d unchecked; decode_cert tests the pointer and its data first.
std::span<const uint8_t> view(const CSSM_DATA* d) { return {d->Data, d->Length}; }

}  // namespace

std::unique_ptr<asn1::Certificate> decode_cert(const CSSM_DATA* der) {
  // Missing input and DER that does not decode both give null, so callers need one test for both.
  if (der == nullptr || der->Data == nullptr) return nullptr;
  return asn1::decode<asn1::Certificate>(view(der), nullptr);
}

namespace {

// SHA-1 with an explicit NULL parameter, used for both modes so that the CertIDs have the same
// form.
asn1::AlgorithmIdentifier sha1_id() { return {asn1::Oid(kSha1), asn1::Any::of_null()}; }

int cert_id(T_CONTEXT* ctx, const asn1::Certificate& cert, const asn1::Certificate& issuer,
            asn1::CertID* id) {
  // The name hash covers the DER of the issuer name as the certificate itself carries it, not the
  // subject re-read from the issuer's certificate. The key hash covers only the bytes inside the
  // issuer's public key bit string, without tag, length or algorithm.
  std::vector<uint8_t> name;
  if (!asn1::encode(cert.tbsCertificate.issuer, name, true)) return T_ERR_ASN1_ENCODE;
  id->hashAlgorithm = sha1_id();
  id->serialNumber = cert.tbsCertificate.serialNumber;
  if (const int rc = sha1(ctx, name, &id->issuerNameHash); rc != T_OK) return rc;
  return sha1(ctx, issuer.tbsCertificate.subjectPublicKeyInfo.subjectPublicKey.bytes,
              &id->issuerKeyHash);
}

// The issuer of the list whose name is the certificate's issuer DN text.
const T_OCSP_CERT_ENTRY* issuer_entry(T_CONTEXT* ctx, const CSSM_DATA* cert,
                                      const T_OCSP_CERT_ENTRY* issuers) {
  // The match is an exact comparison of DN texts, so the names in the issuers list must be written
  // the way T_GetCertIssuerDN writes them. The first match wins, and a null result becomes
  // T_ERR_OCSP_NO_ISSUER in the caller.
  char* dn = nullptr;
  if (T_GetCertIssuerDN(ctx, cert, &dn) != T_OK || dn == nullptr) return nullptr;
  const T_OCSP_CERT_ENTRY* found = nullptr;
  for (const T_OCSP_CERT_ENTRY* e = issuers; e != nullptr && found == nullptr; e = e->next)
    if (e->name != nullptr && std::strcmp(e->name, dn) == 0) found = e;
  T_Free(ctx, dn);
  return found;
}

int ids_from_certs(T_CONTEXT* ctx, const T_OCSP_REQUEST& req, Asked* asked) {
  // The ids keep the order of the certificate list. pair_up later compares the answer with them
  // position by position, so nothing may be skipped or sorted here; a certificate without an
  // issuer ends the run instead.
  for (const T_OCSP_CERT_ENTRY* e = req.certs; e != nullptr; e = e->next) {
    const auto cert = decode_cert(e->cert);
    if (!cert) return T_ERR_CERT_DECODE;
    const T_OCSP_CERT_ENTRY* found = issuer_entry(ctx, e->cert, req.issuers);
    auto issuer = found != nullptr ? decode_cert(found->cert) : nullptr;
    if (!issuer) return T_ERR_OCSP_NO_ISSUER;
    asn1::CertID id;
    if (const int rc = cert_id(ctx, *cert, *issuer, &id); rc != T_OK) return rc;
    asked->ids.push_back(std::move(id));
    // Only the first round stores its issuer. The move comes after cert_id, which still needs the
    // certificate.
    if (!asked->issuer) asked->issuer = std::move(issuer);
  }
  // An empty certificate list ends here, since no request can be made without an id.
  return asked->ids.empty() ? T_ERR_OCSP_NO_ISSUER : T_OK;
}

int ids_from_values(const T_OCSP_REQUEST& req, Asked* asked) {
  // Here the hashes come from the caller and no certificate is at hand, so asked->issuer stays
  // null. The serial number is required; a hash that is missing is sent empty.
  for (const T_OCSP_CERT_ID_SOURCE* s = req.certIds; s != nullptr; s = s->next) {
    if (s->serialNumber.Data == nullptr || s->serialNumber.Length == 0) return T_ERR_OCSP_NO_ISSUER;
    asn1::CertID id{sha1_id(), {}, {}, {}};
    if (s->issuerNameHash.Data != nullptr)
      id.issuerNameHash.assign(s->issuerNameHash.Data,
                               s->issuerNameHash.Data + s->issuerNameHash.Length);
    if (s->issuerKeyHash.Data != nullptr)
      id.issuerKeyHash.assign(s->issuerKeyHash.Data,
                              s->issuerKeyHash.Data + s->issuerKeyHash.Length);
    id.serialNumber.bytes.assign(s->serialNumber.Data,
                                 s->serialNumber.Data + s->serialNumber.Length);
    asked->ids.push_back(std::move(id));
  }
  return asked->ids.empty() ? T_ERR_OCSP_NO_ISSUER : T_OK;
}

asn1::Extension extension(const asn1::OidLiteral& id, std::vector<uint8_t> value) {
  // The middle field, critical, is left absent, which in DER stands for false.
  return {asn1::Oid(id), std::nullopt, std::move(value)};
}

int request_extensions(T_CONTEXT* ctx, Asked* asked, asn1::Extensions* out) {
  CSSM_DATA nonce{};
  if (T_GenerateRandom(ctx, T_RANDOM_MD5, kNonceLength, &nonce) != T_OK) return kErrRandom;
  // The nonce is kept in asked because nonce_matches compares the answer with it. The same raw
  // bytes become the extension's value below, without a further DER wrapping, so a change of form
  // must be made in both places.
  asked->nonce.assign(nonce.Data, nonce.Data + nonce.Length);
  T_Free(ctx, nonce.Data);
  asn1::AcceptableResponses accepted;
  // Basic is the one response type offered, and check_response accepts no other.
  accepted.push_back(asn1::Oid(asn1::oids::kOcspBasic));
  std::vector<uint8_t> accepted_der;
  if (!asn1::encode(accepted, accepted_der, true)) return T_ERR_ASN1_ENCODE;
  out->push_back(extension(asn1::oids::kOcspNonce, asked->nonce));
  out->push_back(extension(asn1::oids::kOcspAcceptableResponses, std::move(accepted_der)));
  return T_OK;
}

}  // namespace

// SHA-1, whatever digest the settings name: the CertID says SHA-1, so its
// hashes must be SHA-1 or no responder can match them.
int sha1(T_CONTEXT* ctx, std::span<const uint8_t> in, asn1::OctetString* out) {
  // CSSM_DATA has no const form, hence the cast.
  CSSM_DATA data{static_cast<uint32_t>(in.size()), const_cast<uint8_t*>(in.data())};
  CSSM_DATA digest{};
  // Whatever the digest call reports, callers see the single code 60006.
  if (T_Digest(ctx, T_HASH_SHA1, &data, &digest) != T_OK) return kErrDigest;
  out->assign(digest.Data, digest.Data + digest.Length);
  T_Free(ctx, digest.Data);
  return T_OK;
}

int build_cert_ids(T_CONTEXT* ctx, const T_OCSP_REQUEST& req, Asked* asked) {
  return TI_Guarded([&] {
    // Any mode other than T_OCSP_MODE_CERTS is read as a list of values.
    return req.mode == T_OCSP_MODE_CERTS ? ids_from_certs(ctx, req, asked)
                                         : ids_from_values(req, asked);
  });
}

int build_request(T_CONTEXT* ctx, Asked* asked, bool sign, const CSSM_DATA* signerCert,
                  const CSSM_DATA* signerKey, std::vector<uint8_t>* der) {
  return TI_Guarded([&] {
    asn1::OCSPRequest request;
    // The ids are copied, not moved, because the checks of the answer need them again.
    for (const asn1::CertID& id : asked->ids) request.tbsRequest.requestList.push_back({id, {}});
    request.tbsRequest.requestExtensions.emplace();
    // The extensions are filled in before tbsRequest is encoded below, so the signature covers the
    // nonce as well.
    if (const int rc = request_extensions(ctx, asked, &*request.tbsRequest.requestExtensions);
        rc != T_OK)
      return rc;
    if (sign) {
      const auto signer = decode_cert(signerCert);
      if (!signer) return T_ERR_CERT_DECODE;
      asn1::GeneralName name;
      // The requester's name is the signer's subject. It has to be set before the encoding, or the
      // signed bytes would differ from the request that is sent.
      name.value.emplace<asn1::GeneralName::kDirectoryName>(signer->tbsCertificate.subject);
      request.tbsRequest.requestorName = std::move(name);
      std::vector<uint8_t> tbs;
      if (!asn1::encode(request.tbsRequest, tbs, true)) return T_ERR_ASN1_ENCODE;
      WorkingWorld world(ctx);
      if (!world.ok()) return T_ERR_ASN1_INIT;
      const CSSM_DATA tbs_der{static_cast<uint32_t>(tbs.size()), tbs.data()};
      CSSM_DATA out{};
      const int rc = TI_GenSignatureReqMsg(ctx->verifyCtx, world.get(), signerCert, signerKey,
                                           &tbs_der, &request, &out);
      if (rc == T_OK) der->assign(out.Data, out.Data + out.Length);
      // Runs on failure too; out starts empty, so Data is null unless the signing call filled it.
      T_Free(ctx, out.Data);
      return rc;
    }
    return asn1::encode(request, *der, true) ? T_OK : T_ERR_ASN1_ENCODE;
  });
}

}  // namespace tk::ocsp

// Signs tbsRequestDer, attaches the signature and the signer's certificate to ocspRequest, and
// returns the DER of the whole. The two inputs must agree: tbsRequestDer has to be the encoding of
// ocspRequest's own tbsRequest, as build_request makes it, because the signature is made over the
// first and sent with the second. On success *der is a T_Alloc block that the caller frees.
int TI_GenSignatureReqMsg(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const CSSM_DATA* signerCert,
                          const CSSM_DATA* signerKey, const CSSM_DATA* tbsRequestDer,
                          asn1::OCSPRequest* ocspRequest, CSSM_DATA* der) {
  // Without an owner there is no context to store a result in, so the code is only returned.
  if (vctx == nullptr || vctx->owner == nullptr) return T_ERR_CERT_NO_CONTEXT;
  T_CONTEXT* ctx = vctx->owner;
  if (tbsRequestDer == nullptr || ocspRequest == nullptr || der == nullptr || signerKey == nullptr)
    return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  return TI_SetResult(
      ctx, TI_Guarded([&] {
        const auto signer = tk::ocsp::decode_cert(signerCert);
        if (!signer) return T_ERR_CERT_DECODE;
        int key_alg = 0, curve = 0, pk_alg = 0;
        CSSM_DATA params{};
        const int rc =
            T_GetCertKeyAlgorithm(ctx, signerCert, T_ALG_KIND_KEY, &key_alg, &curve, &params);
        // Frees the key parameters on every return below. The deleter is a plain function pointer,
        // which a lambda with captures cannot become, so it passes a null context instead of ctx.
        std::unique_ptr<uint8_t, void (*)(uint8_t*)> owned(params.Data,
                                                           [](uint8_t* p) { T_Free(nullptr, p); });
        if (rc != T_OK) return T_ERR_UNKNOWN_ALGORITHM;
        // The key's algorithm and curve, together with the digest from the settings, choose the
        // signature algorithm. The same pk_alg then goes into the identifier and into the signing
        // call, so that what the request names is what was used.
        T_GetSigAlgForKey(ctx, key_alg, curve, vctx->ocsp.digestAlg, &pk_alg, nullptr);
        asn1::OcspSignature sig;
        if (const int r =
                T_OCSP_MakeSigAlgId(vctx, world, pk_alg, curve, &params, &sig.signatureAlgorithm);
            r != T_OK)
          return r;
        CSSM_DATA value{};
        if (const int r = T_OCSP_Sign(vctx, pk_alg, curve, &params, signerKey, nullptr,
                                      tbsRequestDer, &value);
            r != T_OK)
          return r;
        sig.signature.bytes.assign(value.Data, value.Data + value.Length);
        T_Free(ctx, value.Data);
        sig.certs.emplace();
        // The certificate travels with the signature, so the responder has the key to check it
        // with.
        sig.certs->push_back(*signer);
        ocspRequest->optionalSignature = std::move(sig);
        std::vector<uint8_t> encoded;
        if (!asn1::encode(*ocspRequest, encoded, true)) return T_ERR_ASN1_ENCODE;
        // *der is written only after this allocation succeeds, so a failure leaves the caller's
        // value alone.
        auto* p = static_cast<uint8_t*>(T_Alloc(ctx, 1, static_cast<uint32_t>(encoded.size())));
        if (p == nullptr) return T_ERR_MEMORY;
        std::memcpy(p, encoded.data(), encoded.size());
        *der = CSSM_DATA{static_cast<uint32_t>(encoded.size()), p};
        return T_OK;
      }));
}
