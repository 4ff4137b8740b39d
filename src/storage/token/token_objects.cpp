/*
 * Builds PKCS#11 attribute templates for a certificate, its RSA public key and its private key,
 * and uses them to create, find, read or destroy those objects on the bound token. CKA_ID ties a
 * set together: the certificate writer takes it from the certificate and stores it in the record's
 * token object, and the other calls read it back from there, so the certificate is written first.
 * Apart from the certificate read, a call checks its arguments, logs in, builds its template and
 * hands it to create, find or destroy_first, which work on the process-wide token state.
 */
#include "storage/token/token_objects.h"

#include <array>
#include <iterator>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/asn1/x509_certificate.h"
#include "foundation/facade/pubkey.h"
#include "foundation/x509/cert_fields.h"
#include "plat/secure.h"
#include "storage/config/result_codes.h"
#include "storage/media/media_info.h"
#include "storage/token/pkcs11_binding.h"
#include "storage/token/token_handling.h"
#include "storage/token/token_templates_internal.h"

namespace {

using namespace tk::token;

// A null manager yields a null context, so the writers cover both cases with one check.
T_CONTEXT* owner_of(T_CERTMGR_CONTEXT* cm) { return cm == nullptr ? nullptr : cm->owner; }

// A T_Alloc block wiped and freed on scope exit.
struct Secret {
  // Must be the context whose allocator filled d, because the destructor frees the block through
  // it.
  T_CONTEXT* ctx;
  CSSM_DATA d{0, nullptr};
  // The wipe has to come before the free and needs Length still intact. A component that was never
  // filled has null Data and is not wiped.
  ~Secret() {
    if (d.Data != nullptr) plat::secure_wipe(d.Data, d.Length);
    T_Free(ctx, d.Data);
  }
};

// Fills cert for reading fields and der for CKA_VALUE. Input that decodes directly is copied byte
// for byte; anything else goes through the tolerant decoder and is encoded again, because Base64
// text cannot stand as the certificate's value on the token.
int decode_cert(T_CONTEXT* ctx, T_ASN1_WORLD* world, const CSSM_DATA* in,
                tk::PduValue<asn1::Certificate>& cert, Bytes* der) {
  if (in == nullptr || in->Data == nullptr || in->Length == 0) return T_ERR_CERT_DECODE;
  if (cert.decode(in->Data, in->Length)) {
    der->assign(in->Data, in->Data + in->Length);
    return T_OK;
  }
  if (!cert.decode_der_or_base64(*in)) return T_ERR_CERT_DECODE;
  T_ASN1_BUFFER out{0, nullptr};
  if (T_EncodeAsn1(ctx, world, asn1::pdu::kCertificate, cert.get(), &out) != 0)
    return T_ERR_CERT_DECODE;
  der->assign(out.value, out.value + out.length);
  // The buffer is released through the world that encoded it, once der holds its own copy.
  T_FreeAsn1Buffer(ctx, world, out.value);
  return T_OK;
}

// The subject key identifier's value: -1 when absent, 10002 undecodable.
int key_identifier(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::Certificate& cert, Bytes* id) {
  const auto& extensions = cert.tbsCertificate.extensions;
  if (!extensions) return -1;
  const ObjectID oid = TI_OidView(asn1::oids::kSubjectKeyIdentifier);
  const asn1::Extension* ext = T_FindExtension(nullptr, &*extensions, &oid);
  if (ext == nullptr) return -1;
  tk::PduValue<asn1::SubjectKeyIdentifier> ski(ctx, world, asn1::pdu::kSubjectKeyIdentifier);
  // extnValue wraps a further encoding, so the identifier takes a second decode: the bytes 04 14
  // and 20 more give a 20-byte id without the two header bytes.
  if (!ski.decode(ext->extnValue.data(), ext->extnValue.size())) return T_ERR_ASN1_DECODE;
  // An empty identifier counts as absent, since it could not tell sets apart and object_id would
  // refuse it later.
  if (ski.get()->empty()) return -1;
  *id = Bytes(*ski.get());
  return T_OK;
}

// Allocates the new block before freeing the old one, so running out of memory leaves *tokenObject
// as it was. The old Data must come from T_Alloc or be null.
int store_token_object(T_CONTEXT* ctx, const Bytes& id, CSSM_DATA* tokenObject) {
  auto* block = static_cast<uint8_t*>(T_Alloc(ctx, static_cast<uint32_t>(id.size()), 1));
  if (block == nullptr) return T_ERR_MEMORY;
  std::copy(id.begin(), id.end(), block);
  T_Free(ctx, tokenObject->Data);
  *tokenObject = CSSM_DATA{static_cast<uint32_t>(id.size()), block};
  return T_OK;
}

// Any failure becomes -1, so the token's own code does not reach the caller. The new handle is
// dropped, as later calls search by template again.
int create(T_CONTEXT* ctx, CK_ATTRIBUTE* templ, std::size_t count) {
  const T_TOKEN_STATE& s = TI_TokenState();
  CK_OBJECT_HANDLE object = 0;
  return TI_CreatePkcs11Object(ctx, s.functions, s.session, templ, static_cast<int>(count),
                               &object) == 0
             ? T_OK
             : -1;
}

// Passes on the search's code unchanged. In PKCS#11 an object matches only if all attributes of
// the template agree, so each added attribute narrows the search.
int find(T_CONTEXT* ctx, CK_ATTRIBUTE* templ, std::size_t count, CK_OBJECT_HANDLE* object) {
  T_TOKEN_STATE& s = TI_TokenState();
  return T_FindPkcs11Object(ctx, s.functions, &s, object, templ, static_cast<int>(count));
}

// Removes one object per call: if several match the template, the others stay on the token.
int destroy_first(T_CONTEXT* ctx, CK_ATTRIBUTE* templ, std::size_t count) {
  CK_OBJECT_HANDLE object = 0;
  if (find(ctx, templ, count, &object) != 0) return -1;
  const T_TOKEN_STATE& s = TI_TokenState();
  return s.functions->C_DestroyObject(s.session, object) == CKR_OK ? T_OK : -1;
}

}  // namespace

