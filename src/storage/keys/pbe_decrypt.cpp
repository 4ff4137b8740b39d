// Opening a password-protected private key.
#include <algorithm>
#include <cstring>

#include "plat/secure.h"
#include "storage/config/ca_list.h"
#include "storage/config/verify_context.h"
#include "storage/keys/gpki_keys.h"
#include "storage/keys/key_oids_internal.h"
#include "storage/keys/p12_keys.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_params_internal.h"
#include "storage/keys/pbe_private_key.h"
#include "storage/keys/private_key_info_internal.h"
#include "storage/keys/stored_key_internal.h"

namespace tk::keys {

namespace {

// How to open a key whose algorithm matches oid: the derivation and cipher, the key length, and
// whether the IV is the fixed one instead of coming from the record.
struct TableRow {
  const asn1::OidLiteral& oid;
  std::size_t prefix;  // 0: the whole OID
  int pbeAlg;
  int keyLength;
  bool fixedIv;
};

// The rows of kSeedCbcWithSha1 and kSeedCbc differ only in the IV. The kPbes2 row names no
// algorithm (pbeAlg 0), because PBES2 parameters carry their own choice of derivation and cipher.
constexpr TableRow kTable[] = {
    {oids::kPbeMd2Des, 0, T_PBE_MD2_DES, 8, false},
    {oids::kPbeMd5Des, 0, T_PBE_MD5_DES, 8, false},
    {oids::kSeedCbcWithSha1, 0, T_PBE_SHA1_SEED, 16, false},
    {oids::kSeedCbc, 0, T_PBE_SHA1_SEED, 16, true},
    {oids::kNeatWithPbkdf2, 0, T_PBE2_HAS160_NEAT, 16, false},
    {oids::kPbes2, 0, 0, 24, false},
    {oids::kAriaWithSha1, 8, T_PBE_SHA1_ARIA, 16, false},
};

const TableRow* table_row(const asn1::Oid& alg) {
  for (const TableRow& row : kTable) {
    // The first matching row wins. A nonzero prefix lets one row serve a family of OIDs that
    // differ only in their ending.
    if (row.prefix == 0 ? alg == row.oid : oids::has_prefix(alg, row.oid, row.prefix)) return &row;
  }
  return nullptr;
}

// Moves the stored parameters into a mode-2 record.
int fill_record(T_CONTEXT* ctx, const StoredParams& sp, T_PBE_PARAM& p) {
  // Both blocks start empty and are put into p even when a copy fails, so that p owns whatever was
  // allocated and TI_PBE_FreeParam can release it.
  CSSM_DATA salt{0, nullptr};
  CSSM_DATA iv{0, nullptr};
  int rc = give(ctx, sp.salt, &salt);
  // Without a stored IV, p.iv stays null with length 0.
  if (rc == T_OK && !sp.iv.empty()) rc = give(ctx, sp.iv, &iv);
  p.salt = salt.Data;
  p.saltLength = static_cast<int>(salt.Length);
  p.iv = iv.Data;
  p.ivLength = static_cast<int>(iv.Length);
  p.pbeAlg = sp.pbeAlg;
  p.keyLength = sp.keyLength;
  p.iterations = sp.iterations;
  p.prf = sp.prf;
  return rc;
}

// The plaintext under stored parameters; any failure of the cipher step is
// the password's.
int decrypt_stored(T_VERIFY_CONTEXT* vctx, const char* password, const StoredParams& sp,
                   bool fixedIv, std::span<const uint8_t> encrypted, CSSM_DATA* out) {
  T_CONTEXT* ctx = vctx->owner;
  T_PBE_PARAM p{};
  p.mode = T_PBE_MODE_DECRYPT;
  int rc = fill_record(ctx, sp, p);
  // The salt, count and algorithm must be in p by now, as the key is made from them; the
  // decryption below then reads the key from p.
  if (rc == T_OK) rc = TI_PBE_PrepareKey(vctx, &p, password, nullptr);
  if (rc == T_OK) {
    CSSM_DATA in{static_cast<uint32_t>(encrypted.size()), const_cast<uint8_t*>(encrypted.data())};
    rc = fixedIv ? TI_PBE_DecryptFixedIv(vctx, &p, &in, out) : TI_PBE_DecryptAndUnpad(vctx, &p, &in, out);
    // Bad padding is the usual sign of a wrong password, so cipher errors take the password's
    // code. Errors of the steps before keep their own, and so does exhausted memory.
    if (rc != T_OK && rc != T_ERR_MEMORY) rc = T_ERR_KEY_PASSWORD;
  }
  // Reached on every path, as p may already hold the salt, the IV and the key.
  TI_PBE_FreeParam(ctx, &p);
  return rc;
}

// The plaintext PrivateKeyInfo of a key of the table.
int open_table_key(T_VERIFY_CONTEXT* vctx, const char* password,
                   const asn1::EncryptedPrivateKeyInfo& epki, SecretBytes& plain) {
  T_CONTEXT* ctx = vctx->owner;
  const TableRow* row = table_row(epki.encryptionAlgorithm.algorithm);
  if (row == nullptr) return T_ERR_UNKNOWN_ALGORITHM;
  StoredParams sp;
  // The row's values go in before the parameters are read, so the reader receives sp with the
  // algorithm and key length already set.
  sp.pbeAlg = row->pbeAlg;
  sp.keyLength = row->keyLength;
  // PBES2 parameters nest a derivation and a cipher, while the other rows carry just a salt and a
  // count, so each needs its own reader.
  int rc = row->oid == asn1::Oid(oids::kPbes2)
               ? read_pbes2_params(ctx, epki.encryptionAlgorithm.parameters, sp)
               : read_pbe_parameter(ctx, epki.encryptionAlgorithm.parameters, sp);
  if (rc != T_OK) return rc;
  CSSM_DATA out{0, nullptr};
  rc = decrypt_stored(vctx, password, sp, row->fixedIv, epki.encryptedData, &out);
  // The plaintext moves into a secret buffer, and the intermediate block is wiped whether or not
  // decryption worked.
  if (rc == T_OK) plain = secret_copy(view(&out));
  wipe_free(ctx, &out);
  return rc;
}

// Key octets and R of a PrivateKeyInfo; the algorithm is recorded.
int deliver_key(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, std::span<const uint8_t> plain,
                CSSM_DATA* key, CSSM_DATA* random) {
  T_CONTEXT* ctx = vctx->owner;
  asn1::PrivateKeyInfo info;
  int rc = decode_private_key_info(ctx, plain, info);
  // A wrong password leaves valid-looking padding about one time in 256;
  // what it then decrypts to is no PrivateKeyInfo, and the user must hear
  // of the password, not of a damaged file.
  if (rc != T_OK) return rc == T_ERR_MEMORY ? rc : T_ERR_KEY_PASSWORD;
  // Recorded before the octets are handed over, so the algorithm stays recorded even if a copy
  // below fails.
  record_key_algorithm(vctx, world, info.privateKeyAlgorithm);
  SecretBytes r;
  // R is optional on both sides: a caller may pass null, and a key without R still succeeds,
  // leaving *random untouched.
  const bool hasRandom = random != nullptr && random_of(info, r);
  rc = give(ctx, info.privateKey, key);
  if (rc == T_OK && hasRandom) {
    rc = give(ctx, r, random);
    // The caller gets both parts or neither: if R cannot be copied, the key already delivered is
    // wiped and freed.
    if (rc != T_OK) wipe_free(ctx, key);
  }
  return rc;
}

int open_gpki_key(T_CONTEXT* ctx, const char* password, const CSSM_DATA* encrypted,
                  CSSM_DATA* key) {
  // Holds the decrypted PrivateKeyInfo between the two steps; it is wiped on every path.
  CSSM_DATA info{0, nullptr};
  int rc = TI_GPKI_DecryptPrivateKey(ctx, password, encrypted, &info);
  if (rc == T_OK) rc = TI_GetPrivateKeyFromInfo(ctx, &info, key);
  wipe_free(ctx, &info);
  return rc;
}

// The flag is chosen by member pointer. lastError is saved around T_GetMediaList so that the
// lookup cannot disturb the result seen by the caller; without a list the flag is simply not set.
void set_flag(T_CONTEXT* ctx, int T_MEDIA_NODE::*flag, int value) {
  const int saved = ctx->lastError;
  if (T_MEDIA_NODE* first = T_GetMediaList(ctx)) first->*flag = value;
  ctx->lastError = saved;
}

int decrypt(T_CONTEXT* ctx, T_ASN1_WORLD* world, const char* password, const CSSM_DATA* encrypted,
            CSSM_DATA* key, CSSM_DATA* random) {
  std::string diag;
  auto epki = asn1::decode<asn1::EncryptedPrivateKeyInfo>(view(encrypted), nullptr, &diag);
  if (!epki) {
    set_detail_text(ctx, diag);
    // Data that does not decode as an EncryptedPrivateKeyInfo is reported as a key that is not
    // encrypted, rather than as a decoding error.
    return T_ERR_KEY_NOT_ENCRYPTED;
  }
  // Cleared for each key that decodes, so that a GPKI key opened earlier does not leave its mark
  // on this one.
  set_flag(ctx, &T_MEDIA_NODE::gpkiKeyFlag, 0);
  const asn1::Oid& alg = epki->encryptionAlgorithm.algorithm;
  if (oids::is_gpki_key(alg)) {
    set_flag(ctx, &T_MEDIA_NODE::gpkiKeyFlag, 1);
    // This branch does not receive random, so *random stays as the caller left it.
    return open_gpki_key(ctx, password, encrypted, key);
  }
  // Keys this toolkit wrote in the PKCS#12 manner hold the key octets as
  // they are; other writers' hold a PrivateKeyInfo: both open here.
  if (oids::is_p12_key(alg)) return open_p12_key(ctx, password, encrypted, key, random);
  // encrypt_p12 reads this flag: while it is 0, new key files go out under kSeedCbcWithSha1. GPKI
  // keys return earlier and leave it as it was.
  set_flag(ctx, &T_MEDIA_NODE::p12KeyFlag, 0);
  SecretBytes plain;
  const int rc = open_table_key(ctx->verifyCtx, password, *epki, plain);
  return rc == T_OK ? deliver_key(ctx->verifyCtx, world, plain, key, random) : rc;
}

}  // namespace

int pbes2_decrypt(T_VERIFY_CONTEXT* vctx, const char* password,
                  const std::optional<asn1::Any>& params, std::span<const uint8_t> encrypted,
                  CSSM_DATA* out) {
  // vctx has to be tested before its owner is used below. decrypt_shrouded comes in here as well,
  // with a context and password from its own caller.
  if (vctx == nullptr || password == nullptr || out == nullptr) return T_ERR_KEY_INPUT;
  StoredParams sp;
  const int rc = read_pbes2_params(vctx->owner, params, sp);
  // The fixed IV is never used here, as the IV belongs to the PBES2 parameters.
  return rc == T_OK ? decrypt_stored(vctx, password, sp, false, encrypted, out) : rc;
}

}  // namespace tk::keys

