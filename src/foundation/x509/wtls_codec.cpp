// The WTLS certificate format, one reader, writer and release per element.
// Reads are bounded by the input held in the codec, writes by its area; a
// cursor moves only past what was handled in full.
#include <cstring>

#include "env/alloc.h"
#include "foundation/x509/wtls.h"

namespace {

constexpr int kOk = 1;
constexpr int kFail = -1;

int result(bool ok) { return ok ? kOk : kFail; }

// Testing offset first keeps the unsigned subtraction from wrapping, and comparing n with what is
// left avoids an overflowing offset + n. With length 10 and offset 8, n = 2 passes and n = 3
// fails.
bool has(const T_WTLS_CODEC* c, uint32_t n) {
  return c->offset <= c->length && n <= c->length - c->offset;
}
// The same test against the whole area; length describes input and plays no part in writing.
bool room(const T_WTLS_CODEC* c, uint32_t n) {
  return c->offset <= T_WTLS_CODEC_AREA && n <= T_WTLS_CODEC_AREA - c->offset;
}

// Most significant byte first: 01 2C gives 1 << 8 | 0x2C = 300. The size is checked once for the
// whole number, so a short input moves nothing and leaves v as it was. bytes may be at most 4, the
// width of v.
bool read_be(T_WTLS_CODEC* c, int bytes, uint32_t& v) {
  if (!has(c, static_cast<uint32_t>(bytes))) return false;
  v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | c->data[c->offset++];
  return true;
}
bool read_u8(T_WTLS_CODEC* c, uint8_t& v) {
  uint32_t x = 0;
  if (!read_be(c, 1, x)) return false;
  v = static_cast<uint8_t>(x);
  return true;
}
bool read_u16(T_WTLS_CODEC* c, uint16_t& v) {
  uint32_t x = 0;
  if (!read_be(c, 2, x)) return false;
  v = static_cast<uint16_t>(x);
  return true;
}
bool read_u32(T_WTLS_CODEC* c, uint32_t& v) { return read_be(c, 4, v); }

// n bytes into a new block (none for 0).
bool read_block(T_WTLS_CODEC* c, uint32_t n, uint8_t*& block) {
  // Cleared before the tests so that a failed read leaves null for the release functions. An old
  // block is not freed here, so the element must come in empty.
  block = nullptr;
  if (!has(c, n)) return false;
  if (n == 0) return true;
  block = static_cast<uint8_t*>(T_Alloc(nullptr, 1, n));
  if (block == nullptr) return false;
  std::memcpy(block, c->data + c->offset, n);
  c->offset += n;
  return true;
}
bool read_raw(T_WTLS_CODEC* c, uint8_t* out, uint32_t n) {
  if (!has(c, n)) return false;
  std::memcpy(out, c->data + c->offset, n);
  c->offset += n;
  return true;
}

// Mirror of read_be: the highest byte goes first, so 300 in two bytes is written as 01 2C. Bits
// above the given width are dropped without an error, so the value has to fit it.
bool write_be(T_WTLS_CODEC* c, int bytes, uint32_t v) {
  if (!room(c, static_cast<uint32_t>(bytes))) return false;
  for (int i = bytes - 1; i >= 0; --i) c->data[c->offset++] = static_cast<uint8_t>(v >> (8 * i));
  return true;
}
bool write_bytes(T_WTLS_CODEC* c, const uint8_t* data, uint32_t n) {
  if (n != 0 && data == nullptr) return false;  // a length without its bytes
  if (!room(c, n)) return false;
  // memcpy must not be given a null pointer even for 0 bytes, and an empty element may have one.
  if (n != 0) std::memcpy(c->data + c->offset, data, n);
  c->offset += n;
  return true;
}

// Takes the pointer by reference to null it, so a second release only hands null to T_Free.
void free_block(uint8_t*& block) {
  T_Free(nullptr, block);
  block = nullptr;
}

// The elements that make up explicit EC parameters, in their order.
bool unpack_field(WTLS_EC_PARAMETERS* e, T_WTLS_CODEC* c) {
  if (!read_u8(c, e->fieldType)) return false;
  // A prime field ends after this one string; m and the basis exist only for characteristic two.
  if (e->fieldType == WTLS_FIELD_PRIME) return TI_WTLS_UnpackOpaque8(&e->prime, c) == kOk;
  if (e->fieldType != WTLS_FIELD_CHARACTERISTIC_TWO) return false;
  if (!read_u16(c, e->m) || !read_u8(c, e->basis)) return false;
  // The basis decides how much follows: the whole field takes 4 bytes for a normal basis, 6 for a
  // trinomial and 10 for a pentanomial, while a polynomial brings its own length byte.
  switch (e->basis) {
    case WTLS_BASIS_NORMAL:
      return true;
    case WTLS_BASIS_TRINOMIAL:
      return read_u16(c, e->k1);
    case WTLS_BASIS_PENTANOMIAL:
      return read_u16(c, e->k1) && read_u16(c, e->k2) && read_u16(c, e->k3);
    case WTLS_BASIS_POLYNOMIAL:
      return TI_WTLS_UnpackOpaque8(&e->polynomial, c) == kOk;
    default:
      return false;
  }
}

// Must write the layout unpack_field reads; a case added to one needs its twin in the other.
bool pack_field(const WTLS_EC_PARAMETERS* e, T_WTLS_CODEC* c) {
  if (!write_be(c, 1, e->fieldType)) return false;
  if (e->fieldType == WTLS_FIELD_PRIME) return TI_WTLS_PackOpaque8(&e->prime, c) == kOk;
  if (e->fieldType != WTLS_FIELD_CHARACTERISTIC_TWO) return false;
  if (!write_be(c, 2, e->m) || !write_be(c, 1, e->basis)) return false;
  switch (e->basis) {
    case WTLS_BASIS_NORMAL:
      return true;
    case WTLS_BASIS_TRINOMIAL:
      return write_be(c, 2, e->k1);
    case WTLS_BASIS_PENTANOMIAL:
      return write_be(c, 2, e->k1) && write_be(c, 2, e->k2) && write_be(c, 2, e->k3);
    case WTLS_BASIS_POLYNOMIAL:
      return TI_WTLS_PackOpaque8(&e->polynomial, c) == kOk;
    default:
      return false;
  }
}

bool is_ec_key(uint8_t keyType) { return keyType == WTLS_KEY_ECDH || keyType == WTLS_KEY_ECDSA; }

}  // namespace

