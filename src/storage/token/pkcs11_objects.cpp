// Objects and RSA signatures through a bound PKCS#11 module.
#include "env/alloc.h"
#include "storage/config/result_codes.h"
#include "storage/token/pkcs11_binding.h"

namespace {

// CKM_RSA_PKCS takes no parameter and does no hashing: the module only pads and applies the key.
// The caller must therefore pass finished input, usually a DigestInfo, of at most the modulus size
// less 11 bytes (245 for a 2048-bit key).
CK_MECHANISM rsa_pkcs() { return CK_MECHANISM{CKM_RSA_PKCS, nullptr, 0}; }

}  // namespace

// Runs one complete search on the state's session and writes *object only on success. A count of 0
// puts no condition on the search, so any visible object matches.
int T_FindPkcs11Object(T_CONTEXT* ctx, CK_FUNCTION_LIST* list, T_TOKEN_STATE* state,
                       CK_OBJECT_HANDLE* object, CK_ATTRIBUTE* templ, int count) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  if (list == nullptr || state == nullptr || object == nullptr || count < 0) return -1;
  const CK_SESSION_HANDLE session = state->session;
  if (list->C_FindObjectsInit(session, templ, static_cast<CK_ULONG>(count)) != CKR_OK) return -1;
  CK_OBJECT_HANDLE found_object = 0;
  CK_ULONG found = 0;
  const CK_RV rv = list->C_FindObjects(session, &found_object, 1, &found);
  // A session holds one active search, so it is closed even when C_FindObjects failed; left open,
  // it would make the next C_FindObjectsInit fail.
  const CK_RV final_rv = list->C_FindObjectsFinal(session);
  // At most one handle is asked for, so found is 0 or 1: no match gives -1, and with several
  // matches the first one the module returns is taken.
  if (rv != CKR_OK || final_rv != CKR_OK || found != 1) return -1;
  *object = found_object;
  return 0;
}

int TI_CreatePkcs11Object(T_CONTEXT* ctx, CK_FUNCTION_LIST* list, CK_SESSION_HANDLE session,
                          CK_ATTRIBUTE* templ, int count, CK_OBJECT_HANDLE* object) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  if (list == nullptr || object == nullptr || count < 0) return -1;
  return list->C_CreateObject(session, templ, static_cast<CK_ULONG>(count), object) == CKR_OK ? 0
                                                                                              : -1;
}

// Reads CKA_VALUE in two calls, one for the length and one for the bytes. out->Data must be null
// on entry, so that no earlier block is overwritten; on success the caller owns the new block.
int TI_GetPkcs11Value(T_CONTEXT* ctx, CK_FUNCTION_LIST* list, T_TOKEN_STATE* state,
                      CK_OBJECT_HANDLE object, CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  if (list == nullptr || state == nullptr || out == nullptr || out->Data != nullptr) return -1;
  CK_ATTRIBUTE value{CKA_VALUE, nullptr, 0};
  if (list->C_GetAttributeValue(state->session, object, &value, 1) != CKR_OK) return -1;
  // The upper bound below keeps the casts to uint32_t exact where CK_ULONG has 64 bits.
  const CK_ULONG length = value.ulValueLen;
  // Sensitive or missing values answer "unavailable", which is no length.
  if (length == CK_UNAVAILABLE_INFORMATION || length == 0 || length > 0x7FFFFFFFUL) return -1;
  auto* buffer = static_cast<uint8_t*>(T_Alloc(ctx, static_cast<uint32_t>(length), 1));
  if (buffer == nullptr) return -1;
  // ulValueLen still holds the length from the first call and now tells the module the buffer's
  // capacity.
  value.pValue = buffer;
  if (list->C_GetAttributeValue(state->session, object, &value, 1) != CKR_OK ||
      value.ulValueLen != length) {
    T_Free(ctx, buffer);
    return -1;
  }
  out->Data = buffer;
  out->Length = static_cast<uint32_t>(length);
  return 0;
}

int T_SignPkcs11(T_CONTEXT* ctx, CK_FUNCTION_LIST* list, CK_SESSION_HANDLE session,
                 CK_OBJECT_HANDLE key, const CSSM_DATA* data, CSSM_DATA* signature) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  if (list == nullptr || data == nullptr || signature == nullptr) return -1;
  CK_MECHANISM mechanism = rsa_pkcs();
  if (list->C_SignInit(session, &mechanism, key) != CKR_OK) return -1;
  CK_ULONG length = 0;
  // A null signature pointer only asks for the size and leaves the operation active, so the second
  // C_Sign needs no new C_SignInit.
  if (list->C_Sign(session, data->Data, data->Length, nullptr, &length) != CKR_OK) return -1;
  // The length goes out in bits in a 32-bit word.
  if (length == 0 || length > 0x0FFFFFFFUL) return -1;
  auto* buffer = static_cast<uint8_t*>(T_Alloc(ctx, static_cast<uint32_t>(length), 1));
  if (buffer == nullptr) return -1;
  // The signature can come out shorter than the size first announced.
  CK_ULONG written = length;
  if (list->C_Sign(session, data->Data, data->Length, buffer, &written) != CKR_OK || written == 0 ||
      written > length) {
    T_Free(ctx, buffer);
    return -1;
  }
  signature->Data = buffer;
  // A 256-byte signature is stored as 2048. The bound on length keeps the product within 32 bits:
  // 0x0FFFFFFF * 8 is 0x7FFFFFF8.
  signature->Length = static_cast<uint32_t>(written) * 8;
  return 0;
}

// Both lengths go to the module unchanged, as byte counts, whereas T_SignPkcs11 stores its
// result's length in bits. A signature that does not match and a call that fails both give -1.
int T_VerifyPkcs11(T_CONTEXT* ctx, CK_FUNCTION_LIST* list, CK_SESSION_HANDLE session,
                   CK_OBJECT_HANDLE key, const CSSM_DATA* data, const CSSM_DATA* signature) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  if (list == nullptr || data == nullptr || signature == nullptr) return -1;
  CK_MECHANISM mechanism = rsa_pkcs();
  if (list->C_VerifyInit(session, &mechanism, key) != CKR_OK) return -1;
  return list->C_Verify(session, data->Data, data->Length, signature->Data, signature->Length) ==
                 CKR_OK
             ? 0
             : -1;
}