int TI_WritePkcs11CertObject(T_CERTMGR_CONTEXT* cm, int item, const char* pin, const char* dn,
                             CSSM_DATA* tokenObject, const CSSM_DATA* cert) {
  T_CONTEXT* ctx = owner_of(cm);
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  const char* label = cert_label(item);
  if (label == nullptr) return T_ERR_MEDIA_ITEM;
  if (const int rc = login(ctx, pin, use_of(item)); rc != 0) return rc;
  if (tokenObject == nullptr) return -1;
  // Declared before decoded and therefore destroyed after it, so the world outlives the value
  // decoded in it.
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  tk::PduValue<asn1::Certificate> decoded(ctx, world.get(), asn1::pdu::kCertificate);
  Bytes der, id, subject;
  if (const int rc = decode_cert(ctx, world.get(), cert, decoded, &der); rc != T_OK) return rc;
  // Without an identifier the keys could not be linked to this certificate, so the write ends
  // here, before the record or the token has changed.
  if (const int rc = key_identifier(ctx, world.get(), *decoded.get(), &id); rc != T_OK) return rc;
  if (const int rc = subject_der(ctx, dn, &subject); rc != T_OK) return rc;
  // The record receives the id before the object exists: if the token then refuses the create,
  // *tokenObject already holds the new id.
  if (const int rc = store_token_object(ctx, id, tokenObject); rc != T_OK) return rc;
  // The attributes hold pointers, not copies, so subject, id and der must stay alive and unchanged
  // until create returns. CKA_PRIVATE false is what lets TI_ReadPkcs11CertObject see the
  // certificate without a login.
  CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, &kCertificateClass, sizeof kCertificateClass),
                          attr(CKA_CERTIFICATE_TYPE, &kX509, sizeof kX509),
                          attr(CKA_TOKEN, kTrue),
                          text_attr(CKA_LABEL, label),
                          attr(CKA_SUBJECT, subject),
                          attr(CKA_ID, id),
                          attr(CKA_PRIVATE, kFalse),
                          attr(CKA_VALUE, der)};
  return create(ctx, templ, std::size(templ));
}