// ---- opaque byte strings

int TI_WTLS_UnpackOpaque8(WTLS_OPAQUE8* e, T_WTLS_CODEC* c) {
  // The length byte lands in e->length before the block is read, so after a failure a non-zero
  // length can stand beside null data. Code that uses an opaque string must look at data too.
  return result(read_u8(c, e->length) && read_block(c, e->length, e->data));
}
int TI_WTLS_PackOpaque8(const WTLS_OPAQUE8* e, T_WTLS_CODEC* c) {
  return result(write_be(c, 1, e->length) && write_bytes(c, e->data, e->length));
}
void TI_WTLS_FreeOpaque8(WTLS_OPAQUE8* e) {
  free_block(e->data);
  e->length = 0;
}

// Same scheme with a two-byte length, for up to 65535 bytes: 01 00 announces 256.
int TI_WTLS_UnpackOpaque16(WTLS_OPAQUE16* e, T_WTLS_CODEC* c) {
  return result(read_u16(c, e->length) && read_block(c, e->length, e->data));
}
int TI_WTLS_PackOpaque16(const WTLS_OPAQUE16* e, T_WTLS_CODEC* c) {
  return result(write_be(c, 2, e->length) && write_bytes(c, e->data, e->length));
}
void TI_WTLS_FreeOpaque16(WTLS_OPAQUE16* e) {
  free_block(e->data);
  e->length = 0;
}

// ---- identifiers

