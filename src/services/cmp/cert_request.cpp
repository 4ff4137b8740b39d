// The CertReqMessages of ir, krr and kur: the signing request (certReqId
// 0) and, when the key policy asks for one, the key-management request
// (certReqId 1), with their controls and proofs of possession.
#include <cstdio>
#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/vid.h"
#include "foundation/facade/ocsp_cmp_signature.h"
#include "foundation/facade/random.h"
#include "foundation/text/hex.h"
#include "foundation/x509/algorithm.h"
#include "foundation/x509/dn_text.h"
#include "plat/secure.h"
#include "services/cmp/cmp_internal.h"

namespace tk::cmp {

namespace {

constexpr int kErrNoKmPublicKey = 20015;
constexpr int kErrRandom = 30002;
constexpr asn1::OidLiteral kRsaEncryption = asn1::oid_literal("1.2.840.113549.1.1.1");
constexpr asn1::OidLiteral kEcPublicKey = asn1::oid_literal("1.2.840.10045.2.1");
constexpr asn1::OidLiteral kKcdsaHas160Key = asn1::oid_literal("1.2.410.200004.1.8");
constexpr asn1::OidLiteral kKcdsaSha1Key = asn1::oid_literal("1.2.410.200004.1.9");
constexpr asn1::OidLiteral kKcdsaSha256Key = asn1::oid_literal("1.2.410.200004.1.27");

std::optional<asn1::Oid> curve_oid(int curve) {
  switch (curve) {
    case 3:
      return asn1::Oid(asn1::oid_literal("1.3.132.0.1"));
    case 5:
      return asn1::Oid(asn1::oid_literal("1.2.840.10045.3.0.1"));
    case 7:
      return asn1::Oid(asn1::oid_literal("1.3.132.0.8"));
    default:
      return std::nullopt;
  }
}

template <class T>
int encoded_any(const T& value, asn1::Any* out) {
  return asn1::encode(value, out->encoding, true) ? T_OK : T_ERR_ASN1_ENCODE;
}

template <class T>
int control(const asn1::OidLiteral& type, const T& value, asn1::AttributeTypeAndValue* out) {
  out->type = asn1::Oid(type);
  return encoded_any(value, &out->value);
}

asn1::GeneralName blank_sender() {
  asn1::GeneralName name;
  name.value.emplace<asn1::GeneralName::kRfc822Name>(asn1::IA5String{std::string(kBlankName)});
  return name;
}

// The serial of an old certificate from its text: hex normally; with
// "COMMON_ISACTIVEDS" a decimal number, written as hex for CA version 2
// and as 4 big-endian bytes for the others.
int serial_bytes(T_CONTEXT* ctx, const char* text, std::size_t length, Bytes* out) {
  const std::string serial(text != nullptr ? std::string(text, strnlen(text, length)) : "");
  const T_CERTMGR_CONTEXT* cm = ctx->certMgrCtx;
  std::string hex = serial;
  if (cm->config.COMMON_ISACTIVEDS == 1) {
    uint32_t n = 0;
    for (const char c : serial) {
      if (c < '0' || c > '9') break;
      n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    if (cm->caServer.caVersion != 2) {
      *out = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
              static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
      return T_OK;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", n);
    hex = buf;
  }
  if (hex.size() % 2 != 0) hex.insert(hex.begin(), '0');
  uint8_t* bytes = nullptr;
  int count = 0;
  if (T_HexToBytes(ctx, hex.c_str(), &bytes, &count) != T_OK) return T_ERR_MEMORY;
  out->assign(bytes, bytes + count);
  T_Free(ctx, bytes);
  return T_OK;
}

int old_cert_control(T_CONTEXT* ctx, const T_CMP_USER_CERTS& cur, bool km,
                     asn1::AttributeTypeAndValue* out) {
  asn1::OldCertId id;
  asn1::Name issuer;
  char dn[T_CMP_DN_SIZE + 1] = {};
  std::memcpy(dn, cur.issuerDn, T_CMP_DN_SIZE);
  if (T_DNTextToName(ctx, &issuer, dn) != T_OK) return T_ERR_ASN1_ENCODE;
  id.issuer.value.emplace<asn1::GeneralName::kDirectoryName>(std::move(issuer));
  Bytes serial;
  const int rc = km ? serial_bytes(ctx, cur.kmSerial, cur.kmSerialLength, &serial)
                    : serial_bytes(ctx, cur.signSerial, cur.signSerialLength, &serial);
  if (rc != T_OK) return rc;
  if (serial.empty()) serial.push_back(0);  // no serial text (a WTLS CA): serial 0
  id.serialNumber.bytes = std::move(serial);
  return control(asn1::oids::kOldCertId, id, out);
}

int public_key_info(T_CERTMGR_CONTEXT* cm, const T_CMP_SESSION& s, const CSSM_DATA* params,
                    const CSSM_DATA* key, bool km, asn1::SubjectPublicKeyInfo* out) {
  if (const int rc = TI_CmpMakeKeyAlgId(cm, nullptr, &s, params, &out->algorithm, km ? 1 : 0);
      rc != T_OK)
    return rc;
  out->subjectPublicKey = asn1::BitString{Bytes(view(*key).begin(), view(*key).end()), 0};
  return T_OK;
}

// POPOSigningKey over the DER POPOSigningKeyInput {sender " ", key}.
int sign_pop(T_CERTMGR_CONTEXT* cm, int pkAlg, int curve, const CSSM_DATA* privateKey,
             const CSSM_DATA* publicKey, const CSSM_DATA* params,
             const asn1::SubjectPublicKeyInfo& spki, asn1::ProofOfPossession* out) {
  asn1::POPOSigningKey pop;
  pop.poposkInput.emplace();
  pop.poposkInput->authInfo.value.emplace<asn1::POPOSigningKeyAuthInfo::kSender>(blank_sender());
  pop.poposkInput->publicKey = spki;
  Bytes input;
  if (!asn1::encode(*pop.poposkInput, input, true)) return T_ERR_ASN1_ENCODE;
  const CSSM_DATA data = borrow(input);
  CSSM_DATA signature{};
  if (T_CMP_Sign(cm, pkAlg, curve, privateKey, publicKey, params, &data, &signature) != T_OK) {
    T_Free(cm->owner, signature.Data);
    return T_ERR_CMP_POP;
  }
  pop.signature = asn1::BitString{Bytes(signature.Data, signature.Data + signature.Length), 0};
  T_Free(cm->owner, signature.Data);
  if (const int rc = T_CMP_MakeSigAlgId(cm, nullptr, pkAlg, curve, &pop.algorithmIdentifier);
      rc != T_OK)
    return rc;
  pop.algorithmIdentifier.parameters.reset();
  out->value.emplace<asn1::ProofOfPossession::kSignature>(std::move(pop));
  return T_OK;
}

// PKIArchiveOptions: the key-management private key under a fresh DES key,
// that key encrypted to the CA's (validated) encryption certificate.
int archive_control(T_CONTEXT* ctx, const T_CMP_SESSION& s, const CertKey& caKey,
                    const CSSM_DATA* kmPrivateKey, asn1::AttributeTypeAndValue* out) {
  CSSM_DATA key{};
  if (T_GenerateRandom(ctx, T_RANDOM_MD5, kArchiveKeyLength, &key) != T_OK) return kErrRandom;
  asn1::EncryptedValue value;
  Bytes enc_key;
  const bool ec = TI_IsEcCode(s.kmAlgorithm);
  int rc = encrypt_to(ctx, ec, s.signKeySize, caKey.publicKey, view(key), &enc_key);
  Bytes enc_value;
  if (rc == T_OK) rc = des_encrypt(ctx, view(key), view(*kmPrivateKey), &enc_value);
  wipe_block(ctx, &key);
  if (rc != T_OK) return rc;
  value.encSymmKey = asn1::BitString{std::move(enc_key), 0};
  value.encValue = asn1::BitString{std::move(enc_value), 0};
  asn1::PKIArchiveOptions options;
  asn1::EncryptedKey encrypted;
  encrypted.value.emplace<asn1::EncryptedKey::kEncryptedValue>(std::move(value));
  options.value.emplace<asn1::PKIArchiveOptions::kEncryptedPrivKey>(std::move(encrypted));
  return control(asn1::oids::kPkiArchiveOptions, options, out);
}

// The CA's encryption certificate, decoded and validated before anything
// is encrypted to it.
int ca_encryption_key(T_CONTEXT* ctx, const T_CMP_SESSION& s, CertKey* out) {
  if (empty(s.caEncCert)) return T_ERR_CMP_DECODE;
  if (cert_key(ctx, s.caEncCert, out) != T_OK) return T_ERR_CMP_DECODE;
  return check_ca_cert(ctx, &s.caEncCert) == T_OK ? T_OK : T_ERR_CMP_ID_CERT;
}

std::size_t body_kind(int kind) {
  switch (kind) {
    case T_CMP_KIND_ISSUE:
      return asn1::PKIBody::kIr;
    case T_CMP_KIND_RECOVERY:
      return asn1::PKIBody::kKrr;
    case T_CMP_KIND_UPDATE:
      return asn1::PKIBody::kKur;
    default:
      return SIZE_MAX;
  }
}

bool is_cert_update(const T_CMP_REQUEST& r) {
  return r.kind == T_CMP_KIND_UPDATE && r.update.mode == T_CMP_UPDATE_CERT;
}

}  // namespace

}  // namespace tk::cmp

using namespace tk::cmp;

int TI_CmpMakeKeyAlgId(T_CERTMGR_CONTEXT* cm, T_ASN1_WORLD*, const T_CMP_SESSION* session,
                       const CSSM_DATA* params, asn1::AlgorithmIdentifier* out, int kmKey) {
  if (cm == nullptr || cm->owner == nullptr) return T_ERR_CMP_NO_CONTEXT;
  if (session == nullptr || out == nullptr) return T_ERR_ASN1_ENCODE;
  const int code = kmKey != 0 ? session->kmAlgorithm : session->signAlgorithm;
  const int curve = kmKey != 0 ? session->kmKeySize : session->signKeySize;
  *out = asn1::AlgorithmIdentifier{};
  const auto with_params = [&](const asn1::OidLiteral& oid) {
    out->algorithm = asn1::Oid(oid);
    if (params != nullptr && !empty(*params))
      out->parameters = asn1::Any{Bytes(view(*params).begin(), view(*params).end())};
    return T_OK;
  };
  return TI_Guarded([&] {
    switch (code) {
      case T_PK_KCDSA_HAS160:
        return with_params(kKcdsaHas160Key);
      case T_PK_KCDSA_SHA1:
        return with_params(kKcdsaSha1Key);
      case T_PK_KCDSA_SHA256:
        return with_params(kKcdsaSha256Key);
      case T_PK_ECDSA_SHA1:
      case T_PK_ECKCDSA_HAS160: {
        // EC-KCDSA keys are id-ecPublicKey keys as well (as stored keys
        // name them): an identifier left empty would not encode.
        const auto named = curve_oid(curve);
        if (!named) return T_ERR_UNKNOWN_ALGORITHM;
        out->algorithm = asn1::Oid(kEcPublicKey);
        out->parameters.emplace();
        return encoded_any(*named, &*out->parameters);
      }
      default:
        out->algorithm = asn1::Oid(kRsaEncryption);
        return T_OK;
    }
  });
}

int TI_CmpMakeCertReqMsg(T_CERTMGR_CONTEXT* cm, const CSSM_DATA* signPrivateKey,
                         const CSSM_DATA* signPublicKey, const CSSM_DATA* signParams,
                         const CSSM_DATA* kmPrivateKey, const CSSM_DATA* kmPublicKey,
                         const CSSM_DATA* kmParams, const T_CMP_REQUEST* request,
                         const T_CMP_SESSION* session, asn1::PKIBody* body) {
  if (cm == nullptr || cm->owner == nullptr) return T_ERR_CMP_NO_CONTEXT;
  if (signPrivateKey == nullptr || signPublicKey == nullptr || request == nullptr ||
      session == nullptr || body == nullptr)
    return T_ERR_CMP_BODY;
  const std::size_t kind = body_kind(request->kind);
  if (kind == SIZE_MAX) return -1;
  T_CONTEXT* ctx = cm->owner;
  return TI_Guarded([&] {
    asn1::CertReqMessages requests(1);
    asn1::CertReqMsg& msg = requests.front();
    msg.certReq.certReqId = asn1::Integer::from_int64(0);
    asn1::SubjectPublicKeyInfo spki;
    int rc = public_key_info(cm, *session, signParams, signPublicKey, false, &spki);
    if (rc != T_OK) return rc;
    msg.certReq.certTemplate.publicKey = spki;
    if (request->kind == T_CMP_KIND_UPDATE) {
      msg.certReq.controls.emplace(1);
      rc = old_cert_control(ctx, request->update.current, false, &msg.certReq.controls->front());
      if (rc != T_OK) return rc;
    }
    msg.pop.emplace();
    rc = sign_pop(cm, session->signAlgorithm, session->signKeySize, signPrivateKey, signPublicKey,
                  signParams, spki, &*msg.pop);
    if (rc != T_OK) return rc;
    if (session->kmKeyGen[0] != '\0') {
      rc = TI_CmpMakeKmCertReqMsg(cm, signPublicKey, kmPrivateKey, kmPublicKey, kmParams, session,
                                  request, &requests);
      if (rc != T_OK) return rc;
    }
    switch (kind) {
      case asn1::PKIBody::kIr:
        body->value.emplace<asn1::PKIBody::kIr>(std::move(requests));
        break;
      case asn1::PKIBody::kKrr:
        body->value.emplace<asn1::PKIBody::kKrr>(std::move(requests));
        break;
      default:
        body->value.emplace<asn1::PKIBody::kKur>(std::move(requests));
        break;
    }
    return T_OK;
  });
}

int TI_CmpMakeKmCertReqMsg(T_CERTMGR_CONTEXT* cm, const CSSM_DATA* signPublicKey,
                           const CSSM_DATA* kmPrivateKey, const CSSM_DATA* kmPublicKey,
                           const CSSM_DATA* kmParams, const T_CMP_SESSION* session,
                           const T_CMP_REQUEST* request, asn1::CertReqMessages* requests) {
  if (cm == nullptr || cm->owner == nullptr) return T_ERR_CMP_NO_CONTEXT;
  if (session == nullptr || request == nullptr || requests == nullptr) return T_ERR_CMP_BODY;
  const std::string_view gen(session->kmKeyGen, strnlen(session->kmKeyGen, T_CMP_KEY_GEN_SIZE));
  if (gen != "ca" && gen != "user") return T_OK;
  T_CONTEXT* ctx = cm->owner;
  return TI_Guarded([&] {
    asn1::CertReqMsg msg;
    msg.certReq.certReqId = asn1::Integer::from_int64(1);
    asn1::Controls controls;
    int rc = T_OK;
    // An update names the current key-management certificate when there is one.
    if (request->kind == T_CMP_KIND_UPDATE && request->update.current.kmSerial != nullptr &&
        request->update.current.kmSerialLength > 0) {
      rc = old_cert_control(ctx, request->update.current, true, &controls.emplace_back());
      if (rc != T_OK) return rc;
    }
    CertKey ca_key;
    if (rc = ca_encryption_key(ctx, *session, &ca_key); rc != T_OK) return rc;
    if (gen == "ca") {
      asn1::ProtocolEncrKey encr;
      if (signPublicKey == nullptr) return kErrNoKmPublicKey;
      rc = public_key_info(cm, *session, kmParams, signPublicKey, true, &encr);
      if (rc == T_OK) rc = control(asn1::oids::kProtocolEncrKey, encr, &controls.emplace_back());
      if (rc != T_OK) return rc;
    }
    const bool archive = is_cert_update(*request) &&
                         (gen == "ca" || session->kmBackupMode == T_CMP_BACKUP_CA);
    if (gen == "user" || is_cert_update(*request)) {
      if (kmPublicKey == nullptr || empty(*kmPublicKey)) return kErrNoKmPublicKey;
      asn1::SubjectPublicKeyInfo spki;
      rc = public_key_info(cm, *session, kmParams, kmPublicKey, true, &spki);
      if (rc != T_OK) return rc;
      msg.certReq.certTemplate.publicKey = spki;
      if (archive) {
        if (kmPrivateKey == nullptr || empty(*kmPrivateKey)) return kErrNoKmPublicKey;
        rc = archive_control(ctx, *session, ca_key, kmPrivateKey, &controls.emplace_back());
        if (rc != T_OK) return rc;
      }
      msg.pop.emplace();
      rc = sign_pop(cm, session->kmAlgorithm, session->kmKeySize, kmPrivateKey, kmPublicKey,
                    kmParams, spki, &*msg.pop);
      if (rc != T_OK) return rc;
    }
    if (!controls.empty()) msg.certReq.controls = std::move(controls);
    requests->push_back(std::move(msg));
    return T_OK;
  });
}

int TI_CmpAddEncryptedVid(T_CERTMGR_CONTEXT* cm, T_CMP_REQUEST* request,
                          const T_CMP_SESSION* session, asn1::PKIBody* body) {
  if (cm == nullptr || cm->owner == nullptr) return T_ERR_CMP_NO_CONTEXT;
  if (request == nullptr || session == nullptr || body == nullptr) return T_ERR_CMP_BODY;
  if (empty(session->caIdCert)) return T_ERR_CMP_NO_ID_CERT;
  T_CONTEXT* ctx = cm->owner;
  return TI_Guarded([&] {
    const auto cert = asn1::decode<asn1::Certificate>(view(session->caIdCert), "Certificate");
    CertKey key;
    if (!cert || cert_key(ctx, session->caIdCert, &key) != T_OK) return T_ERR_CMP_ID_CERT;
    if (key.keyClass != T_KEY_ALG_RSA && key.keyClass != T_KEY_ALG_EC)
      return T_ERR_UNKNOWN_ALGORITHM;
    if (check_ca_cert(ctx, &session->caIdCert) != T_OK) return T_ERR_CMP_ID_CERT;
    wipe_block(ctx, &request->vidRandom);
    if (T_GenerateRandom(ctx, T_RANDOM_MD5, kVidRandomLength, &request->vidRandom) != T_OK)
      return kErrRandom;
    asn1::RandomNum random;
    random.bytes.assign(request->vidRandom.Data,
                              request->vidRandom.Data + request->vidRandom.Length);
    asn1::SecretBytes plain;
    if (!asn1::encode(random, plain, true)) return T_ERR_ASN1_ENCODE;
    asn1::EncryptedVID vid;
    vid.version = asn1::Integer::from_int64(0);
    vid.vidEncryptionAlgorithm = cert->tbsCertificate.subjectPublicKeyInfo.algorithm;
    vid.issuerAndSerialNumber = {cert->tbsCertificate.issuer, cert->tbsCertificate.serialNumber};
    Bytes encrypted;
    const int rc = encrypt_to(ctx, key.keyClass == T_KEY_ALG_EC, key.curve, key.publicKey,
                              std::span<const uint8_t>(plain.data(), plain.size()), &encrypted);
    if (rc != T_OK) return rc;
    vid.encryptedVID = asn1::Octets(encrypted);
    auto* requests = std::get_if<asn1::PKIBody::kIr>(&body->value);
    if (requests == nullptr) requests = std::get_if<asn1::PKIBody::kKrr>(&body->value);
    if (requests == nullptr) requests = std::get_if<asn1::PKIBody::kKur>(&body->value);
    if (requests == nullptr || requests->empty()) return T_ERR_CMP_BODY;
    asn1::CertReqMsg& sign = requests->front();
    if (!sign.regInfo) sign.regInfo.emplace();
    asn1::AttributeTypeAndValue entry;
    if (control(asn1::oids::kEncryptedVid, vid, &entry) != T_OK) return T_ERR_ASN1_ENCODE;
    sign.regInfo->push_back(std::move(entry));
    return T_OK;
  });
}