// The item is only validated and used for the login. Both certificates' public keys carry the same
// label, so the id is what separates them; dn is ignored because the template has no subject.
int TI_WritePkcs11PublicKeyObject(T_CERTMGR_CONTEXT* cm, int item, const char* pin,
                                  const char* /*dn*/, const CSSM_DATA* tokenObject,
                                  const CSSM_DATA* cert) {
  T_CONTEXT* ctx = owner_of(cm);
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  if (cert_label(item) == nullptr) return T_ERR_MEDIA_ITEM;
  if (const int rc = login(ctx, pin, use_of(item)); rc != 0) return rc;
  Bytes id, der;
  // The id comes from the record, not from cert, so tokenObject must already hold what
  // TI_WritePkcs11CertObject stored.
  if (!object_id(ctx, tokenObject, &id)) return -1;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  tk::PduValue<asn1::Certificate> decoded(ctx, world.get(), asn1::pdu::kCertificate);
  if (const int rc = decode_cert(ctx, world.get(), cert, decoded, &der); rc != T_OK) return rc;
  const auto& spk = decoded.get()->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey;
  uint8_t *e = nullptr, *n = nullptr;
  int eLength = 0, nLength = 0;
  const bool parts = T_GetRSAPublicKeyParts(ctx, spk.bytes.data(), static_cast<int>(spk.bytes.size()),
                                            &e, &eLength, &n, &nLength) == 0;
  // After a failed split the lengths count as 0 and both vectors stay empty. Copying first lets e
  // and n be freed in one place for either outcome.
  const Bytes exponent(e, e + (parts ? eLength : 0)), modulus(n, n + (parts ? nLength : 0));
  T_Free(ctx, e);
  T_Free(ctx, n);
  if (!parts) return -1;
  CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, &kPublicKeyClass, sizeof kPublicKeyClass),
                          attr(CKA_KEY_TYPE, &kRsa, sizeof kRsa),
                          attr(CKA_TOKEN, kTrue),
                          text_attr(CKA_LABEL, kPublicKeyLabel),
                          attr(CKA_ID, id),
                          attr(CKA_WRAP, kFalse),
                          attr(CKA_ENCRYPT, kFalse),
                          attr(CKA_MODULUS, modulus),
                          attr(CKA_PRIVATE, kFalse),
                          attr(CKA_VERIFY, kTrue),
                          attr(CKA_PUBLIC_EXPONENT, exponent)};
  return create(ctx, templ, std::size(templ));
}

