/*
 * Translates algorithm identifiers into the toolkit's numeric codes by searching constant tables,
 * and pairs signature codes with digest codes by fixed rules. T_GetAlgorithmCode picks the table
 * from the requested kind; for keys it also reads the curve or copies the KCDSA parameters.
 * T_GetCertKeyAlgorithm decodes a certificate and runs its key identifier through that same
 * function twice. The two pairing functions use neither the tables nor the context, so a new
 * algorithm may need changes in both places.
 */
#include "foundation/x509/algorithm.h"

#include <array>
#include <cstring>
#include <new>
#include <string>

#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pkcs_keys.h"
#include "foundation/asn1/x509_certificate.h"
#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/log.h"
#include "foundation/x509/x509_internal.h"

namespace {

using asn1::oid_literal;

struct OidCode {
  asn1::OidLiteral oid;
  int code;
};

constexpr asn1::OidLiteral kRsaEncryption = oid_literal("1.2.840.113549.1.1.1");
constexpr asn1::OidLiteral kEcPublicKey = oid_literal("1.2.840.10045.2.1");

// These identifiers also stand in kSignatures, so the requested kind decides what one means:
// 1.2.410.200004.1.27 is a KCDSA key here and signature code 11 there.
constexpr std::array<OidCode, 5> kKcdsaKeys = {{
    {oid_literal("1.2.410.200004.1.21"), T_KEY_ALG_KCDSA},
    {oid_literal("1.2.410.200004.1.1"), T_KEY_ALG_KCDSA},
    {oid_literal("1.2.410.200004.1.8"), T_KEY_ALG_KCDSA},
    {oid_literal("1.2.410.200004.1.27"), T_KEY_ALG_KCDSA},
    {oid_literal("1.2.410.200004.1.9"), T_KEY_ALG_KCDSA},
}};

constexpr std::array<OidCode, 3> kNamedCurves = {{
    {oid_literal("1.3.132.0.1"), 3},          // sect163k1
    {oid_literal("1.2.840.10045.3.0.1"), 5},  // c2pnb163v1
    {oid_literal("1.3.132.0.8"), 7},          // secp160r1
}};

// Digest codes and signature codes are separate number ranges that overlap: 8 is SHA-512 here but
// sha256WithRSAEncryption in kSignatures.
constexpr std::array<OidCode, 6> kDigests = {{
    {oid_literal("1.3.14.3.2.26"), 2},           // SHA-1
    {oid_literal("1.2.840.113549.2.5"), 1},      // MD5
    {oid_literal("1.2.410.200004.1.2"), 5},      // HAS-160
    {oid_literal("2.16.840.1.101.3.4.2.1"), 6},  // SHA-256
    {oid_literal("2.16.840.1.101.3.4.2.2"), 7},  // SHA-384
    {oid_literal("2.16.840.1.101.3.4.2.3"), 8},  // SHA-512
}};

// A key identifier given as a signature algorithm stands for the key's
// default signature (RSA: SHA-1 with RSA; KCDSA: HAS-160 with KCDSA).
constexpr std::array<OidCode, 15> kSignatures = {{
    {oid_literal("1.2.840.113549.1.1.5"), 2},    // sha1WithRSAEncryption
    {oid_literal("1.2.840.113549.1.1.4"), 1},    // md5WithRSAEncryption
    {oid_literal("1.2.840.10045.4.1"), 15},      // ecdsa-with-SHA1
    {kEcKcdsaWithHas160, 16},                    // EC-KCDSA with HAS-160
    {oid_literal("1.2.410.200004.1.9"), 4},      // sha1WithKCDSAEncryption
    {oid_literal("1.2.410.200004.1.23"), 4},     // sha1WithKCDSAEncryption
    {oid_literal("1.2.410.200004.1.27"), 11},    // kcdsaWithSHA256
    {oid_literal("1.2.410.200004.1.8"), 5},      // has160WithKCDSAEncryption
    {oid_literal("1.2.410.200004.1.22"), 5},     // has160WithKCDSAEncryption
    {oid_literal("1.2.410.200004.1.1"), 5},      // kcdsa
    {oid_literal("1.2.410.200004.1.21"), 5},     // kcdsa
    {oid_literal("1.2.840.113549.1.1.1"), 2},    // rsaEncryption
    {oid_literal("1.2.840.113549.1.1.11"), 8},   // sha256WithRSAEncryption
    {oid_literal("1.2.840.113549.1.1.12"), 9},   // sha384WithRSAEncryption
    {oid_literal("1.2.840.113549.1.1.13"), 10},  // sha512WithRSAEncryption
}};

bool same_oid(const asn1::Oid& oid, const asn1::OidLiteral& lit) {
  const ObjectID a = TI_OidView(oid);
  const ObjectID b = TI_OidView(lit);
  return T_CompareOid(nullptr, &a, &b) == 0;
}

// Returns a pointer into the table, so the table must outlive the result; the constant tables
// above do. The first match wins.
template <std::size_t N>
const OidCode* find_code(const std::array<OidCode, N>& table, const asn1::Oid& oid) {
  for (const OidCode& entry : table)
    if (same_oid(oid, entry.oid)) return &entry;
  return nullptr;
}

// An identifier that is not in the table leaves *code as it was.
int table_code(const auto& table, const asn1::Oid& oid, int* code) {
  const OidCode* entry = find_code(table, oid);
  if (entry == nullptr) return T_ERR_UNKNOWN_ALGORITHM;
  *code = entry->code;
  return T_OK;
}

// The curve of an EC key's parameters; untouched without parameters.
int ec_curve(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::AlgorithmIdentifier& alg,
             int* curve) {
  if (!alg.parameters) return T_OK;
  const auto& bytes = alg.parameters->encoding;
  asn1::EcpkParameters params;
  T_ASN1_WORLD own{};
  // Without a caller's world a local one takes its place, so the decoder's diagnostic can still
  // reach the detail text.
  T_ASN1_WORLD* diag = world != nullptr ? world : &own;
  if (!tk::x509::decode_in_world(diag, "EcpkParameters", bytes, params)) {
    tk::x509::set_detail_text(ctx, diag->diagText);
    return T_ERR_ASN1_DECODE;
  }
  // Only a curve given by name can be looked up in kNamedCurves; the other forms of the parameters
  // are refused.
  if (params.value.index() != asn1::EcpkParameters::kNamedCurve) return T_ERR_UNKNOWN_ALGORITHM;
  int found = 0;
  if (const int rc = table_code(kNamedCurves, std::get<asn1::Oid>(params.value), &found); rc != 0)
    return rc;
  // Written only after the lookup has succeeded, so an unknown curve leaves the caller's value
  // alone.
  if (curve != nullptr) *curve = found;
  return T_OK;
}

// Hands the caller a copy of the encoded parameters without decoding them. Absent parameters are
// no error and leave the output untouched, so a caller has to initialise it to tell the two cases
// apart.
int kcdsa_parameters(T_CONTEXT* ctx, const asn1::AlgorithmIdentifier& alg, CSSM_DATA* out) {
  if (out == nullptr || !alg.parameters || alg.parameters->encoding.empty()) return T_OK;
  const auto& bytes = alg.parameters->encoding;
  if (bytes.size() >= UINT32_MAX) return T_ERR_MEMORY;
  auto* copy = static_cast<uint8_t*>(T_Alloc(ctx, 1, static_cast<uint32_t>(bytes.size())));
  if (copy == nullptr) return T_ERR_MEMORY;
  std::memcpy(copy, bytes.data(), bytes.size());
  // Set only once the copy is complete, so a failed allocation leaves the output unchanged.
  out->Data = copy;
  out->Length = static_cast<uint32_t>(bytes.size());
  return T_OK;
}

// The key code is written before any parameters are handled, so an error from the curve or from
// copying the parameters can come with a valid code. RSA parameters are ignored.
int key_code(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::AlgorithmIdentifier& alg, int* code,
             int* curve, CSSM_DATA* parameters) {
  if (same_oid(alg.algorithm, kRsaEncryption)) {
    *code = T_KEY_ALG_RSA;
    return T_OK;
  }
  if (same_oid(alg.algorithm, kEcPublicKey)) {
    *code = T_KEY_ALG_EC;
    return ec_curve(ctx, world, alg, curve);
  }
  if (const int rc = table_code(kKcdsaKeys, alg.algorithm, code); rc != T_OK) return rc;
  return kcdsa_parameters(ctx, alg, parameters);
}

}  // namespace

