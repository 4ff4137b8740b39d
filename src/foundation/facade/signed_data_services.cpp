/*
 * Turns content, a private key and an optional certificate into a signed message, by working out
 * the algorithm codes and handing them to an encoder installed from outside.
 * T_SetSignedDataServices must have stored the function table first; without it
 * T_MakeSignatureForCert stops before any work. With a certificate, make_signature decodes it,
 * certificate_codes fills a Codes record from it and the table's set maker copies the signer;
 * without one the codes stay at -1. A Holdings object frees what was allocated on the way once the
 * encoder has returned or a step has failed.
 */
#include "foundation/facade/signed_data_services.h"

#include <optional>
#include <span>

#include "env/alloc.h"
#include "env/env.h"
#include "foundation/asn1/glue.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/facade/asn1_work_internal.h"
#include "foundation/facade/crypto_codes_internal.h"
#include "foundation/facade/pk_algorithm.h"
#include "foundation/facade/pk_keys_internal.h"
#include "foundation/facade/result_block_internal.h"
#include "foundation/x509/algorithm.h"

namespace {

// Empty until installed, and read without a lock, so it has to be set before calls that use it
// run. The helpers below dereference it untested and rely on the check in T_MakeSignatureForCert.
std::optional<T_SIGNED_DATA_SERVICES> g_services;

// The codes a certificate gives; all -1 without one.
struct Codes {
  int pkAlg = -1;
  int hashAlg = -1;
  int curve = -1;
  int keyAlg = -1;
};

// An EC key certified by an RSA issuer shows the case: the certificate's signature code is an RSA
// one, TI_IsEcCode is false and the code is turned down. A key algorithm outside the three
// families accepts any code.
bool suits_key(int keyAlg, int pkAlg) {
  if (keyAlg == T_KEY_ALG_KCDSA) return TI_IsKcdsaCode(pkAlg);
  if (keyAlg == T_KEY_ALG_EC) return TI_IsEcCode(pkAlg);
  if (keyAlg == T_KEY_ALG_RSA) return !TI_IsKcdsaCode(pkAlg) && !TI_IsEcCode(pkAlg);
  return true;
}

// Needs keyAlg and curve already filled in. It hands over both pkAlg and hashAlg to be written, so
// an issuer's code that derive_from_signature turned down is replaced on success.
int derive_from_key(T_CONTEXT* ctx, Codes& codes) {
  int digest = -1;
  if (g_services->getCmsOptions(ctx, &digest, nullptr, nullptr, nullptr, nullptr) != T_OK ||
      T_GetSigAlgForKey(ctx, codes.keyAlg, codes.curve, digest, &codes.pkAlg, &codes.hashAlg) !=
          T_OK) {
    return T_ERR_UNDEFINED_ALGORITHM;
  }
  return T_OK;
}

// A certificate's own signature algorithm names the issuer's key: it is
// taken only when it is of the signer's key family.
int derive_from_signature(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::Certificate& cert,
                          Codes& codes) {
  if (T_GetAlgorithmCode(ctx, world, &cert.signatureAlgorithm, T_ALG_KIND_SIGNATURE, &codes.pkAlg,
                         nullptr, nullptr) != T_OK) {
    return T_ERR_UNDEFINED_ALGORITHM;
  }
  if (!suits_key(codes.keyAlg, codes.pkAlg)) return derive_from_key(ctx, codes);
  // The lookup's return value is not used; the outcome is judged by hashAlg alone. Starting from
  // -1 makes a lookup that writes nothing count as an unknown algorithm.
  codes.hashAlg = -1;
  T_GetHashAlgForSig(ctx, codes.keyAlg, codes.curve, codes.pkAlg, &codes.hashAlg);
  return codes.hashAlg < 0 ? T_ERR_UNDEFINED_ALGORITHM : T_OK;
}

int certificate_codes(T_CONTEXT* ctx, T_ASN1_WORLD* world, int deriveFromKey,
                      const asn1::Certificate& cert, Codes& codes, CSSM_DATA* params) {
  // The key's algorithm is read first on either path, because keyAlg and curve are inputs to both
  // derivations.
  if (T_GetAlgorithmCode(ctx, world, &cert.tbsCertificate.subjectPublicKeyInfo.algorithm,
                         T_ALG_KIND_KEY, &codes.keyAlg, &codes.curve, params) != T_OK) {
    return T_ERR_UNDEFINED_ALGORITHM;
  }
  return deriveFromKey != 0 ? derive_from_key(ctx, codes)
                            : derive_from_signature(ctx, world, cert, codes);
}

// What one call holds, freed on every path.
struct Holdings {
  T_CONTEXT* ctx;
  T_ASN1_WORLD* world;
  void* cert = nullptr;
  T_CMS_CERT_SET* set = nullptr;
  CSSM_DATA params{0, nullptr};