// Unlike the certificate writer, this one takes the subject from dn and the id from the record;
// both must equal the certificate's, or the finders and deleters will not treat the objects as one
// set.
int TI_WritePkcs11PrivateKeyObject(T_CERTMGR_CONTEXT* cm, int item, const char* pin,
                                   const char* dn, const CSSM_DATA* tokenObject,
                                   const CSSM_KEY* key) {
  T_CONTEXT* ctx = owner_of(cm);
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  const char* label = key_label(item);
  if (label == nullptr) return T_ERR_MEDIA_ITEM;
  if (const int rc = login(ctx, pin, use_of(item)); rc != 0) return rc;
  Bytes id, subject;
  if (const int rc = subject_der(ctx, dn, &subject); rc != T_OK) return rc;
  if (!object_id(ctx, tokenObject, &id) || key == nullptr) return -1;
  // One guard per RSA component, so every return from here on wipes and frees whatever was filled,
  // even when the split fails halfway.
  std::array<Secret, 8> c = {Secret{ctx}, Secret{ctx}, Secret{ctx}, Secret{ctx},
                             Secret{ctx}, Secret{ctx}, Secret{ctx}, Secret{ctx}};
  if (T_GetRSAPrivateKeyParts(ctx, &key->KeyData, &c[0].d, &c[1].d, &c[2].d, &c[3].d, &c[4].d,
                              &c[5].d, &c[6].d, &c[7].d) != 0)
    return -1;
  // A reference to the namespace constant, because attr keeps the flag's address. Only the
  // key-management key may unwrap.
  const CK_BBOOL& unwrap = item == T_ITEM_KM_KEY ? kTrue : kFalse;
  // The index follows the order of the outputs passed to T_GetRSAPrivateKeyParts, from 0 for the
  // modulus to 7 for the coefficient; a swapped index would file a component under the wrong
  // attribute.
  auto part = [&](CK_ATTRIBUTE_TYPE type, int i) { return attr(type, c[i].d.Data, c[i].d.Length); };
  // The first eleven attributes, up to CKA_PRIVATE, are repeated in TI_FindPkcs11PrivateKey. A
  // flag changed here alone would make newly written keys impossible to find there.
  CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, &kPrivateKeyClass, sizeof kPrivateKeyClass),
                          attr(CKA_KEY_TYPE, &kRsa, sizeof kRsa),
                          attr(CKA_TOKEN, kTrue),
                          text_attr(CKA_LABEL, label),
                          attr(CKA_SUBJECT, subject),
                          attr(CKA_ID, id),
                          attr(CKA_SENSITIVE, kTrue),
                          attr(CKA_SIGN, kTrue),
                          attr(CKA_UNWRAP, unwrap),
                          attr(CKA_DECRYPT, kFalse),
                          attr(CKA_PRIVATE, kTrue),
                          part(CKA_MODULUS, 0),
                          part(CKA_PUBLIC_EXPONENT, 1),
                          part(CKA_PRIVATE_EXPONENT, 2),
                          part(CKA_PRIME_1, 3),
                          part(CKA_PRIME_2, 4),
                          part(CKA_EXPONENT_1, 5),
                          part(CKA_EXPONENT_2, 6),
                          part(CKA_COEFFICIENT, 7)};
  return create(ctx, templ, std::size(templ));
}

// Searches with the writer's template minus the eight key components, so a key with the right id
// but, say, CKA_DECRYPT true does not count. The login is needed because a token hides private
// objects until the user has logged in.
int TI_FindPkcs11PrivateKey(T_CONTEXT* ctx, int item, const char* pin, const char* dn,
                            const CSSM_DATA* tokenObject, CSSM_DATA* /*out*/) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  const char* label = key_label(item);
  if (label == nullptr) return T_ERR_MEDIA_ITEM;
  if (const int rc = login(ctx, pin, use_of(item)); rc != 0) return rc;
  Bytes id, subject;
  if (const int rc = subject_der(ctx, dn, &subject); rc != T_OK) return rc;
  if (!object_id(ctx, tokenObject, &id)) return -1;
  const CK_BBOOL& unwrap = item == T_ITEM_KM_KEY ? kTrue : kFalse;
  CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, &kPrivateKeyClass, sizeof kPrivateKeyClass),
                          attr(CKA_KEY_TYPE, &kRsa, sizeof kRsa),
                          attr(CKA_TOKEN, kTrue),
                          text_attr(CKA_LABEL, label),
                          attr(CKA_SUBJECT, subject),
                          attr(CKA_ID, id),
                          attr(CKA_SENSITIVE, kTrue),
                          attr(CKA_SIGN, kTrue),
                          attr(CKA_UNWRAP, unwrap),
                          attr(CKA_DECRYPT, kFalse),
                          attr(CKA_PRIVATE, kTrue)};
  CK_OBJECT_HANDLE object = 0;
  return find(ctx, templ, std::size(templ), &object);
}

