/*
 * Converts between bare key octets and the DER PrivateKeyInfo that carries them with their
 * algorithm and the random value R. Building takes the algorithm, curve and parameters from the
 * verification context, and reading records them there again, so a key that was opened can be
 * rebuilt in the same form. R travels as the first attribute: the builder puts it ahead of any
 * further attributes, and the reader looks nowhere else.
 */
#include <string>

#include "foundation/asn1/codec.h"
#include "foundation/asn1/glue.h"
#include "foundation/asn1/vid.h"
#include "foundation/x509/algorithm.h"
#include "services/cms/session_key.h"
#include "storage/config/verify_context.h"
#include "storage/keys/key_oids_internal.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_params_internal.h"
#include "storage/keys/private_key_info_internal.h"

namespace tk::keys {

namespace {

bool is_ec(int alg) { return alg == 12 || alg == 15; }
// For these codes the builder writes the domain parameters kept in the context into the algorithm
// identifier.
bool is_kcdsa(int alg) { return alg == 4 || alg == 5 || alg == 9 || alg == 11; }

// EC: id-ecPublicKey on the named curve, the key as IETFECPrivateKey {1, key}.
int ec_key(T_CONTEXT* ctx, int curve, std::span<const uint8_t> key, asn1::PrivateKeyInfo& info) {
  const asn1::OidLiteral* oid = oids::named_curve(curve);
  if (oid == nullptr) return T_ERR_UNKNOWN_ALGORITHM;
  asn1::EcpkParameters params;
  params.value.emplace<asn1::EcpkParameters::kNamedCurve>(*oid);
  asn1::Any encoded;
  int rc = encode_der(ctx, params, encoded.encoding);
  if (rc != T_OK) return rc;
  info.privateKeyAlgorithm = {oids::kEcPublicKey, std::move(encoded)};
  // A key opened from a file is already the stored IETFECPrivateKey (a bare
  // key is an INTEGER, never a SEQUENCE): it goes back as it came, so that
  // a password change or a copy does not wrap it a second time.
  if (!key.empty() && key.front() == 0x30 &&
      asn1::decode<asn1::IETFECPrivateKey>(key, nullptr) != nullptr) {
    info.privateKey = secret_copy(key);
    return T_OK;
  }
  asn1::IETFECPrivateKey ec;
  ec.version = asn1::Integer::from_int64(1);
  ec.privateKey = secret_copy(key);
  return encode_der(ctx, ec, info.privateKey);
}

}  // namespace

// The key algorithm in the context picks one of three forms: EC, KCDSA, or rsaEncryption with NULL
// parameters for every other code. vctx must not be null, as its owner is read at once.
int build_private_key_info(T_VERIFY_CONTEXT* vctx, std::span<const uint8_t> key,
                           std::span<const uint8_t> random, SecretBytes& der,
                           std::span<const asn1::Attribute> further) {
  T_CONTEXT* ctx = vctx->owner;
  asn1::PrivateKeyInfo info;
  info.version = asn1::Integer::from_int64(0);
  int rc = T_OK;
  if (is_ec(vctx->privateKeyAlg)) {
    rc = ec_key(ctx, vctx->curveId, key, info);
  } else {
    info.privateKey = secret_copy(key);
    if (is_kcdsa(vctx->privateKeyAlg)) {
      info.privateKeyAlgorithm.algorithm = oids::kKcdsa;
      // Without kept domain parameters the identifier goes without them.
      if (const auto params = view(vctx->keyParams); !params.empty())
        info.privateKeyAlgorithm.parameters = asn1::Any{{params.begin(), params.end()}};
    } else {
      info.privateKeyAlgorithm = {oids::kRsaEncryption, asn1::Any::of_null()};
    }
  }
  // R must be added before the further attributes, or random_of would not find it. An empty R adds
  // no attribute, and a failed encoding of R keeps the final encoding from running.
  if (rc == T_OK && !random.empty()) {
    asn1::RandomNum r;
    r.bytes.assign(random.begin(), random.end());
    asn1::Any value;
    rc = encode_der(ctx, r, value.encoding);
    asn1::Attribute attribute{oids::kRandomNum, {}};
    attribute.values.push_back(std::move(value));
    info.attributes.emplace();
    info.attributes->push_back(std::move(attribute));
  }
  if (!further.empty()) {
    // The optional list exists already when R was written; it is created here only for further
    // attributes without R.
    if (!info.attributes) info.attributes.emplace();
    info.attributes->insert(info.attributes->end(), further.begin(), further.end());
  }
  // The attributes keep the order written, not DER's sorted one: readers
  // take R from the first attribute.
  if (rc == T_OK) rc = encode_in_order(ctx, info, der);
  return rc;
}

int decode_private_key_info(T_CONTEXT* ctx, std::span<const uint8_t> der,
                            asn1::PrivateKeyInfo& out) {
  std::string diag;
  // Decoded into a temporary and moved at the end, so out keeps its old value when the input is
  // malformed.
  auto info = asn1::decode<asn1::PrivateKeyInfo>(der, nullptr, &diag);
  if (!info) {
    set_detail_text(ctx, diag);
    return T_ERR_ASN1_DECODE;
  }
  out = std::move(*info);
  return T_OK;
}

void record_key_algorithm(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world,
                          const asn1::AlgorithmIdentifier& algorithm) {
  T_CONTEXT* ctx = vctx->owner;
  int code = 0;
  // Starts from the curve already recorded, which therefore stays when the lookup succeeds without
  // setting one.
  int curve = vctx->curveId;
  CSSM_DATA params{0, nullptr};
  // Recording is a side step of opening a key: the last error is put back at the end, so an
  // unknown algorithm leaves no error behind.
  const int saved = ctx->lastError;
  if (T_GetAlgorithmCode(ctx, world, &algorithm, T_ALG_KIND_KEY, &code, &curve, &params) == T_OK) {
    vctx->privateKeyAlg = code;
    vctx->curveId = curve;
    if (params.Length > 0) T_SetCMSKeyParams(ctx, &params);
  }
  wipe_free(ctx, &params);
  ctx->lastError = saved;
}

// A randomNum in second or later place counts as absent.
bool random_of(const asn1::PrivateKeyInfo& info, SecretBytes& random) {
  if (!info.attributes || info.attributes->empty()) return false;
  return random_of_attribute(info.attributes->front(), random);
}

bool random_of_attribute(const asn1::Attribute& attribute, SecretBytes& random) {
  if (!(attribute.type == oids::kRandomNum) || attribute.values.empty()) return false;
  const auto& value = attribute.values.front().encoding;
  if (value.empty()) return false;
  auto r = asn1::decode<asn1::RandomNum>(value, nullptr);
  if (!r) return false;
  // R is a bit string and only its whole bytes are taken: 160 bits give 20 bytes, and 163 bits
  // also give 20, dropping the last three.
  const std::size_t bytes = r->bit_count() / 8;
  random = secret_copy(std::span<const uint8_t>(r->bytes).first(bytes));
  return true;
}

}  // namespace tk::keys
