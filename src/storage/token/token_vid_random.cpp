/*
 * Stores and reads back a random value as a private data object on the bound token, found again by
 * a label made from the set's id. Writer and reader must build the same label, yet they take the
 * id differently: the writer gets raw bytes and converts them, the reader gets the finished hex
 * text.
 */
#include "storage/token/token_vid_random.h"

#include <string>

#include "env/alloc.h"
#include "foundation/text/hex.h"
#include "storage/config/result_codes.h"
#include "storage/token/pkcs11_binding.h"
#include "storage/token/token_handling.h"
#include "storage/token/token_templates_internal.h"

namespace {

using namespace tk::token;

// For the id bytes 1A 2B the label becomes "R4VID=1a2b".
constexpr const char* kLabelPrefix = "R4VID=";

}  // namespace

int TI_WritePkcs11VidRandom(T_CONTEXT* ctx, const char* pin, const void* /*unused*/,
                            const CSSM_DATA* id, const CSSM_DATA* random) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  const int login = T_LoginPkcs11Token(ctx, pin);
  if (login != 0) return login;
  // The upper bound keeps the cast to int32_t below from overflowing. An empty random is accepted,
  // a null pointer with a length is not.
  if (id == nullptr || id->Length == 0 || id->Data == nullptr || id->Length > 0x7FFFFFFF ||
      random == nullptr || (random->Length != 0 && random->Data == nullptr))
    return -1;
  char* hex = nullptr;
  if (T_BytesToHex(ctx, id->Data, static_cast<int32_t>(id->Length), &hex) != 0) return -1;
  const std::string label = std::string(kLabelPrefix) + hex;
  T_Free(ctx, hex);
  const std::string application = kApplication;
  // The attributes point into label and application, so both strings must outlive the create call.
  // The count 6 passed below has to follow any change to this list.
  CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, &kDataClass, sizeof kDataClass),
                          attr(CKA_TOKEN, &kTrue, 1),
                          attr(CKA_PRIVATE, &kTrue, 1),
                          attr(CKA_LABEL, label.data(), label.size()),
                          attr(CKA_APPLICATION, application.data(), application.size()),
                          attr(CKA_VALUE, random->Data, random->Length)};
  const T_TOKEN_STATE& s = TI_TokenState();
  CK_OBJECT_HANDLE object = 0;
  return TI_CreatePkcs11Object(ctx, s.functions, s.session, templ, 6, &object) == 0 ? 0 : -1;
}

int T_ReadPkcs11VidRandom(T_CONTEXT* ctx, const char* pin, const void* /*unused*/,
                          const CSSM_DATA* idText, CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  const int login = T_LoginPkcs11Token(ctx, pin);
  if (login != 0) return login;
  if (idText == nullptr || idText->Length == 0 || idText->Data == nullptr) return -1;
  // The text is appended as it stands; upper-case digits would give a different label and find
  // nothing.
  const std::string label =
      std::string(kLabelPrefix) +
      std::string(reinterpret_cast<const char*>(idText->Data), idText->Length);
  // Leaves out the application and the value, so only class, flags and label decide the match.
  CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, &kDataClass, sizeof kDataClass), attr(CKA_TOKEN, &kTrue, 1),
                          attr(CKA_PRIVATE, &kTrue, 1),
                          attr(CKA_LABEL, label.data(), label.size())};
  T_TOKEN_STATE& s = TI_TokenState();
  CK_OBJECT_HANDLE object = 0;
  if (T_FindPkcs11Object(ctx, s.functions, &s, &object, templ, 4) != 0) return -1;
  return TI_GetPkcs11Value(ctx, s.functions, &s, object, out);
}
