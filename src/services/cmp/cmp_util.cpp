// Blocks, texts and the key operations the CMP messages share.
#include <algorithm>
#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/facade/pubkey.h"
#include "foundation/facade/symmetric.h"
#include "foundation/text/cp949.h"
#include "foundation/x509/algorithm.h"
#include "foundation/x509/wtls.h"
#include "foundation/facade/signature.h"
#include "plat/secure.h"
#include "services/cmp/cmp_internal.h"

namespace tk::cmp {

namespace {
// Holds the helpers that the CMP code builds on: owned memory blocks, bounded text copies, the
// public key of a certificate, and encryption with a symmetric or a public key. set_block and
// wipe_block set the ownership rule for CSSM_DATA: a block is allocated from the context, wiped
// before it is freed, and left empty afterwards. user_cert_key tries a certificate as X.509 first
// and as WTLS second, and puts either into the same CertKey. The encryption helpers copy their
// output into Bytes, while the decryption helpers hand over an allocated block that the caller
// must release.
constexpr int kErrKeyEncrypt = 30029;
constexpr int kErrDesEncrypt = 30032;
}  // namespace

bool set_block(T_CONTEXT* ctx, CSSM_DATA* dst, std::span<const uint8_t> bytes) {
  // The old block goes first, so bytes must not point into dst, and dst must be empty or owned on
  // entry. Empty input leaves dst empty and counts as success; false means that the allocation
  // failed, again with dst empty.
  wipe_block(ctx, dst);
  if (bytes.empty()) return true;
  auto* p = static_cast<uint8_t*>(T_Alloc(ctx, 1, static_cast<uint32_t>(bytes.size())));
  if (p == nullptr) return false;
  std::memcpy(p, bytes.data(), bytes.size());
  *dst = CSSM_DATA{static_cast<uint32_t>(bytes.size()), p};
  return true;
}

void wipe_block(T_CONTEXT* ctx, CSSM_DATA* d) {
  if (d == nullptr) return;
  // The wipe needs the pointer and length, so it comes before the free. Resetting the struct lets
  // the same block be passed in again without a second release.
  if (d->Data != nullptr) plat::secure_wipe(d->Data, d->Length);
  T_Free(ctx, d->Data);
  *d = CSSM_DATA{};
}

void copy_text(char* dst, std::size_t size, std::string_view text) {
  if (dst == nullptr || size == 0) return;
  // One byte is kept for the terminator and the rest is cut without notice: size 5 and "abcdef"
  // give "abcd". Callers for whom a cut text is wrong must check the length first.
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

// Returns only the first entry of the free text, converted from UTF-8 to CP949. A missing text and
// a failed conversion both give an empty string. The buffer is allocated and freed with the same
// null context.
std::string first_text(const std::optional<asn1::PKIFreeText>& text) {
  if (!text || text->empty()) return {};
  const std::string& utf8 = text->front().value;
  const CSSM_DATA in = borrow({reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()});
  char* cp949 = nullptr;
  if (T_Utf8ToCp949(nullptr, &in, &cp949) != T_OK || cp949 == nullptr) return {};
  std::string out(cp949);
  T_Free(nullptr, cp949);
  return out;
}

bool signed_request(const T_CMP_REQUEST& request) {
  return request.kind == T_CMP_KIND_UPDATE || request.kind == T_CMP_KIND_REVOKE;
}

// Goes with signed_request: only update and revocation have a current set. Any kind other than
// revocation falls to the update's set, so check the kind first.
const T_CMP_USER_CERTS& current_set(const T_CMP_REQUEST& request) {
  return request.kind == T_CMP_KIND_REVOKE ? request.revoke.current : request.update.current;
}

// The order of the tests sorts the codes: KCDSA codes first, then the one ECDSA code, and whatever
// is left, unknown codes included, counts as RSA.
int key_class_of(int pkAlg) {
  if (TI_IsKcdsaCode(pkAlg)) return T_KEY_ALG_KCDSA;
  if (pkAlg == T_PK_ECDSA_SHA1) return T_KEY_ALG_EC;
  return T_KEY_ALG_RSA;
}

// Fills out in two steps, algorithm first and public key second. If the second step fails, out
// already holds the class, curve and parameters, which is why user_cert_key resets it before
// trying another format.
int cert_key(T_CONTEXT* ctx, const CSSM_DATA& cert, CertKey* out) {
  CSSM_DATA params{};
  int code = 0;
  int curve = 0;
  if (T_GetCertKeyAlgorithm(ctx, &cert, T_ALG_KIND_KEY, &code, &curve, &params) != T_OK) {
    T_Free(ctx, params.Data);
    return T_ERR_CERT_DECODE;
  }
  out->keyClass = code;
  out->curve = curve;
  out->params.assign(params.Data, params.Data + params.Length);
  T_Free(ctx, params.Data);
  CSSM_DATA key{};
  if (T_GetCertPublicKey(ctx, &cert, &key) != T_OK) return T_ERR_CERT_DECODE;
  out->publicKey.assign(key.Data, key.Data + key.Length);
  T_Free(ctx, key.Data);
  return T_OK;
}

namespace {

// The key of a WTLS certificate: RSA rebuilt from its modulus and exponent,
// or the EC point on the certificate's curve (5 when it names none).
int wtls_cert_key(T_CONTEXT* ctx, const CSSM_DATA& cert, CertKey* out) {
  T_WTLS_CERT* w = nullptr;
  int used = 0;
  // The decoder reports success as 1, not as T_OK. A certificate longer than the codec area is
  // turned away before decoding.
  if (cert.Length > static_cast<uint32_t>(T_WTLS_CODEC_AREA) ||
      T_WTLS_DecodeCert(WTLS_TYPE_CERTIFICATE, cert.Data, static_cast<int>(cert.Length), &w,
                        &used) != 1)
    return T_ERR_CERT_DECODE;
  const WTLS_TO_BE_SIGNED& tbs = w->toBeSigned;
  // The error is the starting value, so a key type not handled below, an empty EC point or a
  // failed RSA rebuild all end as a decode error, and the decoded certificate is still freed at
  // the end.
  int rc = T_ERR_CERT_DECODE;
  if (tbs.publicKeyType == WTLS_KEY_RSA) {
    uint8_t* der = nullptr;
    int length = 0;
    if (T_MakeRSAPublicKey(ctx, tbs.rsaKey.exponent.data, tbs.rsaKey.exponent.length,
                           tbs.rsaKey.modulus.data, tbs.rsaKey.modulus.length, &der,
                           &length) == T_OK &&
        der != nullptr) {
      out->keyClass = T_KEY_ALG_RSA;
      out->curve = 0;
      out->publicKey.assign(der, der + length);
      rc = T_OK;
    }
    T_Free(ctx, der);
  } else if ((tbs.publicKeyType == WTLS_KEY_ECDSA || tbs.publicKeyType == WTLS_KEY_ECDH) &&
             tbs.ecKey.point.point.length > 0) {
    const int curve = T_GetWTLSCertCurveId(ctx, w);
    out->keyClass = T_KEY_ALG_EC;
    out->curve = curve > 0 ? curve : 5;
    const WTLS_OPAQUE8& point = tbs.ecKey.point.point;
    out->publicKey.assign(point.data, point.data + point.length);
    rc = T_OK;
  }
  out->params.clear();
  T_WTLS_FreeCert(WTLS_TYPE_CERTIFICATE, w);
  return rc;
}

}  // namespace

// The WTLS decoder is tried only when the CA is a WTLS one and the X.509 reading has failed; an
// X.509 certificate from such a CA is thus still accepted.
int user_cert_key(T_CONTEXT* ctx, const CSSM_DATA& cert, bool wtlsCa, CertKey* out) {
  if (empty(cert)) return T_ERR_CERT_DECODE;
  if (cert_key(ctx, cert, out) == T_OK) return T_OK;
  *out = CertKey{};
  return wtlsCa ? wtls_cert_key(ctx, cert, out) : T_ERR_CERT_DECODE;
}

int protection_sig_alg(T_CONTEXT* ctx, int keyClass, int curve, int protectionAlg, int* sigAlg) {
  if (T_GetSigAlgForKey(ctx, keyClass, curve, protectionAlg, sigAlg, nullptr) != T_OK)
    return T_ERR_UNKNOWN_ALGORITHM;
  return T_OK;
}

namespace {

// Both directions take their parameters from here, so mode and IV agree. The result only borrows
// the key bytes, which must outlive its use.
T_CIPHER_PARAM des_param(std::span<const uint8_t> key) {
  T_CIPHER_PARAM p{};
  p.algorithm = T_CIPHER_DES;
  p.mode = T_MODE_OFB;
  p.keyLength = static_cast<int32_t>(key.size());
  p.key = key.data();
  p.ivLength = 8;
  p.iv = reinterpret_cast<const uint8_t*>(kArchiveIvText.data());
  return p;
}

}  // namespace

int des_encrypt(T_CONTEXT* ctx, std::span<const uint8_t> key, std::span<const uint8_t> in,
                Bytes* out) {
  const T_CIPHER_PARAM p = des_param(key);
  const CSSM_DATA plain = borrow(in);
  CSSM_DATA cipher{};
  if (T_SymmetricEncrypt(ctx, &p, &plain, &cipher) != T_OK) return kErrDesEncrypt;
  out->assign(cipher.Data, cipher.Data + cipher.Length);
  T_Free(ctx, cipher.Data);
  return T_OK;
}

// Unlike des_encrypt, this returns the cipher layer's own code and leaves the clear text in a
// block that the caller should release with wipe_block.
int des_decrypt(T_CONTEXT* ctx, std::span<const uint8_t> key, std::span<const uint8_t> in,
                CSSM_DATA* out) {
  const T_CIPHER_PARAM p = des_param(key);
  const CSSM_DATA cipher = borrow(in);
  return T_SymmetricDecrypt(ctx, &p, &cipher, out);
}

// The curve matters only for an EC key; RSA ignores it. A failure of either kind becomes
// kErrKeyEncrypt and leaves out as it was.
int encrypt_to(T_CONTEXT* ctx, bool ec, int curve, std::span<const uint8_t> publicKey,
               std::span<const uint8_t> in, Bytes* out) {
  const CSSM_DATA key = borrow(publicKey);
  const CSSM_DATA plain = borrow(in);
  CSSM_DATA cipher{};
  const int rc = ec ? T_EC_Encrypt(ctx, curve, &key, &plain, &cipher)
                    : T_RSA_PublicEncrypt(ctx, &key, &plain, &cipher, 2);
  if (rc != T_OK) {
    T_Free(ctx, cipher.Data);
    return kErrKeyEncrypt;
  }
  out->assign(cipher.Data, cipher.Data + cipher.Length);
  T_Free(ctx, cipher.Data);
  return T_OK;
}

int decrypt_with(T_CONTEXT* ctx, bool ec, int curve, const CSSM_DATA& privateKey,
                 std::span<const uint8_t> in, CSSM_DATA* out) {
  const CSSM_DATA cipher = borrow(in);
  return ec ? T_EC_Decrypt(ctx, curve, &privateKey, &cipher, out)
            : T_RSA_PrivateDecrypt(ctx, &privateKey, &cipher, out);
}

}  // namespace tk::cmp