  // Runs while the world still exists, since that belongs to the caller of make_signature. The
  // set's two members go before the record that points to them.
  ~Holdings() {
    T_FreeAsn1Value(ctx, world, asn1::pdu::kCertificate, cert);
    if (set != nullptr) {
      T_FreeAsn1Value(ctx, world, asn1::pdu::kCertificate, set->signer);
      T_FreeAsn1Value(ctx, world, asn1::pdu::kPCaPubs, set->caCerts);
      T_Free(ctx, set);
    }
    T_Free(ctx, params.Data);
    T_FreeTempAllocs(ctx);
  }
};

int make_signature(T_CONTEXT* ctx, T_ASN1_WORLD* world, int deriveFromKey,
                   const CSSM_DATA* privateKey, const CSSM_DATA* certificate,
                   const CSSM_DATA& content, CSSM_DATA* out) {
  // Declared before the first allocation, so each early return below frees what exists by then,
  // including a set left behind by a set maker that failed.
  Holdings held{ctx, world};
  Codes codes;
  CSSM_DATA extra{0, nullptr};
  if (facade::has_bytes(certificate)) {
    const int pdu = asn1::pdu::kCertificate;
    const T_ASN1_BUFFER in{certificate->Length, certificate->Data};
    if (T_DecodeDerOrBase64(ctx, world, &pdu, &in, &held.cert) != 0) return T_ERR_CERT_DECODE;
    const auto& cert = *static_cast<const asn1::Certificate*>(held.cert);
    if (const int rc = certificate_codes(ctx, world, deriveFromKey, cert, codes, &held.params);
        rc != T_OK) {
      return rc;
    }
    const auto& key = cert.tbsCertificate.subjectPublicKeyInfo.subjectPublicKey;
    // The bit count as whole octets: 520 bits give 65 bytes. The buffer borrows the decoded
    // certificate's memory, so it must not be freed on its own and is good only while held keeps
    // the certificate.
    extra = CSSM_DATA{static_cast<uint32_t>(key.bit_count() / 8),
                      const_cast<uint8_t*>(key.bytes.data())};
    if (const int rc =
            g_services->makeSignedDataCertSet(ctx->verifyCtx, world, nullptr, &cert, &held.set);
        rc != T_OK) {
      return rc;
    }
  }
  // Without a certificate the set is null, extra and params are empty and the three codes are -1.
  return g_services->encodeSignedData(ctx->verifyCtx, privateKey, held.set, &extra, codes.pkAlg,
                                      codes.hashAlg, codes.curve, &held.params, &content, out);
}

}  // namespace

void T_SetSignedDataServices(const T_SIGNED_DATA_SERVICES* services) {
  if (services == nullptr) {
    g_services.reset();
  } else {
    g_services = *services;
  }
}

int T_MakeSignatureForCert(T_CONTEXT* ctx, int deriveFromKey, const char*, int,
                           const CSSM_DATA* privateKey, const CSSM_DATA* certificate,
                           const CSSM_DATA* content, CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_SIGN_NO_CONTEXT;
  facade::clear(out);
  // Here a context exists, so the code is stored as well as returned, unlike for a null ctx above.
  if (ctx->verifyCtx == nullptr || !g_services) return TI_SetResult(ctx, T_ERR_SIGN_NO_CONTEXT);
  // privateKey is not tested here; it reaches the encoder as the caller gave it.
  if (!facade::has_bytes(content) || out == nullptr) return TI_SetResult(ctx, T_ERR_SIGN_INPUT);
  facade::WorkWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  return TI_SetResult(ctx, facade::guarded([&] {
                        return make_signature(ctx, world.get(), deriveFromKey, privateKey,
                                              certificate, *content, out);
                      }));
}
