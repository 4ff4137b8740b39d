// Writing a PKCS#12 file.
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pdu_value.h"
#include "storage/config/verify_context.h"
#include "storage/keys/key_blocks_internal.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_params_internal.h"
#include "storage/pkcs12/p12_bags.h"
#include "storage/pkcs12/p12_build_internal.h"
#include "storage/pkcs12/pkcs12.h"

namespace tk::p12 {

using keys::encode_der;

namespace {

// Wraps octets as an OCTET STRING inside a ContentInfo of type data. It serves both levels of the
// file: each key's SafeContents and the authenticated safe as a whole.
int data_content(T_CONTEXT* ctx, std::span<const uint8_t> octets, asn1::SafeContentInfo& ci) {
  ci.contentType = asn1::oids::kData;
  ci.content.emplace();
  return encode_der(ctx, asn1::OctetString(octets.begin(), octets.end()), ci.content->encoding);
}

// Builds a file with one set. Key and certificate both get localKeyId 1; the CA certificates get
// none, so nothing ties them to the key. The own certificate is placed first in its list and the
// CA certificates follow it.
int make(T_CONTEXT* ctx, const char* password, const CSSM_DATA* key, const CSSM_DATA* random,
         const CSSM_DATA* certificate, const CSSM_DATA* caCerts, CSSM_DATA* out) {
  if (password == nullptr || !keys::filled(key) || !keys::filled(certificate) || out == nullptr)
    return T_ERR_KEY_INPUT;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  asn1::SafeContents keyBags(1);
  int rc = key_bag(ctx->verifyCtx, password, key, random, 1, keyBags[0]);
  if (rc != T_OK) return rc;
  asn1::SafeContents certBags(1);
  rc = cert_bag(ctx, keys::view(certificate), 1, certBags[0]);
  if (rc == T_OK) rc = ca_cert_bags(ctx, caCerts, certBags);
  if (rc == T_OK) rc = assemble(ctx->verifyCtx, password, keyBags, certBags, out);
  return rc;
}

}  // namespace

// Needs a non-null vctx with an owner, which the callers have checked. Encodes from the inside
// out: bags, contents, authenticated safe, MAC, PFX. Nothing reaches out before the last encoding
// has succeeded.
int assemble(T_VERIFY_CONTEXT* vctx, const char* password, const asn1::SafeContents& keyBags,
             const asn1::SafeContents& certBags, CSSM_DATA* out) {
  T_CONTEXT* ctx = vctx->owner;
  // Each key in plain contents of its own: readers take the first bag of
  // plain contents alone when it is a key.
  asn1::AuthenticatedSafe safe(keyBags.size() + 1);
  int rc = T_OK;
  // Each key fills the slot of its own index and the last slot is kept for the certificates: two
  // keys take safe[0] and safe[1], the certificates safe[2].
  for (std::size_t i = 0; rc == T_OK && i < keyBags.size(); ++i) {
    keys::SecretBytes keyContents;
    rc = encode_der(ctx, asn1::SafeContents(1, keyBags[i]), keyContents);
    if (rc == T_OK) rc = data_content(ctx, keyContents, safe[i]);
  }
  std::vector<uint8_t> certContents;
  if (rc == T_OK) rc = encode_der(ctx, certBags, certContents);
  if (rc != T_OK) return rc;
  CSSM_DATA plain{static_cast<uint32_t>(certContents.size()), certContents.data()};
  CSSM_DATA encrypted{0, nullptr};
  // The world argument is null because the encryption does not use it.
  rc = TI_P12_EncryptSafeContents(vctx, nullptr, password, &plain, &encrypted);
  if (rc != T_OK) return rc;
  asn1::SafeContentInfo& certs = safe.back();
  certs.contentType = asn1::oids::kEncryptedData;
  certs.content.emplace();
  // The block is already a DER EncryptedData, so it becomes the content as it is. Passing it
  // through data_content would add an OCTET STRING that a reader does not expect here.
  certs.content->encoding.assign(encrypted.Data, encrypted.Data + encrypted.Length);
  keys::wipe_free(ctx, &encrypted);
  keys::SecretBytes safeDer;
  asn1::PFX pfx;
  pfx.version = asn1::Integer::from_int64(3);
  rc = encode_der(ctx, safe, safeDer);
  if (rc == T_OK) rc = data_content(ctx, safeDer, pfx.authSafe);
  // The MAC covers safeDer itself, without the OCTET STRING header that data_content puts around
  // it. The reader checks the same octets after unwrapping them, so both sides must leave the
  // header out.
  if (rc == T_OK) rc = make_mac_data(ctx, password, safeDer, pfx.macData.emplace());
  keys::SecretBytes der;
  if (rc == T_OK) rc = encode_der(ctx, pfx, der);
  return rc == T_OK ? keys::give(ctx, der, out) : rc;
}

}  // namespace tk::p12

int T_MakePkcs12(T_CONTEXT* ctx, const char* password, const CSSM_DATA* key,
                 const CSSM_DATA* random, const CSSM_DATA* certificate, const CSSM_DATA* caCerts,
                 CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_KEY_NO_CONTEXT;
  // The bags and the encryption take everything from the verification context, so a context
  // without one is refused before any work.
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_KEY_NO_CONTEXT);
  const int rc = TI_Guarded(
      [&] { return tk::p12::make(ctx, password, key, random, certificate, caCerts, out); });
  return TI_SetResult(ctx, rc);
}
