// What the token object writers, readers and deleters share: the labels of
// this system's objects, the subject and id values of a template, and the
// login for a use of the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "env/context.h"
#include "env/cssm_data.h"
#include "storage/token/pkcs11_types.h"

namespace tk::token {

inline constexpr const char* kSignCertLabel = "SignCert";
inline constexpr const char* kKmCertLabel = "KmCert";
inline constexpr const char* kPublicKeyLabel = "SignPub";
inline constexpr const char* kSignKeyLabel = "SignPri.Key";
inline constexpr const char* kKmKeyLabel = "EncPri.Key";
inline constexpr const char* kApplication = "Accredited PKI Application";

// Which PIN a login concerns, for the locked flags of the token state.
inline constexpr int kKmUse = 1;
inline constexpr int kSignUse = 2;

inline const CK_BBOOL kTrue = CK_TRUE;
inline const CK_BBOOL kFalse = CK_FALSE;
inline const CK_OBJECT_CLASS kCertificateClass = CKO_CERTIFICATE;
inline const CK_OBJECT_CLASS kPublicKeyClass = CKO_PUBLIC_KEY;
inline const CK_OBJECT_CLASS kPrivateKeyClass = CKO_PRIVATE_KEY;
inline const CK_OBJECT_CLASS kDataClass = CKO_DATA;
inline const CK_ULONG kX509 = CKC_X_509;
inline const CK_KEY_TYPE kRsa = CKK_RSA;

using Bytes = std::vector<uint8_t>;

inline CK_ATTRIBUTE attr(CK_ATTRIBUTE_TYPE type, const void* p, std::size_t n) {
  return CK_ATTRIBUTE{type, const_cast<void*>(p), static_cast<CK_ULONG>(n)};
}
inline CK_ATTRIBUTE attr(CK_ATTRIBUTE_TYPE type, const Bytes& b) {
  return attr(type, b.data(), b.size());
}
inline CK_ATTRIBUTE attr(CK_ATTRIBUTE_TYPE type, const CK_BBOOL& flag) {
  return attr(type, &flag, 1);
}
// The labels are ASCII, the same in CP949 and in UTF-8.
inline CK_ATTRIBUTE text_attr(CK_ATTRIBUTE_TYPE type, const char* text) {
  return attr(type, text, std::strlen(text));
}

// The DER Name of a DN text: 0; -1 when the text names no RDN; 10002
// when the Name does not encode (the diagnostic in the detail text).
int subject_der(T_CONTEXT* ctx, const char* dn, Bytes* der);

// The id of a set's objects from a record's token object: the bytes as they
// are up to 30 of them (the subject key identifier the writer stored),
// else their hex text decoded (a set chosen from a list). False when it is
// empty or not hex.
bool object_id(T_CONTEXT* ctx, const CSSM_DATA* tokenObject, Bytes* id);

// The certificate label of item 3 or 4 and the private-key label of item 1
// or 2; null for other items.
const char* cert_label(int item);
const char* key_label(int item);
// The use a login for an item concerns (signing items 1 and 3).
int use_of(int item);

// The user login on the bound session for a use (codes of T_LoginPkcs11).
int login(T_CONTEXT* ctx, const char* pin, int use);

}  // namespace tk::token