int T_GetAlgorithmCode(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::AlgorithmIdentifier* alg,
                       int kind, int* code, int* curve, CSSM_DATA* parameters) try {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (alg == nullptr || code == nullptr) return TI_SetResult(ctx, T_ERR_BAD_INPUT);
  int rc = T_OK;
  if (kind == T_ALG_KIND_KEY) {
    rc = key_code(ctx, world, *alg, code, curve, parameters);
  } else if (kind == T_ALG_KIND_DIGEST) {
    rc = table_code(kDigests, alg->algorithm, code);
  } else {
    rc = table_code(kSignatures, alg->algorithm, code);
  }
  return TI_SetResult(ctx, rc);
} catch (const std::bad_alloc&) {
  // An allocation failure in the C++ containers ends as a stored result code, like one reported by
  // T_Alloc.
  return TI_SetResult(ctx, T_ERR_MEMORY);
}

int T_GetCertKeyAlgorithm(T_CONTEXT* ctx, const CSSM_DATA* certificate, int kind, int* code,
                          int* curve, CSSM_DATA* parameters) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (certificate == nullptr || certificate->Data == nullptr || certificate->Length == 0)
    return TI_SetResult(ctx, T_ERR_BAD_INPUT);
  tk::x509::EncodedCertificate cert(ctx, *certificate);
  if (cert.code() != T_OK) return cert.code();
  const asn1::AlgorithmIdentifier& alg = cert.get().tbsCertificate.subjectPublicKeyInfo.algorithm;
  // This first pass is for the curve, which only the key kind writes. It passes no parameters
  // pointer because a KCDSA key asked for with the key kind would otherwise get two blocks, and
  // the first would be lost. The second pass gives the result and overwrites the code where it
  // finds one: an RSA key asked for with the signature kind gets 7 here, then 2.
  T_GetAlgorithmCode(ctx, cert.world(), &alg, T_ALG_KIND_KEY, code, curve, nullptr);
  return T_GetAlgorithmCode(ctx, cert.world(), &alg, kind, code, curve, parameters);
}

