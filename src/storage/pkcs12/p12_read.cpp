// Taking a PKCS#12 file apart into its keys and certificates.
#include <cstring>
#include <string>

#include "env/alloc.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pkcs12.h"
#include "foundation/x509/dn_text.h"
#include "storage/config/verify_context.h"
#include "storage/keys/key_blocks_internal.h"
#include "storage/keys/key_oids_internal.h"
#include "storage/keys/p12_keys.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_params_internal.h"
#include "storage/keys/private_key_info_internal.h"
#include "storage/pkcs12/p12_bags.h"
#include "storage/pkcs12/p12_read_internal.h"

namespace tk::p12 {

namespace {

using keys::view;

// Stands for a content, bag or certificate type that is not handled. TI_P12_VerifyMac uses the
// same -1 for memory, so read translates that one before returning it.
constexpr int kUnknownType = -1;

// Decodes DER into out and changes out only on success. On failure the decoder's text is kept as
// the detail of the error.
template <class T>
int decode_into(T_CONTEXT* ctx, std::span<const uint8_t> der, T& out) {
  std::string diag;
  auto value = asn1::decode<T>(der, nullptr, &diag);
  if (!value) {
    keys::set_detail_text(ctx, diag);
    return T_ERR_ASN1_DECODE;
  }
  out = std::move(*value);
  return T_OK;
}

// Takes the first localKeyId that decodes. An attribute without values or with an undecodable one
// is skipped and does not fail the file; the result is then empty, as for a bag without
// attributes.
std::vector<uint8_t> local_key_id_of(const asn1::SafeBag& bag) {
  if (!bag.bagAttributes) return {};
  for (const asn1::Attribute& a : *bag.bagAttributes) {
    if (!(a.type == asn1::oids::kAttrLocalKeyId) || a.values.empty()) continue;
    auto id = asn1::decode<asn1::LocalKeyId>(a.values.front().encoding, nullptr);
    if (id) return std::vector<uint8_t>(*id);
  }
  return {};
}

// The element `at` of a SEQUENCE of values, as encoded; empty when absent.
std::vector<uint8_t> element_of(std::span<const uint8_t> der, std::size_t at) {
  // Only the outer SEQUENCE is interpreted. The element comes back with its tag and length, so two
  // equal INTEGERs from different structures compare equal as bytes.
  auto seq = asn1::decode<asn1::SequenceOf<asn1::Any>>(der, nullptr);
  if (!seq || seq->size() <= at) return {};
  return std::vector<uint8_t>((*seq)[at].encoding);
}

// What ties a key to its certificate: the RSA modulus, or the EC point.
std::vector<uint8_t> public_key_of_key(const asn1::PrivateKeyInfo& info) {
  // An RSA private key is {version, modulus, ...}, so the modulus is element 1. In the
  // certificate's {modulus, exponent} it is element 0, which public_key_of_cert takes.
  const asn1::Oid& alg = info.privateKeyAlgorithm.algorithm;
  if (alg == keys::oids::kRsaEncryption) return element_of(info.privateKey, 1);
  if (alg == keys::oids::kEcPublicKey) {
    auto ec = asn1::decode<asn1::IETFECPrivateKey>(info.privateKey, nullptr);
    // The public key is optional in an EC private key. Without it the result is empty and the key
    // cannot be matched by its point.
    if (ec && ec->publicKey) return std::vector<uint8_t>(ec->publicKey->bytes);
  }
  return {};
}

// Gives the same form as public_key_of_key, the encoded modulus or the bare point bytes, so the
// two can be compared directly. Another algorithm gives an empty value, which says nothing about a
// match.
std::vector<uint8_t> public_key_of_cert(const asn1::Certificate& cert) {
  const asn1::SubjectPublicKeyInfo& spki = cert.tbsCertificate.subjectPublicKeyInfo;
  if (spki.algorithm.algorithm == keys::oids::kRsaEncryption)
    return element_of(spki.subjectPublicKey.bytes, 0);
  if (spki.algorithm.algorithm == keys::oids::kEcPublicKey)
    return std::vector<uint8_t>(spki.subjectPublicKey.bytes);
  return {};
}

// Walks the file from the outside in: read unwraps the PFX and checks its MAC, content opens each
// part, the two bag methods choose what to take, and key and cert append to the result. It keeps
// the password pointer and a reference to the result, so both must outlive it. What was appended
// before an error stays there.
class FileReader {
 public:
  FileReader(T_CONTEXT* ctx, T_ASN1_WORLD* world, const char* password, ReadFile& out)
      : ctx_(ctx), world_(world), password_(password), out_(out) {}

