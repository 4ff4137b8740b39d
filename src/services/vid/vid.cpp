/*
 * Rebuilds a VID from an identification number and a random value, and compares it with the one
 * held in a certificate. The direct check hashes the content twice with the digest of the
 * certificate's signature; the hashed route does the first hash in make_hashed_vid and the second
 * in verify_hashed_vid. Both end in vid_of and compare_vid, so what is compared is a complete DER
 * encoding. The entry points check their arguments first, since the helpers dereference them
 * freely, then run the work under TI_Guarded. Real names come from the same identity data as the
 * VID.
 */
#include "services/vid/vid.h"

#include <cstring>
#include <string>

#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/asn1/vid.h"
#include "foundation/asn1/x509_extensions.h"
#include "foundation/facade/digest.h"
#include "foundation/text/base64.h"
#include "foundation/text/cp949.h"
#include "foundation/x509/algorithm.h"
#include "foundation/x509/cert_fields.h"
#include "services/cms/cms_algorithms.h"
#include "services/cms/cms_work_internal.h"
#include "storage/keys/pbe_private_key.h"

namespace {

using tk::cms::Block;
using tk::cms::bytes_of;
using tk::cms::has_bytes;
using tk::cms::view_of;

constexpr int kBadInput = 70001;
// Also reported for a private key that holds no random value.
constexpr int kNoVid = 70016;
// Also what real_name reports when the certificate has no identity data.
constexpr int kVidMismatch = 70017;
constexpr int kNotBase64 = 20010;
constexpr int kBase64Encode = 20009;
constexpr int kDigestFailed = 60006;
constexpr asn1::OidLiteral kSubjectAltName = asn1::oid_literal("2.5.29.17");

bool empty_text(const char* text) { return text == nullptr || text[0] == '\0'; }

// Base64 text into bytes: 20010 for a character outside the alphabet, a
// "=" before the end, or nothing decoded.
int from_base64(T_CONTEXT* ctx, const char* text, asn1::SecretBytes& out) {
  const std::size_t n = std::strlen(text);
  std::size_t end = n;
  while (end > 0 && text[end - 1] == '=') --end;
  for (std::size_t i = 0; i < end; ++i)
    if (!tk::text::is_base64_char(static_cast<uint8_t>(text[i]))) return kNotBase64;
  Block decoded(ctx);
  // The characters have already been checked, so a failure here is reported as lack of memory.
  if (T_Base64Decode(ctx, text, &decoded) != T_OK) return T_ERR_MEMORY;
  // A text made only of "=" leaves end at 0 and the scan above checks nothing, so an empty result
  // has to be caught here.
  if (decoded.empty()) return kNotBase64;
  out.assign(decoded.bytes().begin(), decoded.bytes().end());
  return T_OK;
}

// The encoder's buffer is passed on without a copy and then belongs to the caller. *out is written
// only on success.
int to_base64(T_CONTEXT* ctx, std::span<const uint8_t> bytes, char** out) {
  const CSSM_DATA in = view_of(bytes);
  CSSM_DATA text{0, nullptr};
  if (T_Base64Encode(ctx, &in, &text) != T_OK || text.Data == nullptr) return kBase64Encode;
  *out = reinterpret_cast<char*>(text.Data);
  return T_OK;
}

int digest(T_CONTEXT* ctx, int code, std::span<const uint8_t> data, asn1::SecretBytes& out) {
  const CSSM_DATA in = view_of(data);
  Block d(ctx);
  if (T_Digest(ctx, code, &in, &d) != T_OK) return kDigestFailed;
  out.assign(d.bytes().begin(), d.bytes().end());
  return T_OK;
}

// The number goes in exactly as given: "12-34" and "1234" encode differently and so lead to
// different VIDs. Callers must use the form the certificate was issued with.
int hash_content(T_CONTEXT* ctx, const char* idn, const asn1::SecretBytes& random,
                 asn1::SecretBytes& der) {
  asn1::HashContent content;
  content.idn.value = idn;
  content.randomNum.bytes.assign(random.begin(), random.end());
  return tk::cms::encode_der(ctx, content, der);
}

// The DER VID {H without parameters, virtualID}.
int vid_of(T_CONTEXT* ctx, int code, std::span<const uint8_t> virtualId, tk::cms::Bytes& der) {
  // VIDs are compared as DER bytes, so the algorithm must be encoded without parameters: an
  // explicit NULL would add the bytes 05 00 and change the enclosing lengths, and equal digests
  // would no longer match.
  asn1::VID vid{{}, asn1::OctetString(virtualId.begin(), virtualId.end())};
  if (TI_MakeCmsDigestAlgId(code, &vid.hashAlg) != T_OK) return T_ERR_UNKNOWN_ALGORITHM;
  vid.hashAlg.parameters.reset();
  return tk::cms::encode_der(ctx, vid, der);
}

// The first identity data of the certificate's subjectAltName. noSan when
// the certificate has none, noData when it carries no identity data.
int identify_data(T_CONTEXT* ctx, const asn1::Certificate& cert, int noSan, int noData,
                  asn1::IdentifyData& out) {
  const auto& exts = cert.tbsCertificate.extensions;
  const ObjectID oid = TI_OidView(kSubjectAltName);
  const asn1::Extension* san = exts ? T_FindExtension(ctx->verifyCtx, &*exts, &oid) : nullptr;
  if (san == nullptr) return noSan;
  asn1::SubjectAltName names;
  if (const int rc = tk::cms::decode_der(ctx, san->extnValue, "SubjectAltName", names); rc != 0)
    return rc;
  for (const asn1::GeneralName& name : names) {
    const auto* other = std::get_if<asn1::GeneralName::kOtherName>(&name.value);
    // Other name forms and other otherName types are passed over. The first match settles the
    // result, even when its value does not decode.
    if (other == nullptr || !(other->typeId == asn1::oids::kIdentifyData)) continue;
    return tk::cms::decode_der(ctx, other->value.encoding, "IdentifyData", out);
  }
  return noData;
}

// Only the first userInfos entry is looked at; a VID further down counts as no VID. The stored
// encoding is copied as it stands, not decoded and encoded again.
int cert_vid(T_CONTEXT* ctx, const asn1::Certificate& cert, tk::cms::Bytes& vid) {
  asn1::IdentifyData data;
  if (const int rc = identify_data(ctx, cert, kNoVid, kNoVid, data); rc != T_OK) return rc;
  if (!data.userInfos || data.userInfos->empty()) return kNoVid;
  const asn1::UserInfo& first = data.userInfos->front();
  if (!(first.type == asn1::oids::kVid) || first.value.encoding.empty()) return kNoVid;
  vid.assign(first.value.encoding.begin(), first.value.encoding.end());
  return T_OK;
}

// Compares the certificate's VID with the rebuilt one.
int compare_vid(T_CONTEXT* ctx, const asn1::Certificate& cert, const tk::cms::Bytes& rebuilt) {
  tk::cms::Bytes held;
  if (const int rc = cert_vid(ctx, cert, held); rc != T_OK) return rc;
  // The encoding includes the hash algorithm, so the same digest bytes under another algorithm are
  // a mismatch.
  return plat::ct_equal(held, rebuilt) ? T_OK : kVidMismatch;
}

// The digest of the certificate's signature.
int vid_digest(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::Certificate& cert, int* code) {
  int keyAlg = 0, curve = 0, sigAlg = 0;
  if (T_GetAlgorithmCode(ctx, world, &cert.tbsCertificate.subjectPublicKeyInfo.algorithm,
                         T_ALG_KIND_KEY, &keyAlg, &curve, nullptr) != T_OK ||
      T_GetAlgorithmCode(ctx, world, &cert.signatureAlgorithm, T_ALG_KIND_SIGNATURE, &sigAlg,
                         nullptr, nullptr) != T_OK)
    return T_ERR_UNKNOWN_ALGORITHM;
  *code = -1;
  // The outcome is read from code alone: it is preset to -1, and a value still negative after the
  // call means no digest is known for these algorithms.
  T_GetHashAlgForSig(ctx, keyAlg, curve, sigAlg, code);
  return *code < 0 ? T_ERR_UNKNOWN_ALGORITHM : T_OK;
}

// The random value is decoded before the certificate, so when both are bad the caller gets 20010,
// not 70001.
int verify_vid(T_CONTEXT* ctx, const CSSM_DATA& certData, const char* randomBase64,
               const char* idn) {
  asn1::SecretBytes random;
  if (const int rc = from_base64(ctx, randomBase64, random); rc != T_OK) return rc;
  asn1::SecretBytes content;
  if (const int rc = hash_content(ctx, idn, random, content); rc != T_OK) return rc;
  // The world is declared before the certificate decoded in it, so it is destroyed after it. Keep
  // this order.
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  tk::PduValue<asn1::Certificate> cert(ctx, world.get(), asn1::pdu::kCertificate);
  if (!cert.decode_der_or_base64(certData)) return kBadInput;
  int code = 0;
  if (const int rc = vid_digest(ctx, world.get(), *cert.get(), &code); rc != T_OK) return rc;
  asn1::SecretBytes once, twice;
  // The second pass hashes the raw bytes of the first, not a hex or Base64 text of them: 20 bytes
  // in the case of SHA-1.
  if (int rc = digest(ctx, code, content, once);
      rc != T_OK || (rc = digest(ctx, code, once, twice)) != T_OK)
    return rc;
  tk::cms::Bytes rebuilt;
  if (const int rc = vid_of(ctx, code, twice, rebuilt); rc != T_OK) return rc;
  return compare_vid(ctx, *cert.get(), rebuilt);
}

int make_hashed_vid(T_CONTEXT* ctx, const char* randomBase64, const char* idn, char** out) {
  asn1::SecretBytes random;
  if (const int rc = from_base64(ctx, randomBase64, random); rc != T_OK) return rc;
  asn1::SecretBytes content, hvid;
  if (const int rc = hash_content(ctx, idn, random, content); rc != T_OK) return rc;
  // The digest is fixed to SHA-1 here and in verify_hashed_vid, since no certificate is at hand to
  // choose one. Both must change together.
  if (const int rc = digest(ctx, T_HASH_SHA1, content, hvid); rc != T_OK) return rc;
  return to_base64(ctx, hvid, out);
}

int verify_hashed_vid(T_CONTEXT* ctx, const CSSM_DATA& certData, const char* hvidBase64) {
  asn1::SecretBytes hvid, twice;
  if (const int rc = from_base64(ctx, hvidBase64, hvid); rc != T_OK) return rc;
  // The decoded input is already the first hash, so one more pass gives the virtualID. As vid_of
  // then writes SHA-1 as the algorithm, a certificate whose VID names another digest gives 70017.
  if (const int rc = digest(ctx, T_HASH_SHA1, hvid, twice); rc != T_OK) return rc;
  tk::cms::Bytes rebuilt;
  if (const int rc = vid_of(ctx, T_HASH_SHA1, twice, rebuilt); rc != T_OK) return rc;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  tk::PduValue<asn1::Certificate> cert(ctx, world.get(), asn1::pdu::kCertificate);
  if (!cert.decode_der_or_base64(certData)) return kBadInput;
  return compare_vid(ctx, *cert.get(), rebuilt);
}

// Copies a CP949 text into room bytes, cut before a character that does
// not fit whole.
void copy_cut(const std::string& text, char* out, std::size_t room) {
  // room must be at least 1, or room - 1 wraps around. With room 100, a two-byte character
  // starting at 98 would end at 100, past the 99 usable bytes, so the text ends at 98; a one-byte
  // character there still fits. A lead byte with nothing after it is dropped.
  std::size_t n = 0;
  while (n < text.size()) {
    const std::size_t width = static_cast<uint8_t>(text[n]) >= 0x81 ? 2 : 1;
    if (n + width > room - 1 || n + width > text.size()) break;
    n += width;
  }
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

int real_name(T_CONTEXT* ctx, const CSSM_DATA& certData, char* out) {
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  tk::PduValue<asn1::Certificate> cert(ctx, world.get(), asn1::pdu::kCertificate);
  if (!cert.decode_der_or_base64(certData)) return T_ERR_CERT_DECODE;
  asn1::IdentifyData data;
  if (const int rc = identify_data(ctx, *cert.get(), kVidMismatch, kVidMismatch, data); rc != T_OK)
    return rc;
  const std::string& utf8 = data.realName.value;
  // The cast only serves the record's non-const pointer; the record is a view into data, which
  // must outlive the conversion.
  const CSSM_DATA in{static_cast<uint32_t>(utf8.size()),
                     reinterpret_cast<uint8_t*>(const_cast<char*>(utf8.data()))};
  char* text = nullptr;
  if (T_Utf8ToCp949(ctx, &in, &text) != T_OK || text == nullptr) return T_ERR_MEMORY;
  copy_cut(text, out, T_REAL_NAME_SIZE);
  T_Free(ctx, text);
  return T_OK;
}

}  // namespace

int T_VerifyVid(T_CONTEXT* ctx, const CSSM_DATA* cert, const char* randomBase64, const char* idn) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (!has_bytes(cert) || empty_text(randomBase64) || empty_text(idn))
    return TI_SetResult(ctx, kBadInput);
  return TI_SetResult(ctx, TI_Guarded([&] { return verify_vid(ctx, *cert, randomBase64, idn); }));
}