int T_GetSigAlgForKey(T_CONTEXT*, int keyAlgorithm, int, int digest, int* signature,
                      int* digestOut) {
  if (signature == nullptr) return T_ERR_BAD_INPUT;
  int sig = keyAlgorithm;
  // Stays negative for a key algorithm outside the switch, which keeps *digestOut from being
  // written.
  int used = -1;  // not written
  switch (keyAlgorithm) {
    case T_KEY_ALG_RSA:
      // For RSA the codes 0 to 2 are the same number as digest and as signature. Any other request
      // falls back to SHA-256: digest 7 gives signature 8 and digest 6, so the caller must hash
      // with the digest returned, not the one requested.
      sig = digest == 0 || digest == 1 || digest == 2 ? digest : 8;
      used = sig == 8 ? 6 : digest;
      break;
    case T_KEY_ALG_EC:
      sig = 15;
      used = 2;
      break;
    case T_KEY_ALG_KCDSA:
      // Digest 5 gives signature 5 and digest 6 gives 11; anything else, such as 7, gives 4 and
      // changes the digest to 2. Both lines must keep the same cases, or signature and digest no
      // longer match.
      sig = digest == 5 ? 5 : digest == 6 ? 11 : 4;
      used = digest == 5 || digest == 6 ? digest : 2;
      break;
    case T_KEY_ALG_OTHER:
      sig = 3;
      used = 2;
      break;
    default:
      break;
  }
  *signature = sig;
  if (digestOut != nullptr && used >= 0) *digestOut = used;
  return T_OK;
}

int T_GetHashAlgForSig(T_CONTEXT*, int keyAlgorithm, int, int signature, int* digest) {
  // SHA-1 is the starting value, and the cases below name only the exceptions; RSA signature 2
  // gets its digest from here.
  int used = 2;
  switch (keyAlgorithm) {
    case T_KEY_ALG_RSA:
      if (signature == 0 || signature == 1) used = signature;
      if (signature == 8) used = 6;
      if (signature == 9) used = 7;
      if (signature == 10) used = 8;
      break;
    case T_KEY_ALG_KCDSA:
      if (signature == 5) used = 5;
      if (signature == 8 || signature == 11) used = 6;
      break;
    case T_KEY_ALG_EC:
      if (signature == 16) used = 5;  // EC-KCDSA hashes with HAS-160
      break;
    case T_KEY_ALG_OTHER:
      break;
    default:
      return T_OK;  // the caller's preset stays
  }
  if (digest != nullptr) *digest = used;
  return T_OK;
}

void TI_DumpAsn1Value(T_CONTEXT* ctx, const char* label, int pdu, const void* value) try {
  if (ctx == nullptr || value == nullptr) return;
  tk::x509::WorkingWorld world(ctx);
  if (!world.ok()) return;
  std::string text = label != nullptr ? std::string(label) + "\n" : std::string();
  // The printer delivers its output in pieces through this callback. The lambda captures nothing,
  // so it can serve as a plain function pointer and reaches the string through traceUser, which
  // must be set before printing starts.
  world.get()->trace = [](void* user, const char* printed) {
    static_cast<std::string*>(user)->append(printed);
  };
  world.get()->traceUser = &text;
  // A value that cannot be printed is dropped whole; no partial text reaches the log.
  if (T_PrintAsn1Value(ctx, world.get(), pdu, value) != 0) return;
  text += "\n\n";
  T_DumpToLogFile(ctx, T_LOG_DUMP, "asn1_value.txt", reinterpret_cast<const uint8_t*>(text.data()),
                  static_cast<uint32_t>(text.size()));
} catch (const std::bad_alloc&) {
  // a debugging aid gives up quietly
}
