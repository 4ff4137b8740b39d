/*
 * Turns the caller's values into what the token templates need: a DN text into an encoded subject,
 * a record's token object into an id, an item number into a label and a login use. The results go
 * into buffers the caller owns, since the attributes only point at them.
 */
#include <cstring>
#include <string>

#include "env/alloc.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/text/hex.h"
#include "foundation/asn1/x509_name.h"
#include "foundation/x509/dn_text.h"
#include "env/result.h"
#include "storage/token/pkcs11_binding.h"
#include "storage/token/token_handling.h"
#include "storage/token/token_templates_internal.h"

namespace tk::token {

namespace {

// Up to this many bytes a token object is the id itself; beyond, hex text.
constexpr uint32_t kRawIdMax = 30;

}  // namespace

// A null dn fails like an unparsable one. The encoder's buffer is copied into der and released
// before the world goes.
int subject_der(T_CONTEXT* ctx, const char* dn, Bytes* der) {
  asn1::Name name;
  if (dn == nullptr || T_DNTextToName(ctx, &name, dn) != 0) return -1;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  T_ASN1_BUFFER out{0, nullptr};
  if (T_EncodeAsn1(ctx, world.get(), asn1::pdu::kName, &name, &out) != 0 || out.value == nullptr)
    return T_ERR_ASN1_ENCODE;
  der->assign(out.value, out.value + out.length);
  T_FreeAsn1Buffer(ctx, world.get(), out.value);
  return 0;
}

// A 20-byte token object is taken as the id itself, while 40 hex digits exceed the limit of 30 and
// decode to the same 20 bytes.
bool object_id(T_CONTEXT* ctx, const CSSM_DATA* tokenObject, Bytes* id) {
  if (tokenObject == nullptr || tokenObject->Data == nullptr || tokenObject->Length == 0)
    return false;
  if (tokenObject->Length <= kRawIdMax) {
    id->assign(tokenObject->Data, tokenObject->Data + tokenObject->Length);
    return true;
  }
  // The copy adds the terminating NUL that c_str() needs and the record's data may lack.
  const std::string text(reinterpret_cast<const char*>(tokenObject->Data), tokenObject->Length);
  uint8_t* bytes = nullptr;
  int length = 0;
  // The lenient hex reader would turn a stray character into a byte.
  const bool hex = text.size() % 2 == 0 &&
                   text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  if (!hex || T_HexToBytes(ctx, text.c_str(), &bytes, &length) != 0 || length <= 0) {
    T_Free(ctx, bytes);
    return false;
  }
  id->assign(bytes, bytes + length);
  T_Free(ctx, bytes);
  return true;
}

const char* cert_label(int item) {
  return item == 3 ? kSignCertLabel : item == 4 ? kKmCertLabel : nullptr;
}

const char* key_label(int item) {
  return item == 1 ? kSignKeyLabel : item == 2 ? kKmKeyLabel : nullptr;
}

// Any item other than 1 and 3 falls to the key-management use, so callers that care check the
// label first.
int use_of(int item) { return item == 1 || item == 3 ? kSignUse : kKmUse; }

// Hands over the addresses of both locked flags, so the login can update the shared state.
int login(T_CONTEXT* ctx, const char* pin, int use) {
  T_TOKEN_STATE& s = TI_TokenState();
  return T_LoginPkcs11(ctx, s.functions, s.session, &s.kmPinLocked, &s.signPinLocked, pin, use);
}

}  // namespace tk::token