int TI_WTLS_UnpackIdentifier(WTLS_IDENTIFIER* e, T_WTLS_CODEC* c) {
  if (!read_u8(c, e->type)) return kFail;
  // The type picks the fields that are set. The others keep what they had, so name must start out
  // null for a later release to work.
  switch (e->type) {
    case WTLS_ID_NULL:
      return kOk;
    case WTLS_ID_TEXT:
      return result(read_u16(c, e->characterSet) && TI_WTLS_UnpackOpaque8(&e->name, c) == kOk);
    case WTLS_ID_BINARY:
    case WTLS_ID_X509_NAME:
      return TI_WTLS_UnpackOpaque8(&e->name, c);
    case WTLS_ID_KEY_HASH_SHA:
      // The hash has a fixed size and no length byte; a short input fails without touching
      // keyHash.
      return result(read_raw(c, e->keyHash, sizeof e->keyHash));
    default:
      return kFail;
  }
}
int TI_WTLS_PackIdentifier(const WTLS_IDENTIFIER* e, T_WTLS_CODEC* c) {
  if (!write_be(c, 1, e->type)) return kFail;
  switch (e->type) {
    case WTLS_ID_NULL:
      return kOk;
    case WTLS_ID_TEXT:
      return result(write_be(c, 2, e->characterSet) && TI_WTLS_PackOpaque8(&e->name, c) == kOk);
    case WTLS_ID_BINARY:
    case WTLS_ID_X509_NAME:
      return TI_WTLS_PackOpaque8(&e->name, c);
    case WTLS_ID_KEY_HASH_SHA:
      return result(write_bytes(c, e->keyHash, sizeof e->keyHash));
    default:
      return kFail;
  }
}
// name is the one part on the heap; keyHash lies inside the struct.
void TI_WTLS_FreeIdentifier(WTLS_IDENTIFIER* e) { TI_WTLS_FreeOpaque8(&e->name); }

// ---- Diffie-Hellman and EC parameters

int TI_WTLS_UnpackDHParameters(WTLS_DH_PARAMETERS* e, T_WTLS_CODEC* c) {
  // && runs left to right and stops at the first failure, so the order of the terms is the order
  // of the bytes in the format. Other readers and writers here rely on this too; reordering terms
  // changes the encoding.
  return result(read_u8(c, e->e) && TI_WTLS_UnpackOpaque16(&e->p, c) == kOk &&
                TI_WTLS_UnpackOpaque16(&e->g, c) == kOk);
}
int TI_WTLS_PackDHParameters(const WTLS_DH_PARAMETERS* e, T_WTLS_CODEC* c) {
  return result(write_be(c, 1, e->e) && TI_WTLS_PackOpaque16(&e->p, c) == kOk &&
                TI_WTLS_PackOpaque16(&e->g, c) == kOk);
}
void TI_WTLS_FreeDHParameters(WTLS_DH_PARAMETERS* e) {
  TI_WTLS_FreeOpaque16(&e->p);
  TI_WTLS_FreeOpaque16(&e->g);
}

int TI_WTLS_UnpackECCurve(WTLS_EC_CURVE* e, T_WTLS_CODEC* c) {
  return result(TI_WTLS_UnpackOpaque8(&e->a, c) == kOk && TI_WTLS_UnpackOpaque8(&e->b, c) == kOk &&
                TI_WTLS_UnpackOpaque8(&e->seed, c) == kOk);
}
int TI_WTLS_PackECCurve(const WTLS_EC_CURVE* e, T_WTLS_CODEC* c) {
  return result(TI_WTLS_PackOpaque8(&e->a, c) == kOk && TI_WTLS_PackOpaque8(&e->b, c) == kOk &&
                TI_WTLS_PackOpaque8(&e->seed, c) == kOk);
}
void TI_WTLS_FreeECCurve(WTLS_EC_CURVE* e) {
  TI_WTLS_FreeOpaque8(&e->a);
  TI_WTLS_FreeOpaque8(&e->b);
  TI_WTLS_FreeOpaque8(&e->seed);
}

int TI_WTLS_UnpackECPoint(WTLS_EC_POINT* e, T_WTLS_CODEC* c) {
  return TI_WTLS_UnpackOpaque8(&e->point, c);
}
int TI_WTLS_PackECPoint(const WTLS_EC_POINT* e, T_WTLS_CODEC* c) {
  return TI_WTLS_PackOpaque8(&e->point, c);
}
void TI_WTLS_FreeECPoint(WTLS_EC_POINT* e) { TI_WTLS_FreeOpaque8(&e->point); }