int T_MakeHashedVid(T_CONTEXT* ctx, const char* randomBase64, const char* idn, char** hvidBase64) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (empty_text(randomBase64) || empty_text(idn) || hvidBase64 == nullptr)
    return TI_SetResult(ctx, kBadInput);
  return TI_SetResult(
      ctx, TI_Guarded([&] { return make_hashed_vid(ctx, randomBase64, idn, hvidBase64); }));
}

int T_VerifyHashedVid(T_CONTEXT* ctx, const CSSM_DATA* cert, const char* hvidBase64) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (!has_bytes(cert) || empty_text(hvidBase64)) return TI_SetResult(ctx, kBadInput);
  return TI_SetResult(ctx, TI_Guarded([&] { return verify_hashed_vid(ctx, *cert, hvidBase64); }));
}

int T_GetVidRandomFromKey(T_CONTEXT* ctx, const CSSM_DATA* encryptedKey, const char* password,
                          char** randomBase64) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (!has_bytes(encryptedKey) || empty_text(password) || randomBase64 == nullptr)
    return TI_SetResult(ctx, kBadInput);
  Block key(ctx);
  Block random(ctx);
  if (const int rc = T_PBE_DecryptPrivateKey(ctx, password, encryptedKey, &key, &random);
      rc != T_OK)
    return rc;
  // Only the random value is wanted, so the decrypted key is released before anything else is
  // done.
  key.reset();
  if (random.empty()) return TI_SetResult(ctx, kNoVid);
  return TI_SetResult(ctx,
                      TI_Guarded([&] { return to_base64(ctx, random.bytes(), randomBase64); }));
}

int T_GetRealNameFromCert(T_CONTEXT* ctx, const CSSM_DATA* cert, char* name) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (!has_bytes(cert) || name == nullptr) return TI_SetResult(ctx, kBadInput);
  return TI_SetResult(ctx, TI_Guarded([&] { return real_name(ctx, *cert, name); }));
}

int TI_GetVidFromCert(T_CONTEXT* ctx, const CSSM_DATA* cert, CSSM_DATA* vid) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (!has_bytes(cert) || vid == nullptr) return TI_SetResult(ctx, kBadInput);
  return TI_SetResult(ctx, TI_Guarded([&] {
                        tk::WorkingWorld world(ctx);
                        if (!world.ok()) return T_ERR_ASN1_INIT;
                        tk::PduValue<asn1::Certificate> c(ctx, world.get(),
                                                          asn1::pdu::kCertificate);
                        if (!c.decode_der_or_base64(*cert)) return kBadInput;
                        tk::cms::Bytes der;
                        if (const int rc = cert_vid(ctx, *c.get(), der); rc != T_OK) return rc;
                        // The caller's record is filled only once a VID has been found; the
                        // earlier returns leave it untouched.
                        return tk::cms::copy_block(ctx, der, vid);
                      }));
}
