/*
 * Signs and verifies by way of a DER DigestInfo: both directions digest the data and wrap the
 * digest with the OID of its algorithm. Signing passes that encoding to TI_RSA_PrivateEncrypt.
 * Verifying opens the signature with TI_RSA_PublicDecrypt and compares the outcome with an
 * encoding built afresh from the data. The opened block is decoded only after that comparison has
 * failed, to choose the error code.
 */
#include "foundation/facade/rsa_signature_internal.h"

#include <optional>
#include <vector>

#include "env/alloc.h"
#include "foundation/asn1/glue.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pkcs_keys.h"
#include "foundation/facade/asn1_work_internal.h"
#include "foundation/facade/crypto_codes_internal.h"
#include "foundation/facade/digest.h"
#include "foundation/facade/pk_algorithm.h"
#include "foundation/facade/pubkey.h"
#include "foundation/facade/result_block_internal.h"
#include "plat/secure.h"

namespace facade {

namespace {

using asn1::oid_literal;

// Ties a digest code to the OID that names it in a DigestInfo. A digest without an entry can be
// neither signed nor verified.
struct DigestOid {
  int hashAlg;
  asn1::OidLiteral oid;
};

// MD2 is here only for verification: no signature over it is made.
constexpr DigestOid kDigestOids[] = {
    {T_HASH_MD2, oid_literal("1.2.840.113549.2.2")},
    {T_HASH_MD5, oid_literal("1.2.840.113549.2.5")},
    {T_HASH_SHA1, oid_literal("1.3.14.3.2.26")},
    {T_HASH_HAS160, oid_literal("1.2.410.200004.1.2")},
    {T_HASH_SHA256, oid_literal("2.16.840.1.101.3.4.2.1")},
    {T_HASH_SHA384, oid_literal("2.16.840.1.101.3.4.2.2")},
    {T_HASH_SHA512, oid_literal("2.16.840.1.101.3.4.2.3")},
};

// Null for a code outside the table. digest_info dereferences the result unchecked, so its callers
// have to test the code first.
const asn1::OidLiteral* digest_oid(int hashAlg) {
  for (const DigestOid& entry : kDigestOids) {
    if (entry.hashAlg == hashAlg) return &entry.oid;
  }
  return nullptr;
}

// A toolkit block freed when it goes.
struct Block {
  // Must not be copied, since both copies would free the same block.
  T_CONTEXT* ctx;
  CSSM_DATA data{0, nullptr};
  ~Block() { T_Free(ctx, data.Data); }
};

// The DER DigestInfo of the digest; null when it does not encode (an OID
// is always known to the callers).
std::optional<std::vector<uint8_t>> digest_info(T_CONTEXT* ctx, T_ASN1_WORLD* world, int hashAlg,
                                                const CSSM_DATA& digest) {
  asn1::DigestInfo info;
  info.digestAlgorithm.algorithm = *digest_oid(hashAlg);
  // The parameters are an explicit NULL. A signature whose DigestInfo leaves them out therefore
  // differs from the expected encoding and is not accepted.
  info.digestAlgorithm.parameters = asn1::Any::of_null();
  info.digest.assign(digest.Data, digest.Data + digest.Length);
  return encode_pdu(ctx, world, asn1::pdu::kDigestInfo, &info);
}

bool digest_data(T_CONTEXT* ctx, int hashAlg, const CSSM_DATA& data, Block& digest) {
  return T_Digest(ctx, hashAlg, &data, &digest.data) == T_OK;
}

bool is_digest_info(T_CONTEXT* ctx, T_ASN1_WORLD* world, const CSSM_DATA& block) {
  const int pdu = asn1::pdu::kDigestInfo;
  const T_ASN1_BUFFER in{block.Length, block.Data};
  void* value = nullptr;
  if (T_DecodeAsn1(ctx, world, &pdu, &in, &value) != 0) return false;
  // Only whether the block decodes matters, so the value is released at once.
  T_FreeAsn1Value(ctx, world, pdu, value);
  return true;
}

}  // namespace

int rsa_digest_of(int pkAlg) {
  switch (pkAlg) {
    case T_PK_RSA_MD2:
      return T_HASH_MD2;
    case T_PK_RSA_MD5:
      return T_HASH_MD5;
    case T_PK_RSA_HAS160:
      return T_HASH_HAS160;
    case T_PK_RSA_SHA256:
      return T_HASH_SHA256;
    case T_PK_RSA_SHA384:
      return T_HASH_SHA384;
    case T_PK_RSA_SHA512:
      return T_HASH_SHA512;
    default:
      return T_HASH_SHA1;
  }
}

int rsa_sign_digest_info(T_CONTEXT* ctx, T_ASN1_WORLD* world, int hashAlg,
                         const CSSM_DATA& privateKey, const CSSM_DATA& data, CSSM_DATA* signature,
                         int digestFailure) {
  return guarded([&] {
    Block digest{ctx};
    if (!digest_data(ctx, hashAlg, data, digest)) return digestFailure;
    // Checked after digesting, so a code that T_Digest refuses gives digestFailure, and MD2 gets
    // this answer only once its digest has been made.
    if (hashAlg == T_HASH_MD2 || digest_oid(hashAlg) == nullptr) return T_ERR_HASH_CHOICE;
    const auto info = digest_info(ctx, world, hashAlg, digest.data);
    if (!info) {
      set_detail_text(ctx, *world);
      return T_ERR_ASN1_ENCODE;
    }
    const CSSM_DATA in{static_cast<uint32_t>(info->size()), const_cast<uint8_t*>(info->data())};
    if (TI_RSA_PrivateEncrypt(ctx, &privateKey, &in, signature) != T_OK) {
      // Failures are folded into T_ERR_PRIVATE_ENCRYPT, except that exhausted memory keeps its own
      // code. An empty key, reported as T_ERR_INPUT by the call above, thus comes out as
      // T_ERR_PRIVATE_ENCRYPT.
      return signature == nullptr || ctx->lastError != T_ERR_MEMORY ? T_ERR_PRIVATE_ENCRYPT
                                                                    : T_ERR_MEMORY;
    }
    return T_OK;
  });
}

int rsa_verify_digest_info(T_CONTEXT* ctx, T_ASN1_WORLD* world, int hashAlg,
                           const CSSM_DATA& publicKey, const CSSM_DATA& data,
                           const CSSM_DATA& signature, int digestFailure) {
  return guarded([&] {
    Block digest{ctx};
    // Unlike in signing, a code without an OID is reported as digestFailure here, and MD2 is let
    // through.
    if (!digest_data(ctx, hashAlg, data, digest) || digest_oid(hashAlg) == nullptr) {
      return digestFailure;
    }
    Block opened{ctx};
    if (TI_RSA_PublicDecrypt(ctx, &publicKey, &signature, &opened.data) != T_OK ||
        opened.data.Length == 0) {
      return T_ERR_PUBLIC_DECRYPT;
    }
    const auto expected = digest_info(ctx, world, hashAlg, digest.data);
    if (expected && plat::ct_equal(*expected, view(opened.data))) return T_OK;
    // From here on the signature is already rejected, and decoding only picks the reason. A
    // well-formed DigestInfo naming SHA-1 where SHA-256 was expected decodes, and so ends as a
    // mismatch.
    if (!is_digest_info(ctx, world, opened.data)) {
      set_detail_text(ctx, *world);
      return T_ERR_ASN1_DECODE;
    }
    return T_ERR_SIGNATURE_MISMATCH;
  });
}

}  // namespace facade