int T_PBE_DecryptPrivateKey(T_CONTEXT* ctx, const char* password, const CSSM_DATA* encryptedKey,
                            CSSM_DATA* key, CSSM_DATA* random) {
  if (ctx == nullptr) return T_ERR_KEY_NO_CONTEXT;
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_KEY_NO_CONTEXT);
  // The order of the checks decides the code when several things are wrong: an empty key is
  // reported before a missing certificate-manager context, a null password after it.
  if (!tk::keys::filled(encryptedKey)) return TI_SetResult(ctx, T_ERR_KEY_INPUT);
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_KEY_NO_CONTEXT);
  if (password == nullptr || key == nullptr) return TI_SetResult(ctx, T_ERR_KEY_INPUT);
  // Must stay alive through decrypt, which passes it on to record_key_algorithm.
  tk::keys::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  const int rc = TI_Guarded(
      [&] { return tk::keys::decrypt(ctx, world.get(), password, encryptedKey, key, random); });
  return TI_SetResult(ctx, rc);
}

int T_SetPrivateKeyAlgorithm(T_CONTEXT* ctx, int keyAlgorithm, int curve) {
  if (ctx == nullptr) return T_ERR_KEY_NO_CONTEXT;
  T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  if (vctx == nullptr) return TI_SetResult(ctx, T_ERR_KEY_NO_CONTEXT);
  // Zero or a negative value keeps the current setting, so (0, 5) changes only the curve and (0,
  // 0) changes nothing; each of these calls succeeds.
  if (keyAlgorithm > 0) vctx->privateKeyAlg = keyAlgorithm;
  if (curve > 0) vctx->curveId = curve;
  return TI_SetResult(ctx, T_OK);
}