  // Three layers are decoded in turn: the PFX, the OCTET STRING in its content, and the
  // AuthenticatedSafe within that. The MAC is checked before the loop, so a mismatch ends the
  // reading before any content is decrypted.
  int read(std::span<const uint8_t> der) {
    asn1::PFX pfx;
    int rc = decode_into(ctx_, der, pfx);
    asn1::OctetString authSafeOctets;
    if (rc == T_OK && !pfx.authSafe.content) rc = fail("PFX.authSafe: no content");
    if (rc == T_OK) rc = decode_into(ctx_, pfx.authSafe.content->encoding, authSafeOctets);
    asn1::AuthenticatedSafe safe;
    if (rc == T_OK) rc = decode_into(ctx_, authSafeOctets, safe);
    if (rc != T_OK) return rc;
    // macData is optional in a PFX, so the check runs only for a file that has it.
    if (pfx.macData) {
      CSSM_DATA pw{static_cast<uint32_t>(std::strlen(password_)),
                   reinterpret_cast<uint8_t*>(const_cast<char*>(password_))};
      CSSM_DATA octets{static_cast<uint32_t>(authSafeOctets.size()),
                       const_cast<uint8_t*>(authSafeOctets.data())};
      rc = TI_P12_VerifyMac(ctx_->verifyCtx, &pfx, &octets, &pw);
      if (rc != T_OK) return rc == -1 ? T_ERR_MEMORY : rc;
    }
    for (const asn1::SafeContentInfo& ci : safe) {
      rc = content(ci);
      if (rc != T_OK) return rc;
    }
    return T_OK;
  }

 private:
  // For a missing optional field the decoder reports nothing, so the detail text is given here.
  int fail(const char* text) {
    keys::set_detail_text(ctx_, text);
    return T_ERR_ASN1_DECODE;
  }

  int content(const asn1::SafeContentInfo& ci) {
    // Enveloped data is encrypted to a recipient's public key and not under the password, so it is
    // passed over without failing the file.
    if (ci.contentType == asn1::oids::kEnvelopedData) return T_OK;
    const bool plain = ci.contentType == asn1::oids::kData;
    if (!plain && !(ci.contentType == asn1::oids::kEncryptedData)) return kUnknownType;
    if (!ci.content) return fail("ContentInfo: no content");
    asn1::SafeContents bags;
    // Plain contents have one layer more than encrypted ones: the SafeContents sits in an OCTET
    // STRING, while an EncryptedData is the content itself.
    if (plain) {
      asn1::OctetString octets;
      int rc = decode_into(ctx_, ci.content->encoding, octets);
      if (rc == T_OK) rc = decode_into(ctx_, octets, bags);
      return rc == T_OK ? plain_bags(bags) : rc;
    }
    CSSM_DATA in{static_cast<uint32_t>(ci.content->encoding.size()),
                 const_cast<uint8_t*>(ci.content->encoding.data())};
    CSSM_DATA clear{0, nullptr};
    int rc = TI_P12_DecryptSafeContents(ctx_->verifyCtx, world_, password_, &in, &clear);
    if (rc == T_OK) rc = decode_into(ctx_, view(&clear), bags);
    // Runs whether or not decryption and decoding succeeded, so the plaintext never outlives this
    // call. The bags are walked afterwards and must therefore hold data of their own.
    keys::wipe_free(ctx_, &clear);
    return rc == T_OK ? encrypted_bags(bags) : rc;
  }

  // In plain contents the first bag decides: a shrouded key is read alone;
  // certificates must all be X.509 certificates with a subject that
  // converts to DN text; key, CRL and nested bags are passed over.
  int plain_bags(const asn1::SafeContents& bags) {
    // Checked first because front() needs at least one bag. Empty contents are valid and add
    // nothing.
    if (bags.empty()) return T_OK;
    const asn1::Oid& first = bags.front().bagId;
    if (first == asn1::oids::kPkcs8ShroudedKeyBag) return key(bags.front());
    if (first == asn1::oids::kKeyBag || first == asn1::oids::kCrlBag ||
        first == asn1::oids::kSafeContentsBag)
      return T_OK;
    if (!(first == asn1::oids::kCertBag)) return kUnknownType;
    for (const asn1::SafeBag& bag : bags) {
      // A certificate bag followed by a key bag, for example, ends with the unknown type, though
      // the certificate before it has already been added.
      if (!(bag.bagId == asn1::oids::kCertBag)) return kUnknownType;
      const int rc = cert(bag, true);
      if (rc != T_OK) return rc;
    }
    return T_OK;
  }

