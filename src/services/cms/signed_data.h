// Signed messages (CMS SignedData): signing with a certificate set on
// every road, verifying, and taking the content and the signer's
// certificate out of a message.
//
// The builder writes version 1, one digest algorithm, the data content
// (carried or detached by the content option), the certificates by the
// inclusion option (1 the signer's then the CA certificates, 2 the
// signer's, else none), no CRLs and one SignerInfo without attributes
// (issuer and serial number of the signer, the signature over the content
// itself), wrapped in a ContentInfo when the wrapping option is on.
#pragma once

#include "env/asn1_world.h"
#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/cms_signed.h"
#include "foundation/facade/signed_data_services.h"

struct T_VERIFY_CONTEXT;

// ---- Signing

// Medium kinds (T_MEDIA_KIND) that choose a signing road.
inline constexpr int T_CMS_MEDIA_CSP = 5;    // the key stays in a CryptoAPI provider
inline constexpr int T_CMS_MEDIA_TOKEN = 6;  // the key stays on a PKCS#11 token

// Signs content with the signer's certificate set and writes the DER
// message into *out (a new block). The password opens the encrypted key
// (T_PBE_DecryptPrivateKey) for kinds 1 to 4; kind 5 signs in the
// provider (the key may be empty), kind 6 on a token (the PIN in the
// password, the DN required, the key a non-empty object reference). A
// signer DN that is given and names no government organisation signs with
// the certificate's own signature algorithm; otherwise the algorithm
// follows from the key. 0; 60000; 60001 missing or empty arguments; 10000;
// the key opener's codes (60008 a wrong password); 50002 the certificate
// does not decode; 60004; 60014 the CA certificates are to be included but
// none are given; 60002; the builders' codes. Stored.
int T_GenSignedData(T_CONTEXT* ctx, const char* signerDn, const char* password, int mediaKind,
                    const CSSM_DATA* encryptedKey, const CSSM_DATA* signerCert,
                    const CSSM_DATA* caCerts, const CSSM_DATA* content, CSSM_DATA* out);

// Allocates *set when it holds null, decodes the CA list (a DER SEQUENCE OF
// Certificate, may be null or empty) into it and copies the signer's
// certificate. 0; 60000; 60001 no signer or set pointer; 60002 (the set
// freed and *set null). Stored.
int T_MakeSignedDataCertSet(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const CSSM_DATA* caList,
                            const asn1::Certificate* signer, T_CMS_CERT_SET** set);
// Frees what the set holds and the set (null does nothing).
void TI_FreeCmsCertSet(T_CONTEXT* ctx, T_ASN1_WORLD* world, T_CMS_CERT_SET* set);

// The software road: signs the content with the private key through
// T_SignData (extra: the signer's public key for EC-KCDSA; params: KCDSA
// domain parameters) and builds the message. 0; 60000; 60001 no key, set,
// signer or content; 10000; T_SignData's codes; 60004; 10006 the signer's
// issuer does not format; 10001 (diagnostic in the detail text); 20006.
// Stored.
int T_EncodeSignedData(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* privateKey, T_CMS_CERT_SET* set,
                       const CSSM_DATA* extra, int pkAlg, int hashAlg, int curve,
                       const CSSM_DATA* params, const CSSM_DATA* content, CSSM_DATA* out);

// The CryptoAPI road: the signature by T_SignDataWithCSP; only digest
// codes 1, 2 and 5 (else 60004); no issuer-name check. Codes as
// T_EncodeSignedData, and T_SignDataWithCSP's (40020 where there is no
// provider). Stored.
int TI_EncodeSignedDataWithCSP(T_VERIFY_CONTEXT* vctx, T_CMS_CERT_SET* set, int pkAlg, int hashAlg,
                               int curve, const CSSM_DATA* content, CSSM_DATA* out);

// The builder under both roads, for a signature made elsewhere (a token):
// the message around `signature`, by the options of the verification
// context. checkIssuer: the signer's issuer must format as DN text (10006).
// 0; 60001; 60004; 10006; 10001; 20006. Not stored.
int TI_BuildSignedData(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const T_CMS_CERT_SET* set,
                       int pkAlg, int hashAlg, int curve, const CSSM_DATA* content,
                       const CSSM_DATA* signature, bool checkIssuer, CSSM_DATA* out);

// The SignerInfo of a signer (version 1, issuer and serial number, no
// attributes) and the certificates field by an inclusion option; the
// pieces the signed-and-enveloped builder shares. 0; 60004; 10001.
int TI_MakeSignerInfo(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Certificate& signer,
                      int pkAlg, int hashAlg, int curve, const CSSM_DATA* signature,
                      asn1::SignerInfo* out);
std::optional<asn1::CertificateSet> TI_MakeCmsCertificates(const T_CMS_CERT_SET& set,
                                                           int certInclusion);

// Hands the builder and the set maker to the signature facade
// (T_SetSignedDataServices) for T_MakeSignatureForCert; the toolkit start
// calls it.
void TI_InstallSignedDataServices();

// ---- Verifying and reading

// 0 when the first signer's signature over the content (carried, else the
// detached content) is valid. The signer's certificate is found among the
// message's certificates, or is the one given when the message carries
// none. 0; 60000; 60001; 10000; 10002; 60012 not signed data; 60013; 60015
// signer not found; 60016 no certificates and none given; 50002 the given
// certificate does not decode; 60017 detached and no content given; 60004;
// 60006; 50024 the messageDigest attribute missing or different; the
// signature check's codes. Stored.
int T_VerifySignedData(T_CONTEXT* ctx, const CSSM_DATA* message, const CSSM_DATA* detachedContent,
                       const CSSM_DATA* signerCert);

// The carried content in a new block (empty for an empty eContent). 0;
// 60000; 60001; 10000; 10002; 60012; 60013; 60026 detached. Stored.
int T_GetSignedDataContent(T_CONTEXT* ctx, const CSSM_DATA* message, CSSM_DATA* out);

// The first signer's certificate (DER, a new block) of signed or
// signed-and-enveloped data. 0; 60000; 60001; 10000; 10002; 60012; 60013;
// 60027 no certificates or the signer is not among them; 10001. Stored.
int T_GetSignerCert(T_CONTEXT* ctx, const CSSM_DATA* message, CSSM_DATA* out);

// The certificate a signer identifier names among a certificate set:
// issuer (T_CompareNames) and serial number, or the subjectKeyIdentifier
// extension; entries that are not plain certificates are skipped. The
// first match (owned by the set), or null.
const asn1::Certificate* TI_FindCertForSid(T_CONTEXT* ctx, const asn1::CertificateSet* certs,
                                           const asn1::SignerIdentifier& sid);
// The same for the first SignerInfo of a decoded message of type 1
// (SignedData) or 3 (SignedAndEnvelopedData); null for other types, no
// certificates or no SignerInfo.
const asn1::Certificate* TI_FindSignerCert(T_VERIFY_CONTEXT* vctx, const void* message, int type);

// Checks the messageDigest attribute against the digest of the content and
// writes the attributes' DER (a SET OF, as the signature covers them: the
// bytes as they came when the attributes were decoded) into *der, a new
// block. skipDigest: the value is decoded but not compared. 0; 60000;
// 60001; 60006 the digest fails; 50024 the attribute missing or
// different; 10002 its value does not decode; 10001; 20006. Stored.
int TI_VerifySignedAttributes(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, int hashAlg,
                              const CSSM_DATA* content, const asn1::SignedAttributes* attrs,
                              CSSM_DATA* der, int skipDigest);