int TI_WTLS_UnpackECParameters(WTLS_EC_PARAMETERS* e, T_WTLS_CODEC* c) {
  return result(unpack_field(e, c) && TI_WTLS_UnpackECCurve(&e->curve, c) == kOk &&
                TI_WTLS_UnpackECPoint(&e->basePoint, c) == kOk &&
                TI_WTLS_UnpackOpaque8(&e->order, c) == kOk &&
                TI_WTLS_UnpackOpaque8(&e->cofactor, c) == kOk);
}
int TI_WTLS_PackECParameters(const WTLS_EC_PARAMETERS* e, T_WTLS_CODEC* c) {
  return result(pack_field(e, c) && TI_WTLS_PackECCurve(&e->curve, c) == kOk &&
                TI_WTLS_PackECPoint(&e->basePoint, c) == kOk &&
                TI_WTLS_PackOpaque8(&e->order, c) == kOk &&
                TI_WTLS_PackOpaque8(&e->cofactor, c) == kOk);
}
// Releases prime and polynomial whatever fieldType says: one read fills at most one of them, and
// the other must be null.
void TI_WTLS_FreeECParameters(WTLS_EC_PARAMETERS* e) {
  TI_WTLS_FreeOpaque8(&e->prime);
  TI_WTLS_FreeOpaque8(&e->polynomial);
  TI_WTLS_FreeECCurve(&e->curve);
  TI_WTLS_FreeECPoint(&e->basePoint);
  TI_WTLS_FreeOpaque8(&e->order);
  TI_WTLS_FreeOpaque8(&e->cofactor);
}

// ---- parameter sets and specifiers

int TI_WTLS_UnpackParameterSet(WTLS_PARAMETER_SET* e, uint8_t keyType, T_WTLS_CODEC* c) {
  if (!read_u16(c, e->length)) return kFail;
  if (keyType == WTLS_KEY_RSA) return kOk;
  if (keyType == WTLS_KEY_ECDH) return TI_WTLS_UnpackDHParameters(&e->dh, c);
  if (keyType == WTLS_KEY_ECDSA) return TI_WTLS_UnpackECParameters(&e->ec, c);
  return kFail;
}
int TI_WTLS_PackParameterSet(const WTLS_PARAMETER_SET* e, uint8_t keyType, T_WTLS_CODEC* c) {
  // The length counts the set with its own two bytes: written last.
  const uint32_t start = c->offset;
  // Reserves the two length bytes, which also proves that the patch below stays inside the area.
  if (!write_be(c, 2, 0)) return kFail;
  bool ok = keyType == WTLS_KEY_RSA;
  if (keyType == WTLS_KEY_ECDH) ok = TI_WTLS_PackDHParameters(&e->dh, c) == kOk;
  if (keyType == WTLS_KEY_ECDSA) ok = TI_WTLS_PackECParameters(&e->ec, c) == kOk;
  // A DH set with a 2-byte p and a 1-byte g takes 2 + 1 + (2 + 2) + (2 + 1) = 12 bytes, stored as
  // 00 0C; an RSA set is its length alone, stored as 00 02.
  const uint32_t size = c->offset - start;
  if (!ok || size > UINT16_MAX) return kFail;
  c->data[start] = static_cast<uint8_t>(size >> 8);
  c->data[start + 1] = static_cast<uint8_t>(size);
  return kOk;
}
// Takes no key type, so it releases both kinds; the one not filled must hold null pointers.
void TI_WTLS_FreeParameterSet(WTLS_PARAMETER_SET* e) {
  TI_WTLS_FreeDHParameters(&e->dh);
  TI_WTLS_FreeECParameters(&e->ec);
}

int TI_WTLS_UnpackParameterSpecifier(WTLS_PARAMETER_SPECIFIER* e, uint8_t keyType,
                                     T_WTLS_CODEC* c) {
  if (!read_u8(c, e->index)) return kFail;
  // With another index the byte is all there is, and set stays as it was.
  if (e->index != WTLS_EXPLICIT_PARAMETERS) return kOk;
  return TI_WTLS_UnpackParameterSet(&e->set, keyType, c);
}
int TI_WTLS_PackParameterSpecifier(const WTLS_PARAMETER_SPECIFIER* e, uint8_t keyType,
                                   T_WTLS_CODEC* c) {
  if (!write_be(c, 1, e->index)) return kFail;
  if (e->index != WTLS_EXPLICIT_PARAMETERS) return kOk;
  return TI_WTLS_PackParameterSet(&e->set, keyType, c);
}
void TI_WTLS_FreeParameterSpecifier(WTLS_PARAMETER_SPECIFIER* e) {
  TI_WTLS_FreeParameterSet(&e->set);
}

