// Shrouded key bags, localKeyId attributes and certificate bags.
#include "storage/pkcs12/p12_bags.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/x509_extensions.h"
#include "storage/config/verify_context.h"
#include "storage/keys/key_blocks_internal.h"
#include "storage/keys/p12_cipher_internal.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_params_internal.h"
#include "storage/keys/private_key_info_internal.h"
#include "storage/pkcs12/p12_build_internal.h"

namespace tk::p12 {

using keys::encode_der;
using keys::filled;
using keys::SecretBytes;
using keys::view;

namespace {

// The keyUsage attribute every shrouded key of this toolkit carries.
asn1::Attribute key_usage_attribute() {
  asn1::Attribute a{asn1::oids::kKeyUsage, {}};
  a.values.push_back(asn1::Any{{0x03, 0x02, 0x00, 0x10}});
  return a;
}

// Wraps the key in a private-key structure with the usage attribute, encrypts that under the
// password, and encodes the ciphertext together with its algorithm and parameters. Error codes are
// returned, not stored; that is left to the exported callers.
int make_shrouded(T_VERIFY_CONTEXT* vctx, const char* password, const CSSM_DATA* key,
                  const CSSM_DATA* random, CSSM_DATA* out) {
  T_CONTEXT* ctx = vctx->owner;
  if (password == nullptr || !filled(key) || out == nullptr) return T_ERR_KEY_INPUT;
  const asn1::Attribute usage[] = {key_usage_attribute()};
  SecretBytes info;
  int rc = keys::build_private_key_info(vctx, view(key), view(random), info, usage);
  if (rc != T_OK) return rc;
  asn1::PBEParameter params;
  asn1::EncryptedPrivateKeyInfo epki;
  epki.encryptionAlgorithm.algorithm = asn1::oids::kPbeSha3Des;
  // The optional must hold a value before it is dereferenced in the next call.
  epki.encryptionAlgorithm.parameters.emplace();
  // One call supplies both the params used for encrypting and the parameters stored in the result.
  // They must agree, or the key could not be decrypted again.
  rc = keys::new_pbe_parameter(ctx, T_P12_KEY_ITERATIONS, params,
                               *epki.encryptionAlgorithm.parameters);
  if (rc != T_OK) return rc;
  // Borrows the memory of info, which therefore has to outlive the encryption and must not be
  // freed through plain.
  CSSM_DATA plain{static_cast<uint32_t>(info.size()), info.data()};
  CSSM_DATA encrypted{0, nullptr};
  rc = keys::p12_encrypt(ctx, keys::kP12TripleDes, password, params, &plain, &encrypted);
  if (rc != T_OK) return rc;
  // The ciphertext is copied before its buffer is released on the next line.
  epki.encryptedData.assign(encrypted.Data, encrypted.Data + encrypted.Length);
  keys::wipe_free(ctx, &encrypted);
  std::vector<uint8_t> der;
  rc = encode_der(ctx, epki, der);
  return rc == T_OK ? keys::give(ctx, der, out) : rc;
}

}  // namespace

// The set number followed by three zero bytes, so set 1 gives 01 00 00 00. A key and its
// certificate must get the same number, since reading pairs them by comparing these bytes.
std::vector<uint8_t> local_key_id(uint8_t set) { return {set, 0x00, 0x00, 0x00}; }

// The value is encoded before the bag is touched, so a failure leaves the bag unchanged. The
// attribute is appended to those present; a second call adds a second one.
int add_local_key_id(T_CONTEXT* ctx, asn1::SafeBag& bag, uint8_t set) {
  asn1::Attribute attribute{asn1::oids::kAttrLocalKeyId, {}};
  attribute.values.emplace_back();
  const int rc =
      encode_der(ctx, asn1::LocalKeyId(local_key_id(set)), attribute.values.back().encoding);
  if (rc != T_OK) return rc;
  if (!bag.bagAttributes) bag.bagAttributes.emplace();
  bag.bagAttributes->push_back(std::move(attribute));
  return T_OK;
}

// On failure the bag may already hold the encrypted key without its localKeyId, so the caller
// should use it only after T_OK.
int key_bag(T_VERIFY_CONTEXT* vctx, const char* password, const CSSM_DATA* key,
            const CSSM_DATA* random, uint8_t set, asn1::SafeBag& bag) {
  T_CONTEXT* ctx = vctx->owner;
  CSSM_DATA shrouded{0, nullptr};
  int rc = make_shrouded(vctx, password, key, random, &shrouded);
  if (rc != T_OK) return rc;
  bag.bagId = asn1::oids::kPkcs8ShroudedKeyBag;
  bag.bagValue.encoding.assign(shrouded.Data, shrouded.Data + shrouded.Length);
  keys::wipe_free(ctx, &shrouded);
  rc = add_local_key_id(ctx, bag, set);
  return rc;
}

// The certificate is wrapped twice: as an octet string inside a CertBag, whose encoding then
// becomes the bag's value.
int cert_bag(T_CONTEXT* ctx, std::span<const uint8_t> certificate, uint8_t set,
             asn1::SafeBag& bag) {
  asn1::CertBag value{asn1::oids::kX509Certificate, {}};
  int rc = encode_der(ctx, asn1::X509CertificateOctetString(certificate.begin(), certificate.end()),
                      value.certValue.encoding);
  if (rc == T_OK) rc = encode_der(ctx, value, bag.bagValue.encoding);
  if (rc != T_OK) return rc;
  bag.bagId = asn1::oids::kCertBag;
  // Set 0 stands for a certificate without a key of its own. It gets no localKeyId, so on reading
  // it is neither matched nor ruled out by one.
  return set != 0 ? add_local_key_id(ctx, bag, set) : T_OK;
}

int ca_cert_bags(T_CONTEXT* ctx, const CSSM_DATA* caCerts, asn1::SafeContents& bags) {
  // A missing or empty list is no error and adds no bags.
  if (!filled(caCerts)) return T_OK;
  std::string diag;
  auto list = asn1::decode<asn1::PCaPubs>(view(caCerts), nullptr, &diag);
  if (!list) {
    keys::set_detail_text(ctx, diag);
    return T_ERR_ASN1_DECODE;
  }
  // The raw bytes of each certificate are used instead of a new encoding, because its signature
  // covers the exact bytes. If one fails, the bags added before it and its own unfinished bag stay
  // in the list.
  for (const asn1::Certificate& c : *list) {
    bags.emplace_back();
    const int rc = cert_bag(ctx, c.raw.bytes, 0, bags.back());
    if (rc != T_OK) return rc;
  }
  return T_OK;
}

}  // namespace tk::p12

