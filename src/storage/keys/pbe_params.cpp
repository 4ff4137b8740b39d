// PBEParameter and PBES2-params: encoded for keys this toolkit writes, read
// from stored keys.
#include <cstring>
#include <string>

#include "foundation/asn1/codec.h"
#include "storage/keys/key_blocks_internal.h"
#include "storage/keys/key_oids_internal.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_params_internal.h"

namespace tk::keys {

namespace {

// Fills out only when decoding succeeds. Absent parameters count as a decode failure, and the text
// set beforehand is then what the detail text reports.
template <class T>
int decode_params(T_CONTEXT* ctx, const std::optional<asn1::Any>& params, T& out) {
  std::string diag = "parameters missing";
  if (params) {
    auto value = asn1::decode<T>(params->encoding, nullptr, &diag);
    if (value) {
      out = std::move(*value);
      return T_OK;
    }
  }
  set_detail_text(ctx, diag);
  return T_ERR_ASN1_DECODE;
}

// Turns a refused count into a decode error with its own detail text, leaving out unchanged.
int read_count(T_CONTEXT* ctx, const asn1::Integer& count, int& out) {
  const std::optional<int> v = stored_iterations(count);
  if (!v) {
    set_detail_text(ctx, "iterationCount out of range");
    return T_ERR_ASN1_DECODE;
  }
  out = *v;
  return T_OK;
}

// The identifier is held by reference, so an entry may only name a constant that outlives the
// table.
struct Scheme {
  const asn1::OidLiteral& oid;
  int pbeAlg;
  int keyLength;
};

// Maps a stored scheme identifier to code and key length. The three AES entries share one code and
// differ only in length, so a reader needs both values. The length comes from this table; the
// optional keyLength inside the PBKDF2 parameters is not consulted.
constexpr Scheme kSchemes[] = {
    {oids::kSeedCbc, T_PBE2_SHA1_SEED, 16},
    {oids::kAriaCbc, T_PBE2_ARIA_CBC, 16},
    {oids::kDesEde3Cbc, T_PBE2_SHA1_DESEDE, 24},
    {oids::kAes128Cbc, T_PBE2_AES_CBC, 16},
    {oids::kAes192Cbc, T_PBE2_AES_CBC, 24},
    {oids::kAes256Cbc, T_PBE2_AES_CBC, 32},
};

int read_pbkdf2(T_CONTEXT* ctx, const asn1::AlgorithmIdentifier& kdf, StoredParams& out) {
  if (!(kdf.algorithm == oids::kPbkdf2)) return T_ERR_UNKNOWN_ALGORITHM;
  asn1::PBKDF2Params p;
  int rc = decode_params(ctx, kdf.parameters, p);
  if (rc != T_OK) return rc;
  // An absent prf means HMAC-SHA1, the default of the PBKDF2 parameters. A prf that is present
  // must be one of the two known identifiers.
  out.prf = T_PBE_PRF_HMAC_SHA1;
  if (p.prf && p.prf->algorithm == oids::kHmacWithSha256) {
    out.prf = T_PBE_PRF_HMAC_SHA256;
  } else if (p.prf && !(p.prf->algorithm == oids::kHmacWithSha1)) {
    return T_ERR_UNKNOWN_ALGORITHM;
  }
  // The salt is a choice type, and only the alternative carrying the bytes themselves is accepted.
  // Testing the index first keeps the std::get below from throwing.
  if (p.salt.value.index() != asn1::PBKDF2Salt::kSpecified) return T_ERR_UNKNOWN_ALGORITHM;
  const asn1::Octets& salt = std::get<asn1::PBKDF2Salt::kSpecified>(p.salt.value);
  out.salt.assign(salt.begin(), salt.end());
  return read_count(ctx, p.iterationCount, out.iterations);
}

int read_scheme(T_CONTEXT* ctx, const asn1::AlgorithmIdentifier& scheme, StoredParams& out) {
  for (const Scheme& s : kSchemes) {
    if (!(scheme.algorithm == s.oid)) continue;
    out.pbeAlg = s.pbeAlg;
    out.keyLength = s.keyLength;
    // The target is a byte vector, so the scheme's parameters have to decode as an octet string,
    // the CBC IV.
    return decode_params(ctx, scheme.parameters, out.iv);
  }
  return T_ERR_UNKNOWN_ALGORITHM;
}

int encode_pbkdf2(T_CONTEXT* ctx, const CSSM_DATA* salt, int keyLength, int iterations,
                  std::vector<uint8_t>& out) {
  // A zero-length salt is accepted even with a null pointer; a length without data is refused
  // before view reads it.
  if (salt == nullptr || (salt->Length > 0 && salt->Data == nullptr)) return T_ERR_KEY_INPUT;
  asn1::PBKDF2Params p;
  const auto bytes = view(salt);
  p.salt.value.emplace<asn1::PBKDF2Salt::kSpecified>(bytes.begin(), bytes.end());
  p.iterationCount = asn1::Integer::from_int64(iterations);
  p.keyLength = asn1::Integer::from_int64(keyLength);
  p.prf = asn1::AlgorithmIdentifier{oids::kHmacWithSha1, std::nullopt};
  return encode_der(ctx, p, out);
}

// The writing counterpart of kSchemes. T_PBE2_AES_CBC has no entry, and the code alone could not
// choose among its three identifiers. The two NEAT codes share one cipher identifier and appear
// only on this side.
const asn1::OidLiteral* scheme_oid(int pbeAlg) {
  switch (pbeAlg) {
    case T_PBE2_SHA1_SEED:
      return &oids::kSeedCbc;
    case T_PBE2_SHA1_DESEDE:
      return &oids::kDesEde3Cbc;
    case T_PBE2_SHA1_NEAT:
    case T_PBE2_HAS160_NEAT:
      return &oids::kNeatCbc;
    case T_PBE2_ARIA_CBC:
      return &oids::kAriaCbc;
    default:
      return nullptr;
  }
}

int encode_pbes2(T_CONTEXT* ctx, const CSSM_DATA* salt, int keyLength, int iterations, int pbeAlg,
                 const CSSM_DATA* iv, CSSM_DATA* out) {
  // The code is checked before the pointers, so an unknown code is reported even when iv or out is
  // null as well.
  const asn1::OidLiteral* scheme = scheme_oid(pbeAlg);
  if (scheme == nullptr) return T_ERR_UNKNOWN_ALGORITHM;
  if (out == nullptr || iv == nullptr || (iv->Length > 0 && iv->Data == nullptr))
    return T_ERR_KEY_INPUT;
  asn1::PBES2Params p;
  p.keyDerivationFunc.algorithm = oids::kPbkdf2;
  asn1::Any kdf;
  std::vector<uint8_t> kdfEncoding;
  // Every failure of the inner encoding, a bad salt included, becomes -1. When the codec refused
  // the value, its text is already in the detail text.
  if (encode_pbkdf2(ctx, salt, keyLength, iterations, kdfEncoding) != T_OK) return -1;
  kdf.encoding = asn1::Octets(kdfEncoding);
  p.keyDerivationFunc.parameters = std::move(kdf);
  p.encryptionScheme.algorithm = *scheme;
  const auto ivBytes = view(iv);
  // The IV is stored as a DER octet string, not as bare bytes: a 16-byte IV becomes 18 bytes, 04
  // 10 followed by the IV.
  asn1::Any cbcParameter;
  int rc =
      encode_der(ctx, asn1::OctetString(ivBytes.begin(), ivBytes.end()), cbcParameter.encoding);
  if (rc != T_OK) return rc;
  p.encryptionScheme.parameters = std::move(cbcParameter);
  std::vector<uint8_t> der;
  rc = encode_der(ctx, p, der);
  // The output block is made only once the whole structure is encoded, so earlier failures leave
  // out untouched.
  return rc == T_OK ? give(ctx, der, out) : rc;
}

}  // namespace

// Both ends are included: 0 and 10,000,000 pass, while -1 and 10,000,001 give nothing. The upper
// bound fits an int, which keeps the cast from losing bits.
std::optional<int> stored_iterations(const asn1::Integer& count) {
  const auto v = count.to_int64();
  if (!v || *v < 0 || *v > kMaxStoredIterations) return std::nullopt;
  return static_cast<int>(*v);
}

// At most the buffer size less one is copied, leaving room for the terminator. The length is taken
// from the view, since a string_view need not end in NUL.
void set_detail_text(T_CONTEXT* ctx, std::string_view text) {
  if (ctx == nullptr) return;
  const std::size_t n = std::min(text.size(), sizeof ctx->detailText - 1);
  std::memcpy(ctx->detailText, text.data(), n);
  ctx->detailText[n] = '\0';
}

// Sets salt and count only. Code, key length and IV stay as the caller had them, because
// PBEParameter does not carry them. The salt is already replaced when the count is refused.
int read_pbe_parameter(T_CONTEXT* ctx, const std::optional<asn1::Any>& params, StoredParams& out) {
  asn1::PBEParameter p;
  const int rc = decode_params(ctx, params, p);
  if (rc != T_OK) return rc;
  out.salt.assign(p.salt.begin(), p.salt.end());
  return read_count(ctx, p.iterationCount, out.iterations);
}

// The derivation is read before the cipher, so its error is the one reported if both are unknown.
// After a failure out may be partly filled and should not be used.
int read_pbes2_params(T_CONTEXT* ctx, const std::optional<asn1::Any>& params, StoredParams& out) {
  asn1::PBES2Params p;
  int rc = decode_params(ctx, params, p);
  if (rc == T_OK) rc = read_pbkdf2(ctx, p.keyDerivationFunc, out);
  if (rc == T_OK) rc = read_scheme(ctx, p.encryptionScheme, out);
  return rc;
}

}  // namespace tk::keys

int TI_EncodePbkdf2Params(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* salt, int keyLength,
                          int iterations, CSSM_DATA* out) {
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  const int rc = TI_Guarded([&] {
    if (out == nullptr) return T_ERR_KEY_INPUT;
    std::vector<uint8_t> der;
    const int code = tk::keys::encode_pbkdf2(ctx, salt, keyLength, iterations, der);
    return code == T_OK ? tk::keys::give(ctx, der, out) : code;
  });
  return TI_SetResult(ctx, rc);
}

int TI_EncodePbes2Params(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* salt, int keyLength,
                         int iterations, int pbeAlg, const CSSM_DATA* iv, CSSM_DATA* out) {
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  const int rc = TI_Guarded(
      [&] { return tk::keys::encode_pbes2(ctx, salt, keyLength, iterations, pbeAlg, iv, out); });
  return TI_SetResult(ctx, rc);
}