// ---- public keys

int TI_WTLS_UnpackRSAPublicKey(WTLS_RSA_PUBLIC_KEY* e, T_WTLS_CODEC* c) {
  // The exponent comes before the modulus here, the reverse of the DER RSAPublicKey.
  return result(TI_WTLS_UnpackOpaque16(&e->exponent, c) == kOk &&
                TI_WTLS_UnpackOpaque16(&e->modulus, c) == kOk);
}
int TI_WTLS_PackRSAPublicKey(const WTLS_RSA_PUBLIC_KEY* e, T_WTLS_CODEC* c) {
  return result(TI_WTLS_PackOpaque16(&e->exponent, c) == kOk &&
                TI_WTLS_PackOpaque16(&e->modulus, c) == kOk);
}
void TI_WTLS_FreeRSAPublicKey(WTLS_RSA_PUBLIC_KEY* e) {
  TI_WTLS_FreeOpaque16(&e->exponent);
  TI_WTLS_FreeOpaque16(&e->modulus);
}

int TI_WTLS_UnpackECPublicKey(WTLS_EC_PUBLIC_KEY* e, T_WTLS_CODEC* c) {
  return TI_WTLS_UnpackECPoint(&e->point, c);
}
int TI_WTLS_PackECPublicKey(const WTLS_EC_PUBLIC_KEY* e, T_WTLS_CODEC* c) {
  return TI_WTLS_PackECPoint(&e->point, c);
}
void TI_WTLS_FreeECPublicKey(WTLS_EC_PUBLIC_KEY* e) { TI_WTLS_FreeECPoint(&e->point); }

// ---- the certificate

int TI_WTLS_UnpackToBeSigned(WTLS_TO_BE_SIGNED* e, T_WTLS_CODEC* c) {
  // publicKeyType is read before the parameters because explicit ones carry no tag of their own
  // and are laid out by key type.
  if (!read_u8(c, e->version) || !read_u8(c, e->signatureAlgorithm) ||
      TI_WTLS_UnpackIdentifier(&e->issuer, c) != kOk || !read_u32(c, e->validNotBefore) ||
      !read_u32(c, e->validNotAfter) || TI_WTLS_UnpackIdentifier(&e->subject, c) != kOk ||
      !read_u8(c, e->publicKeyType) ||
      TI_WTLS_UnpackParameterSpecifier(&e->parameters, e->publicKeyType, c) != kOk)
    return kFail;
  if (e->publicKeyType == WTLS_KEY_RSA) return TI_WTLS_UnpackRSAPublicKey(&e->rsaKey, c);
  if (is_ec_key(e->publicKeyType)) return TI_WTLS_UnpackECPublicKey(&e->ecKey, c);
  // Reached by an unknown key type whose parameters were not explicit; with explicit ones the
  // parameter set has already failed.
  return kFail;
}
int TI_WTLS_PackToBeSigned(const WTLS_TO_BE_SIGNED* e, T_WTLS_CODEC* c) {
  if (!write_be(c, 1, e->version) || !write_be(c, 1, e->signatureAlgorithm) ||
      TI_WTLS_PackIdentifier(&e->issuer, c) != kOk || !write_be(c, 4, e->validNotBefore) ||
      !write_be(c, 4, e->validNotAfter) || TI_WTLS_PackIdentifier(&e->subject, c) != kOk ||
      !write_be(c, 1, e->publicKeyType) ||
      TI_WTLS_PackParameterSpecifier(&e->parameters, e->publicKeyType, c) != kOk)
    return kFail;
  if (e->publicKeyType == WTLS_KEY_RSA) return TI_WTLS_PackRSAPublicKey(&e->rsaKey, c);
  if (is_ec_key(e->publicKeyType)) return TI_WTLS_PackECPublicKey(&e->ecKey, c);
  return kFail;
}
// Both key forms are released without looking at publicKeyType, so this also works on a tree whose
// reading stopped halfway, given that it started out zeroed.
void TI_WTLS_FreeToBeSigned(WTLS_TO_BE_SIGNED* e) {
  TI_WTLS_FreeIdentifier(&e->issuer);
  TI_WTLS_FreeIdentifier(&e->subject);
  TI_WTLS_FreeParameterSpecifier(&e->parameters);
  TI_WTLS_FreeRSAPublicKey(&e->rsaKey);
  TI_WTLS_FreeECPublicKey(&e->ecKey);
}