  // Unlike plain contents, each bag is judged by its own type, so keys and certificates may be
  // mixed in any order. Unshrouded keys are taken here too, since the contents around them were
  // encrypted.
  int encrypted_bags(const asn1::SafeContents& bags) {
    for (const asn1::SafeBag& bag : bags) {
      int rc = T_OK;
      if (bag.bagId == asn1::oids::kPkcs8ShroudedKeyBag || bag.bagId == asn1::oids::kKeyBag)
        rc = key(bag);
      else if (bag.bagId == asn1::oids::kCertBag)
        rc = cert(bag, false);
      else if (!(bag.bagId == asn1::oids::kCrlBag || bag.bagId == asn1::oids::kSafeContentsBag))
        rc = kUnknownType;
      if (rc != T_OK) return rc;
    }
    return T_OK;
  }

  // Handles both key bags: a shrouded one is decrypted into clear first, a plain one already holds
  // the PrivateKeyInfo.
  int key(const asn1::SafeBag& bag) {
    CSSM_DATA clear{0, nullptr};
    int rc = T_OK;
    if (bag.bagId == asn1::oids::kPkcs8ShroudedKeyBag) {
      CSSM_DATA in{static_cast<uint32_t>(bag.bagValue.encoding.size()),
                   const_cast<uint8_t*>(bag.bagValue.encoding.data())};
      rc = TI_P12_DecryptShroudedKey(ctx_->verifyCtx, world_, password_, &in, &clear);
    }
    asn1::PrivateKeyInfo info;
    // clear.Data stays null for a plain key bag, and the bag's own value is decoded in its place.
    if (rc == T_OK)
      rc = keys::decode_private_key_info(
          ctx_, clear.Data != nullptr ? view(&clear) : bag.bagValue.encoding, info);
    // Stands before the check of rc so that the decrypted key is wiped even when it does not
    // decode.
    keys::wipe_free(ctx_, &clear);
    if (rc != T_OK) return rc;
    ReadKey k;
    k.key.assign(info.privateKey.begin(), info.privateKey.end());
    // The assignment inside the condition is meant: the search stops at the first attribute that
    // yields R, and hasRandom stays false when none does.
    if (info.attributes)
      for (const asn1::Attribute& a : *info.attributes)
        if ((k.hasRandom = keys::random_of_attribute(a, k.random))) break;
    k.localKeyId = local_key_id_of(bag);
    k.publicKey = public_key_of_key(info);
    // Runs once for every key read, in file order, and before the key joins the result.
    keys::record_key_algorithm(ctx_->verifyCtx, world_, info.privateKeyAlgorithm);
    out_.keys.push_back(std::move(k));
    return T_OK;
  }

  // The flag carries the stricter rules for plain contents: there an SDSI certificate is an
  // unknown type and the subject must convert to text, while in encrypted contents SDSI is skipped
  // and the subject is not checked.
  int cert(const asn1::SafeBag& bag, bool plain) {
    asn1::CertBag value;
    int rc = decode_into(ctx_, bag.bagValue.encoding, value);
    if (rc != T_OK) return rc;
    if (!plain && value.certId == asn1::oids::kSdsiCertificate) return T_OK;
    if (!(value.certId == asn1::oids::kX509Certificate)) return kUnknownType;
    asn1::X509CertificateOctetString der;
    rc = decode_into(ctx_, value.certValue.encoding, der);
    asn1::Certificate certificate;
    if (rc == T_OK) rc = decode_into(ctx_, der, certificate);
    if (rc == T_OK && plain) rc = check_subject(certificate);
    if (rc != T_OK) return rc;
    ReadCert c;
    // Keeps the certificate's octets as they stood in the file. Encoding the decoded form again
    // could change bytes its signature covers.
    c.der.assign(der.begin(), der.end());
    c.localKeyId = local_key_id_of(bag);
    c.publicKey = public_key_of_cert(certificate);
    // Taken before the append, so the first certificate has index 0. Skipped certificates use up
    // no number.
    c.index = static_cast<int>(out_.certs.size());
    c.plain = plain;
    out_.certs.push_back(std::move(c));
    return T_OK;
  }

  // Converts the subject only to learn whether it can be done, and discards the text. The
  // context's last error is put back, and any failure becomes T_ERR_NAME_FORMAT.
  int check_subject(const asn1::Certificate& certificate) {
    char* text = nullptr;
    const int saved = ctx_->lastError;
    const int rc = T_NameToDNText(ctx_, &certificate.tbsCertificate.subject, &text);
    T_Free(ctx_, text);
    ctx_->lastError = saved;
    return rc == T_OK ? T_OK : T_ERR_NAME_FORMAT;
  }

  T_CONTEXT* ctx_;
  T_ASN1_WORLD* world_;
  const char* password_;
  ReadFile& out_;
};

}  // namespace

// The password must not be null, as its length is taken when the file has a MAC. The world is
// declared before the reader that borrows it and so outlives it.
int read_file(T_CONTEXT* ctx, const char* password, const CSSM_DATA* pfx, ReadFile& out) {
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  FileReader reader(ctx, world.get(), password, out);
  return reader.read(view(pfx));
}

}  // namespace tk::p12