// item and pin are ignored: the template has no label, so subject and id pick the certificate.
int TI_ReadPkcs11CertObject(T_CONTEXT* ctx, int /*item*/, const char* /*pin*/, const char* dn,
                            const CSSM_DATA* tokenObject, CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  Bytes id, subject;
  if (const int rc = subject_der(ctx, dn, &subject); rc != T_OK) return rc;
  if (!object_id(ctx, tokenObject, &id) || out == nullptr) return -1;
  CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, &kCertificateClass, sizeof kCertificateClass),
                          attr(CKA_CERTIFICATE_TYPE, &kX509, sizeof kX509),
                          attr(CKA_TOKEN, kTrue),
                          attr(CKA_SUBJECT, subject),
                          attr(CKA_ID, id),
                          attr(CKA_PRIVATE, kFalse)};
  CK_OBJECT_HANDLE object = 0;
  if (find(ctx, templ, std::size(templ), &object) != 0) return -1;
  T_TOKEN_STATE& s = TI_TokenState();
  return TI_GetPkcs11Value(ctx, s.functions, &s, object, out);
}

int TI_DeletePkcs11CertObject(T_CONTEXT* ctx, int item, const char* pin, const char* dn,
                              const CSSM_DATA* tokenObject) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  const char* label = cert_label(item);
  if (label == nullptr) return T_ERR_MEDIA_ITEM;
  if (const int rc = login(ctx, pin, use_of(item)); rc != 0) return rc;
  Bytes id, subject;
  if (const int rc = subject_der(ctx, dn, &subject); rc != T_OK) return rc;
  const bool withId = object_id(ctx, tokenObject, &id);
  // CKA_ID stands last so that the count can leave it out: 5 attributes with an id, 4 without.
  // Passing it empty would make it part of the match.
  CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, &kCertificateClass, sizeof kCertificateClass),
                          attr(CKA_CERTIFICATE_TYPE, &kX509, sizeof kX509),
                          text_attr(CKA_LABEL, label),
                          attr(CKA_SUBJECT, subject),
                          attr(CKA_ID, id)};
  return destroy_first(ctx, templ, std::size(templ) - (withId ? 0 : 1));
}

int TI_DeletePkcs11PrivateKeyObject(T_CONTEXT* ctx, int item, const char* pin, const char* dn,
                                    const CSSM_DATA* tokenObject) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  const char* label = key_label(item);
  if (label == nullptr) return T_ERR_MEDIA_ITEM;
  if (const int rc = login(ctx, pin, use_of(item)); rc != 0) return rc;
  Bytes id, subject;
  if (const int rc = subject_der(ctx, dn, &subject); rc != T_OK) return rc;
  const bool withId = object_id(ctx, tokenObject, &id);
  CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, &kPrivateKeyClass, sizeof kPrivateKeyClass),
                          attr(CKA_KEY_TYPE, &kRsa, sizeof kRsa),
                          attr(CKA_TOKEN, kTrue),
                          text_attr(CKA_LABEL, label),
                          attr(CKA_SUBJECT, subject),
                          attr(CKA_ID, id)};
  // Same cut as for the certificate: 6 attributes with an id, 5 without, so CKA_ID must remain the
  // last entry.
  return destroy_first(ctx, templ, std::size(templ) - (withId ? 0 : 1));
}

// The item is not validated and only steers the login, where anything but 1 and 3 counts as
// key-management use. There is no fallback to a search without the id.
int TI_DeletePkcs11PublicKeyObject(T_CONTEXT* ctx, int item, const char* pin,
                                   const CSSM_DATA* tokenObject) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  if (const int rc = login(ctx, pin, use_of(item)); rc != 0) return rc;
  Bytes id;
  if (!object_id(ctx, tokenObject, &id)) return -1;
  CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, &kPublicKeyClass, sizeof kPublicKeyClass),
                          attr(CKA_KEY_TYPE, &kRsa, sizeof kRsa),
                          attr(CKA_TOKEN, kTrue),
                          text_attr(CKA_LABEL, kPublicKeyLabel),
                          attr(CKA_ID, id)};
  return destroy_first(ctx, templ, std::size(templ));
}
