// T_GenSignedData: the signing operation of the control, from the medium's
// items to the DER message, on the road the medium kind chooses.
#include <utility>

#include "env/env.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/asn1/pkcs_keys.h"
#include "foundation/text/dn_utils.h"
#include "foundation/x509/algorithm.h"
#include "services/cms/cms_internal.h"
#include "services/cms/signed_data.h"
#include "services/cms/signed_data_token.h"
#include "storage/config/verify_context.h"
#include "storage/keys/pbe_private_key.h"

namespace {

using tk::cms::has_bytes;
using tk::cms::OwnedBlock;

// Turns a signer's key, certificate and content into one DER signed message. The entry point packs
// its arguments into a Request, checks them and runs generate inside a working world and a guard.
// There the key is decrypted where the medium carries one, the certificate is decoded, and the
// algorithm codes and parameters are derived from it. A certificate set is then built and passed
// with the rest to one of three encoders, picked by the medium kind. The order matters: the codes
// decide whether the key must be unwrapped, and the set lives until the encoder has returned.
struct Request {
  const char* signerDn;
  const char* password;
  int kind;
  const CSSM_DATA* key;
  const CSSM_DATA* cert;
  const CSSM_DATA* caCerts;
  const CSSM_DATA* content;
};

// -1 stands for a code not yet determined. keyAlg and curve describe the certificate's key, pkAlg
// and hashAlg the signature to be made; choose_codes derives the second pair with the help of the
// first.
struct Codes {
  int keyAlg = -1;
  int curve = -1;
  int pkAlg = -1;
  int hashAlg = -1;
};

// Null pointers for password, key, certificate or content are refused on every road, even where an
// empty block is accepted. The token road then wants a DN and a non-empty key block; the CSP road
// lets the key block be empty.
bool arguments_ok(const Request& r) {
  if (r.password == nullptr || r.key == nullptr || r.cert == nullptr || r.content == nullptr)
    return false;
  if (r.kind == T_CMS_MEDIA_TOKEN) return r.signerDn != nullptr && has_bytes(r.key);
  return has_bytes(r.cert) && has_bytes(r.content) &&
         (r.kind == T_CMS_MEDIA_CSP || has_bytes(r.key));
}

// A DN that is not given, or that names no organisation, counts as a
// government one: only a named other organisation signs with the
// certificate's own algorithm.
bool signs_with_cert_algorithm(T_CONTEXT* ctx, const char* dn) {
  if (dn == nullptr) return false;
  int government = 1;
  // The return code is not looked at, so the starting value 1 decides whenever the call leaves the
  // flag alone.
  T_IsGPKIDN(ctx, dn, &government);
  return government == 0;
}

int choose_codes(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::Certificate& cert, const char* dn,
                 Codes& codes, CSSM_DATA* params) {
  int certSig = -1;
  int digest = -1;
  // The order of the chain counts: T_GetHashAlgForSig works on the keyAlg, curve and certSig that
  // the two calls before it fill in. params comes from the key's algorithm, not from the
  // certificate's signature.
  if (T_GetAlgorithmCode(ctx, world, &cert.tbsCertificate.subjectPublicKeyInfo.algorithm,
                         T_ALG_KIND_KEY, &codes.keyAlg, &codes.curve, params) != T_OK ||
      T_GetAlgorithmCode(ctx, world, &cert.signatureAlgorithm, T_ALG_KIND_SIGNATURE, &certSig,
                         nullptr, nullptr) != T_OK ||
      T_GetHashAlgForSig(ctx, codes.keyAlg, codes.curve, certSig, &digest) != T_OK || digest < 0) {
    return T_ERR_CMS_ALGORITHM;
  }
  if (signs_with_cert_algorithm(ctx, dn)) {
    codes.pkAlg = certSig;
    codes.hashAlg = digest;
    return T_OK;
  }
  // Here the certificate contributes its key type and digest, and the signature code is looked up
  // anew, so pkAlg need not equal certSig.
  if (T_GetSigAlgForKey(ctx, codes.keyAlg, codes.curve, digest, &codes.pkAlg, &codes.hashAlg) !=
      T_OK) {
    return T_ERR_CMS_ALGORITHM;
  }
  return T_OK;
}

// An EC key comes off the medium as IETFECPrivateKey, while the signature
// takes the key octets it wraps; any other key (or one that does not
// decode as such) is used as it is.
int unwrap_ec_key(T_CONTEXT* ctx, T_ASN1_WORLD* world, int keyAlg, OwnedBlock& key) {
  // On the token road the key block is empty, and so it may be on the CSP road; that is no error
  // here.
  if (keyAlg != T_KEY_ALG_EC || !has_bytes(key.get())) return T_OK;
  tk::PduValue<asn1::IETFECPrivateKey> ec(ctx, world, asn1::pdu::kIETFECPrivateKey);
  if (!ec.decode((*key).Data, (*key).Length)) return T_OK;
  OwnedBlock octets(ctx, true);
  if (const int rc = tk::cms::copy_block(ctx, ec.get()->privateKey, octets.get()); rc != T_OK)
    return rc;
  // After the swap the caller's block holds the bare octets, and the wrapped encoding leaves with
  // the local block.
  std::swap(*key.get(), *octets.get());
  return T_OK;
}

// Signs on the road of the medium kind; on a token the key argument is the
// set's object reference.
int sign_on_road(T_VERIFY_CONTEXT* vctx, const Request& r, const CSSM_DATA& key,
                 T_CMS_CERT_SET* set, const CSSM_DATA& publicKey, const Codes& codes,
                 const CSSM_DATA& params, CSSM_DATA* out) {
  if (r.kind == T_CMS_MEDIA_CSP)
    return TI_EncodeSignedDataWithCSP(vctx, set, codes.pkAlg, codes.hashAlg, codes.curve, r.content,
                                      out);
  if (r.kind == T_CMS_MEDIA_TOKEN)
    return TI_EncodeSignedDataByToken(vctx, r.signerDn, r.password, r.key, set, &publicKey,
                                      codes.pkAlg, codes.hashAlg, codes.curve, &params, r.content,
                                      out);
  return T_EncodeSignedData(vctx, &key, set, &publicKey, codes.pkAlg, codes.hashAlg, codes.curve,
                            &params, r.content, out);
}

int generate(T_CONTEXT* ctx, T_ASN1_WORLD* world, const Request& r, CSSM_DATA* out) {
  T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  OwnedBlock key(ctx, true);
  // On the token road r.key is an object reference, not an encrypted key, so there is nothing to
  // decrypt and key stays empty.
  if (r.kind != T_CMS_MEDIA_TOKEN && has_bytes(r.key)) {
    if (const int rc = T_PBE_DecryptPrivateKey(ctx, r.password, r.key, key.get(), nullptr);
        rc != T_OK) {
      return rc;
    }
  }
  tk::PduValue<asn1::Certificate> cert(ctx, world, asn1::pdu::kCertificate);
  if (!cert.decode_der_or_base64(*r.cert)) return T_ERR_CERT_DECODE;
  Codes codes;
  OwnedBlock params(ctx);
  if (const int rc = choose_codes(ctx, world, *cert.get(), r.signerDn, codes, params.get());
      rc != T_OK) {
    return rc;
  }
  if (const int rc = unwrap_ec_key(ctx, world, codes.keyAlg, key); rc != T_OK) return rc;
  const CSSM_DATA* caList = nullptr;
  // CA certificates become mandatory only when the context asks for inclusion and the road is not
  // CSP; otherwise the set is built with a null list.
  if (vctx->certInclusion == 1 && r.kind != T_CMS_MEDIA_CSP) {
    if (!has_bytes(r.caCerts)) return T_ERR_CMS_NO_CA_CERTS;
    caList = r.caCerts;
  }
  T_CMS_CERT_SET* set = nullptr;
  if (T_MakeSignedDataCertSet(vctx, world, caList, cert.get(), &set) != T_OK)
    return T_ERR_CMS_CERT_SET;
  // A view into the decoded certificate, which therefore has to outlive the signing call. The BIT
  // STRING counts bits: 2160 bits give a 270-byte key.
  const auto& spk = cert.get()->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey;
  const CSSM_DATA publicKey =
      tk::cms::view_of(std::span<const uint8_t>(spk.bytes.data(), spk.bit_count() / 8));
  OwnedBlock message(ctx);
  const int rc = sign_on_road(vctx, r, *key, set, publicKey, codes, *params, message.get());
  // Released before rc is examined, so success and failure both free the set.
  TI_FreeCmsCertSet(ctx, world, set);
  // Past this point the block changes hands: message is emptied after the copy, or its destructor
  // would free what the caller now holds.
  if (rc != T_OK) return rc;
  *out = *message;
  *message.get() = CSSM_DATA{0, nullptr};
  return T_OK;
}

}  // namespace

int T_GenSignedData(T_CONTEXT* ctx, const char* signerDn, const char* password, int mediaKind,
                    const CSSM_DATA* encryptedKey, const CSSM_DATA* signerCert,
                    const CSSM_DATA* caCerts, const CSSM_DATA* content, CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_CMS_NO_CONTEXT;
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_CMS_NO_CONTEXT);
  const Request request{signerDn, password, mediaKind, encryptedKey, signerCert, caCerts, content};
  // A refusal here leaves *out untouched; later failures leave it empty.
  if (!arguments_ok(request) || out == nullptr) return TI_SetResult(ctx, T_ERR_CMS_INPUT);
  *out = CSSM_DATA{0, nullptr};
  int rc = T_ERR_ASN1_INIT;
  {
    // The inner block ends the world before the temporary allocations are freed. If the world
    // cannot be made, rc keeps its preset T_ERR_ASN1_INIT.
    tk::WorkingWorld world(ctx);
    if (world.ok()) rc = TI_Guarded([&] { return generate(ctx, world.get(), request, out); });
  }
  T_FreeTempAllocs(ctx);
  return TI_SetResult(ctx, rc);
}