int TI_WTLS_UnpackCertificate(T_WTLS_CERT* e, T_WTLS_CODEC* c) {
  if (TI_WTLS_UnpackToBeSigned(&e->toBeSigned, c) != kOk) return kFail;
  const uint8_t algorithm = e->toBeSigned.signatureAlgorithm;
  // An anonymous certificate ends with the to-be-signed part; not even an empty signature follows.
  if (algorithm == WTLS_SIG_ANONYMOUS) return kOk;
  if (algorithm > WTLS_SIG_RSA_SHA) return kFail;
  return TI_WTLS_UnpackOpaque16(&e->signature, c);
}
int TI_WTLS_PackCertificate(const T_WTLS_CERT* e, T_WTLS_CODEC* c) {
  if (TI_WTLS_PackToBeSigned(&e->toBeSigned, c) != kOk) return kFail;
  const uint8_t algorithm = e->toBeSigned.signatureAlgorithm;
  if (algorithm == WTLS_SIG_ANONYMOUS) return kOk;
  // Tested after the body is written, so an unknown algorithm fails with the area partly filled
  // and the offset not wound back. The codec's content is then of no use.
  if (algorithm > WTLS_SIG_RSA_SHA) return kFail;
  return TI_WTLS_PackOpaque16(&e->signature, c);
}
// Frees what the tree points to, not e itself; T_WTLS_FreeCert does that. The released pointers
// end up null and their lengths 0, so a repeated call does no harm.
void TI_WTLS_FreeCertificate(T_WTLS_CERT* e) {
  TI_WTLS_FreeToBeSigned(&e->toBeSigned);
  TI_WTLS_FreeOpaque16(&e->signature);
}

// ---- the format-tagged item

int TI_WTLS_UnpackCertificateItem(WTLS_CERTIFICATE_ITEM* e, T_WTLS_CODEC* c) {
  if (!read_u8(c, e->format)) return kFail;
  // The format byte picks one of four members: a WTLS certificate in full, an opaque string with a
  // two-byte length (2 and 3) or one with a one-byte length (4).
  switch (e->format) {
    case 1:
      return TI_WTLS_UnpackCertificate(&e->wtls, c);
    case 2:
      return TI_WTLS_UnpackOpaque16(&e->x509, c);
    case 3:
      return TI_WTLS_UnpackOpaque16(&e->x968, c);
    case 4:
      return TI_WTLS_UnpackOpaque8(&e->url, c);
    default:
      return kFail;
  }
}
// format must agree with the member that was filled: an opaque string left empty packs as length 0
// with no error.
int TI_WTLS_PackCertificateItem(const WTLS_CERTIFICATE_ITEM* e, T_WTLS_CODEC* c) {
  if (!write_be(c, 1, e->format)) return kFail;
  switch (e->format) {
    case 1:
      return TI_WTLS_PackCertificate(&e->wtls, c);
    case 2:
      return TI_WTLS_PackOpaque16(&e->x509, c);
    case 3:
      return TI_WTLS_PackOpaque16(&e->x968, c);
    case 4:
      return TI_WTLS_PackOpaque8(&e->url, c);
    default:
      return kFail;
  }
}
// The four members are released regardless of format, so the ones not in use must be null.
void TI_WTLS_FreeCertificateItem(WTLS_CERTIFICATE_ITEM* e) {
  TI_WTLS_FreeCertificate(&e->wtls);
  TI_WTLS_FreeOpaque16(&e->x509);
  TI_WTLS_FreeOpaque16(&e->x968);
  TI_WTLS_FreeOpaque8(&e->url);
}
