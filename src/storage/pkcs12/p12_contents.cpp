// SafeContents encrypted under a password, as CMS EncryptedData.
#include "foundation/asn1/cms_enveloped.h"
#include "foundation/asn1/codec.h"
#include "storage/config/verify_context.h"
#include "storage/keys/key_blocks_internal.h"
#include "storage/keys/key_oids_internal.h"
#include "storage/keys/p12_cipher_internal.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_params_internal.h"
#include "storage/pkcs12/p12_bags.h"

namespace tk::p12 {

using keys::filled;
using keys::view;

namespace {

// Maps the two PKCS#12 schemes handled here to their cipher descriptions. Null means neither of
// them, which is not yet an error: decrypt_contents still accepts PBES2 and refuses the rest.
const keys::P12Cipher* contents_cipher(const asn1::Oid& algorithm) {
  if (algorithm == asn1::oids::kPbeSha40BitRc2) return &keys::kP12Rc2Of40Bits;
  if (algorithm == asn1::oids::kPbeSha3Des) return &keys::kP12TripleDes;
  return nullptr;
}

// Fills an EncryptedData step by step, encrypts, then encodes the whole. The out block is set only
// by the last step, so a failure before it leaves out as the caller passed it.
int encrypt_contents(T_CONTEXT* ctx, const char* password, const CSSM_DATA* contents,
                     CSSM_DATA* out) {
  if (password == nullptr || !filled(contents) || out == nullptr) return T_ERR_KEY_INPUT;
  asn1::EncryptedData ed;
  ed.version = asn1::Integer::from_int64(0);
  asn1::EncryptedContentInfo& eci = ed.encryptedContentInfo;
  eci.contentType = asn1::oids::kData;
  eci.contentEncryptionAlgorithm.algorithm = asn1::oids::kPbeSha40BitRc2;
  eci.contentEncryptionAlgorithm.parameters.emplace();
  asn1::PBEParameter params;
  // One call yields the salt and count twice: decoded in params for the encryption below, and
  // encoded in the algorithm's parameters for the reader. Both must come from the same call, or
  // the file would name a salt its key was not derived from.
  int rc = keys::new_pbe_parameter(ctx, T_P12_CONTENTS_ITERATIONS, params,
                                   *eci.contentEncryptionAlgorithm.parameters);
  // Encoding and memory failures keep their own codes; whatever else goes wrong while making the
  // parameters is reported as a missing salt, 30002.
  if (rc == T_ERR_ASN1_ENCODE || rc == T_ERR_MEMORY) return rc;
  if (rc != T_OK) return T_ERR_RANDOM;
  CSSM_DATA encrypted{0, nullptr};
  rc = keys::p12_encrypt(ctx, keys::kP12Rc2Of40Bits, password, params, contents, &encrypted);
  if (rc != T_OK) return rc;
  // The ciphertext is copied into the structure first, because the next line releases the toolkit
  // block it came in.
  eci.encryptedContent.emplace(encrypted.Data, encrypted.Data + encrypted.Length);
  keys::wipe_free(ctx, &encrypted);
  std::vector<uint8_t> der;
  rc = keys::encode_der(ctx, ed, der);
  return rc == T_OK ? keys::give(ctx, der, out) : rc;
}

int decrypt_contents(T_CONTEXT* ctx, const char* password, const CSSM_DATA* encryptedData,
                     CSSM_DATA* out) {
  if (password == nullptr || !filled(encryptedData) || out == nullptr) return T_ERR_KEY_INPUT;
  std::string diag;
  auto ed = asn1::decode<asn1::EncryptedData>(view(encryptedData), nullptr, &diag);
  if (!ed) {
    keys::set_detail_text(ctx, diag);
    return T_ERR_ASN1_DECODE;
  }
  const asn1::EncryptedContentInfo& eci = ed->encryptedContentInfo;
  const asn1::AlgorithmIdentifier& algorithm = eci.contentEncryptionAlgorithm;
  const bool pbes2 = algorithm.algorithm == keys::oids::kPbes2;
  const keys::P12Cipher* cipher = contents_cipher(algorithm.algorithm);
  // The algorithm is judged before the content, so a file with an unknown cipher and no content
  // reports 30008, not 10002.
  if (cipher == nullptr && !pbes2) return T_ERR_UNKNOWN_CIPHER;
  if (!eci.encryptedContent) {
    keys::set_detail_text(ctx, "EncryptedData.encryptedContentInfo: no encryptedContent");
    return T_ERR_ASN1_DECODE;
  }
  // Other writers encrypt under PBES2 (OpenSSL's default: AES-256).
  if (pbes2) return keys::pbes2_decrypt(ctx->verifyCtx, password, algorithm.parameters, *eci.encryptedContent, out);
  // From here cipher is not null: a null one has left either as unknown or through the PBES2
  // branch.
  keys::StoredParams params;
  const int rc = keys::read_pbe_parameter(ctx, algorithm.parameters, params);
  if (rc != T_OK) return rc;
  // Borrows the decoded ciphertext without copying it, so ed has to live until p12_decrypt
  // returns. The cast is there because CSSM_DATA has no const form.
  CSSM_DATA in{static_cast<uint32_t>(eci.encryptedContent->size()),
               const_cast<uint8_t*>(eci.encryptedContent->data())};
  return keys::p12_decrypt(ctx, *cipher, password, params.salt, params.iterations, &in, out);
}

}  // namespace

}  // namespace tk::p12

int TI_P12_EncryptSafeContents(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const char* password,
                               const CSSM_DATA* contents, CSSM_DATA* out) {
  (void)world;
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  // Without an owner there is no toolkit context to store the code in, so it is only returned.
  if (ctx == nullptr) return T_ERR_KEY_NO_CONTEXT;
  const int rc =
      TI_Guarded([&] { return tk::p12::encrypt_contents(ctx, password, contents, out); });
  return TI_SetResult(ctx, rc);
}

int TI_P12_DecryptSafeContents(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const char* password,
                               const CSSM_DATA* encryptedData, CSSM_DATA* out) {
  (void)world;
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  if (ctx == nullptr) return T_ERR_KEY_NO_CONTEXT;
  const int rc =
      TI_Guarded([&] { return tk::p12::decrypt_contents(ctx, password, encryptedData, out); });
  return TI_SetResult(ctx, rc);
}
