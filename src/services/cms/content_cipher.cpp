/*
 * Turns a toolkit cipher code into what an enveloped message needs: key and IV sizes, an
 * AlgorithmIdentifier carrying the IV, and CBC encryption or decryption of the content. Two
 * constant tables drive it, one for sizes and one for OIDs, and the same OID table serves writing
 * and reading, so both directions know the same ciphers. The tables differ in coverage: a cipher
 * may have sizes and still have no OID. No state is kept between calls.
 */
#include "services/cms/content_cipher_internal.h"

#include "foundation/asn1/cms_enveloped.h"
#include "foundation/facade/symmetric.h"

namespace tk::cms {

namespace {

using asn1::oid_literal;

struct SizeRow {
  int cipher;
  KeySizes sizes;
};

// Sizes in bytes, key first and then IV: 3DES gets a 24-byte key and an 8-byte IV.
constexpr SizeRow kSizes[] = {
    {T_CIPHER_DES, {8, 8}},    {T_CIPHER_3DES, {24, 8}},  {T_CIPHER_RC2, {5, 8}},
    {T_CIPHER_SEED, {16, 16}}, {T_CIPHER_NEAT, {16, 16}}, {T_CIPHER_ARIA, {16, 16}},
    {T_CIPHER_AES, {16, 16}},  {T_CIPHER_HIGHT, {16, 8}},
};

struct OidRow {
  int cipher;
  asn1::OidLiteral oid;
};

// RC2 carries RC2CBCParameter, the others CBCParameter.
constexpr OidRow kOids[] = {
    {T_CIPHER_DES, oid_literal("1.3.14.3.2.7")},
    {T_CIPHER_3DES, oid_literal("1.2.840.113549.3.7")},
    {T_CIPHER_SEED, oid_literal("1.2.410.200004.1.4")},
    {T_CIPHER_NEAT, oid_literal("1.2.410.100001.1.3")},
    {T_CIPHER_RC2, oid_literal("1.2.840.113549.3.2")},
};

// The result borrows the key and IV pointers, so both spans must outlive it. Callers run fits()
// first because the lengths are narrowed to int32_t here.
T_CIPHER_PARAM cbc_param(int cipher, std::span<const uint8_t> key, std::span<const uint8_t> iv) {
  return T_CIPHER_PARAM{cipher,     T_MODE_CBC,
                        0,          static_cast<int32_t>(key.size()),
                        key.data(), static_cast<int32_t>(iv.size()),
                        iv.data()};
}

bool fits(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<const uint8_t> in) {
  return key.size() < INT32_MAX && iv.size() < INT32_MAX && in.size() < UINT32_MAX;
}

}  // namespace

const KeySizes* session_key_sizes(int cipher) {
  for (const SizeRow& row : kSizes)
    if (row.cipher == cipher) return &row.sizes;
  return nullptr;
}

int TI_EncodeContentCipherParams(T_CONTEXT* ctx, int cipher, std::span<const uint8_t> iv,
                                 asn1::AlgorithmIdentifier& out) {
  // ARIA, AES and HIGHT have no row in this table, so they fall through to kUnknownAlgorithm with
  // out untouched.
  for (const OidRow& row : kOids) {
    if (row.cipher != cipher) continue;
    asn1::Any params;
    int rc = T_OK;
    if (cipher == T_CIPHER_RC2) {
      asn1::RC2CBCParameter rc2;
      rc2.iv.assign(iv.begin(), iv.end());
      rc = encode_der(ctx, rc2, params.encoding);
    } else {
      const asn1::CBCParameter cbc(iv.begin(), iv.end());
      rc = encode_der(ctx, cbc, params.encoding);
    }
    if (rc != T_OK) return rc;
    out = asn1::AlgorithmIdentifier{row.oid, std::move(params)};
    return T_OK;
  }
  return kUnknownAlgorithm;
}

int read_content_cipher(T_CONTEXT* ctx, const asn1::AlgorithmIdentifier& id, int* cipher,
                        Bytes& iv) {
  for (const OidRow& row : kOids) {
    if (!(id.algorithm == row.oid)) continue;
    // Checked only after the OID matches, so an unknown cipher without parameters still reports
    // kUnknownAlgorithm.
    if (!id.parameters) {
      set_detail_text(ctx, "the content cipher has no IV");
      return T_ERR_ASN1_DECODE;
    }
    const std::span<const uint8_t> params = id.parameters->encoding;
    int rc = T_OK;
    if (row.cipher == T_CIPHER_RC2) {
      asn1::RC2CBCParameter rc2;
      rc = decode_der(ctx, params, "RC2CBCParameter", rc2);
      iv.assign(rc2.iv.begin(), rc2.iv.end());
    } else {
      rc = decode_der(ctx, params, "CBCParameter", iv);
    }
    // By now iv may already have been overwritten, while *cipher is set only on success.
    if (rc != T_OK) return rc;
    *cipher = row.cipher;
    return T_OK;
  }
  return kUnknownAlgorithm;
}

int encrypt_content(T_CONTEXT* ctx, int cipher, std::span<const uint8_t> key,
                    std::span<const uint8_t> iv, std::span<const uint8_t> in, Block& out) {
  if (!fits(key, iv, in)) return kEncryptFailed;
  const T_CIPHER_PARAM param = cbc_param(cipher, key, iv);
  const CSSM_DATA data = view_of(in);
  return T_SymmetricEncrypt(ctx, &param, &data, &out) == T_OK ? T_OK : kEncryptFailed;
}

int decrypt_content(T_CONTEXT* ctx, int cipher, std::span<const uint8_t> key,
                    std::span<const uint8_t> iv, std::span<const uint8_t> in, Block& out) {
  // open_content passes an empty span when the message has no encrypted content, and that is
  // refused here. Encryption has no such check and passes empty input on.
  if (!fits(key, iv, in) || in.empty()) return kDecryptFailed;
  const T_CIPHER_PARAM param = cbc_param(cipher, key, iv);
  const CSSM_DATA data = view_of(in);
  return T_SymmetricDecrypt(ctx, &param, &data, &out) == T_OK ? T_OK : kDecryptFailed;
}

}  // namespace tk::cms
