// Writing a password-protected private key.
#include "storage/config/ca_list.h"
#include "storage/config/verify_context.h"
#include "storage/keys/gpki_keys.h"
#include "storage/keys/key_oids_internal.h"
#include "storage/keys/p12_keys.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_params_internal.h"
#include "storage/keys/pbe_private_key.h"
#include "storage/keys/private_key_info_internal.h"

namespace tk::keys {

namespace {

// The key length of a code that is written; 0 for one that is not.
int written_key_length(int pbeAlg) {
  // A result of 0 makes encrypt stop with T_ERR_UNKNOWN_ALGORITHM before anything is derived.
  // Codes that are only read, such as T_PBE2_AES_CBC and T_PBE_SHA1_ARIA, end there through the
  // default. A code added here also needs a branch in algorithm_of or an entry in scheme_oid.
  switch (pbeAlg) {
    case T_PBE2_SHA1_DESEDE:
      return 24;
    case T_PBE_SHA1_SEED:
    case T_PBE2_SHA1_SEED:
    case T_PBE2_SHA1_NEAT:
    case T_PBE2_HAS160_NEAT:
    case T_PBE2_ARIA_CBC:
      return 16;
    default:
      return 0;
  }
}

// With both flags false, the protection code alone decides how the key is written.
struct Flags {
  bool p12 = false;
  bool gpki = false;
};

// Only the first node of the media list counts, and an empty list gives both flags false. The
// context's lastError is put back after the list is fetched, so that asking for the flags does not
// replace a code stored earlier.
Flags key_flags(T_CONTEXT* ctx) {
  const int saved = ctx->lastError;
  const T_MEDIA_NODE* first = T_GetMediaList(ctx);
  ctx->lastError = saved;
  if (first == nullptr) return {};
  return {first->p12KeyFlag == 1, first->gpkiKeyFlag == 1};
}

// The algorithm identifier of a key written under a code of the table.
int algorithm_of(T_VERIFY_CONTEXT* vctx, const T_PBE_PARAM& p, asn1::AlgorithmIdentifier& alg) {
  T_CONTEXT* ctx = vctx->owner;
  // PBES1 parameters hold salt and count only. The IV is not stored, because the reader derives it
  // again from the password, the salt and the count.
  if (p.pbeAlg == T_PBE_SHA1_SEED) {
    asn1::PBEParameter params{asn1::OctetString(p.salt, p.salt + p.saltLength),
                              asn1::Integer::from_int64(p.iterations)};
    asn1::Any encoded;
    const int rc = encode_der(ctx, params, encoded.encoding);
    alg = {oids::kSeedCbcWithSha1, std::move(encoded)};
    return rc;
  }
  // Both views borrow the record's blocks and are not freed here. The encoded parameters are a new
  // block, copied into alg and then released on success and failure alike.
  const CSSM_DATA salt{static_cast<uint32_t>(p.saltLength), p.salt};
  const CSSM_DATA iv{static_cast<uint32_t>(p.ivLength), p.iv};
  CSSM_DATA der{0, nullptr};
  const int rc = TI_EncodePbes2Params(vctx, &salt, p.keyLength, p.iterations, p.pbeAlg, &iv, &der);
  if (rc == T_OK) alg = {oids::kPbes2, asn1::Any{{der.Data, der.Data + der.Length}}};
  wipe_free(ctx, &der);
  return rc;
}

int encrypt_table_key(T_VERIFY_CONTEXT* vctx, const T_PBE_PARAM& p, const SecretBytes& info,
                      CSSM_DATA* out) {
  T_CONTEXT* ctx = vctx->owner;
  const CSSM_DATA plain{static_cast<uint32_t>(info.size()), const_cast<uint8_t*>(info.data())};
  CSSM_DATA encrypted{0, nullptr};
  int rc = TI_PBE_PadAndEncrypt(vctx, &p, &plain, &encrypted);
  // Running out of memory keeps its own code; any other failure of the cipher step is reported as
  // T_ERR_KEY_ENCRYPT.
  if (rc != T_OK) return rc == T_ERR_MEMORY ? rc : T_ERR_KEY_ENCRYPT;
  asn1::EncryptedPrivateKeyInfo epki;
  rc = algorithm_of(vctx, p, epki.encryptionAlgorithm);
  // The ciphertext is copied before rc is tested, so that one wipe_free serves both outcomes.
  epki.encryptedData.assign(encrypted.Data, encrypted.Data + encrypted.Length);
  wipe_free(ctx, &encrypted);
  std::vector<uint8_t> der;
  if (rc == T_OK) rc = encode_der(ctx, epki, der);
  return rc == T_OK ? give(ctx, der, out) : rc;
}

int encrypt(T_VERIFY_CONTEXT* vctx, int pbeAlg, const char* password, const CSSM_DATA* random,
            const CSSM_DATA* key, CSSM_DATA* out) {
  T_CONTEXT* ctx = vctx->owner;
  T_PBE_PARAM p{};
  // TI_PBE_PrepareKey reads all these fields, so they are set first. The value-initialised prf
  // stays 0, HMAC-SHA1, which is also the function encode_pbkdf2 names in the stored parameters.
  p.mode = T_PBE_MODE_ENCRYPT;
  p.pbeAlg = pbeAlg;
  p.iterations = T_PBE_ITERATIONS;
  p.keyLength = written_key_length(pbeAlg);
  if (p.keyLength == 0) return T_ERR_UNKNOWN_ALGORITHM;
  if (password == nullptr || !filled(key) || out == nullptr) return T_ERR_KEY_INPUT;
  // From here the record can own salt, key and IV. The later steps are therefore chained on rc
  // instead of returning, so that an error code still reaches TI_PBE_FreeParam.
  int rc = TI_PBE_PrepareKey(vctx, &p, password, key);
  SecretBytes info;
  const auto r = filled(random) ? view(random) : std::span<const uint8_t>();
  if (rc == T_OK) rc = build_private_key_info(vctx, view(key), r, info);
  if (rc == T_OK) {
    // The GPKI flag outranks the code: T_PBE2_SHA1_SEED goes to the GPKI library when the flag is
    // set. That call gets the password and the plaintext, not the derived record.
    if (key_flags(ctx).gpki || pbeAlg == T_PBE2_SHA1_NEAT || pbeAlg == T_PBE2_HAS160_NEAT) {
      const CSSM_DATA in{static_cast<uint32_t>(info.size()), info.data()};
      rc = TI_GPKI_EncryptPrivateKey(ctx, password, &in, out);
    } else {
      rc = encrypt_table_key(vctx, p, info, out);
    }
  }
  TI_PBE_FreeParam(ctx, &p);
  return rc;
}

}  // namespace

}  // namespace tk::keys

int T_PBE_EncryptPrivateKey(T_CONTEXT* ctx, int pbeAlg, const char* password,
                            const CSSM_DATA* random, const CSSM_DATA* key, CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_KEY_NO_CONTEXT;
  // Without a context there is nowhere to store a code, so that case only returns it. From here on
  // there is one, and the code is stored too.
  if (ctx->verifyCtx == nullptr || ctx->certMgrCtx == nullptr)
    return TI_SetResult(ctx, T_ERR_KEY_NO_CONTEXT);
  tk::keys::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  // This test comes before the GPKI flag, so PKCS#12 wins when both are set. The protection code
  // is not passed on, hence a code written_key_length would refuse is no obstacle here. Note that
  // key and random change places in this call.
  if (tk::keys::key_flags(ctx).p12)
    return TI_P12_EncryptPrivateKey(ctx->verifyCtx, world.get(), password, key, random, out);
  const int rc = TI_Guarded(
      [&] { return tk::keys::encrypt(ctx->verifyCtx, pbeAlg, password, random, key, out); });
  return TI_SetResult(ctx, rc);
}