int TI_P12_MakeShroudedKey(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const char* password,
                           const CSSM_DATA* key, const CSSM_DATA* random, CSSM_DATA* out) {
  (void)world;
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  // With no context there is nowhere to store the code, so it is only returned. The check must
  // precede make_shrouded, which dereferences vctx.
  if (ctx == nullptr) return T_ERR_KEY_NO_CONTEXT;
  const int rc =
      TI_Guarded([&] { return tk::p12::make_shrouded(vctx, password, key, random, out); });
  return TI_SetResult(ctx, rc);
}

int TI_P12_AddLocalKeyId(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, asn1::SafeBag* bag) {
  (void)world;
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  if (ctx == nullptr) return T_ERR_KEY_NO_CONTEXT;
  if (bag == nullptr) return TI_SetResult(ctx, T_ERR_P12_ATTRIBUTE);
  // The set number is fixed at 1, so this entry suits only the first key and its certificate.
  const int rc = TI_Guarded([&] { return tk::p12::add_local_key_id(ctx, *bag, 1); });
  return TI_SetResult(ctx, rc);
}

void TI_P12_FreeSafeBags(T_VERIFY_CONTEXT* vctx, asn1::SafeContents* bags) {
  (void)vctx;
  if (bags != nullptr) bags->clear();  // bag values wipe themselves
}

// Empties the list but does not free the list object, which stays the caller's; null is accepted.
void TI_P12_FreeCertList(T_VERIFY_CONTEXT* vctx, asn1::PCaPubs* certs) {
  (void)vctx;
  if (certs != nullptr) certs->clear();
}
