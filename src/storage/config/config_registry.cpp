/*
 * Converts single registry values to and from text and builds loading and saving of the whole
 * configuration record on top of that. A position in the value table is the index callers pass; it
 * ties a registry name and type to a configuration key, whose offset and size locate the field in
 * the record. Load and save both go through the two single-value functions, so numbers travel as
 * decimal text in either direction. Loading skips a value it cannot read, while saving goes on
 * after a failure and reports it at the end.
 */
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/strings.h"
#include "plat/registry.h"
#include "storage/config/config_keys_internal.h"
#include "storage/config/config_store.h"
#include "storage/config/result_codes.h"
#include "storage/config/text_copy.h"

namespace {

using tk::config::ConfigKey;

struct RegistryValue {
  const char* name;
  bool text;  // REG_SZ, else REG_DWORD
  const char* key;
};

// Positions are the indexes of the read and write functions and of kSaveOrder, so moving or
// inserting an entry changes which value an index means. The third member must be spelled exactly
// as a name in config_keys().
constexpr std::array<RegistryValue, 17> kValues = {{
    {"CaIp", true, "CMP_CAIP"},
    {"CmpPort", false, "CMP_CMPPORT"},
    {"bNTCA", false, "COMMON_ISNTCA"},
    {"bWTLSCert", false, "CMP_ISWTLSCERT"},
    {"CaVersion", false, "CMP_CAVER"},
    {"AnyPolicy", false, "CV_ANYPOLICY"},
    {"Policies", true, "CV_POLICIES"},
    {"bPathValidationOp", false, "CV_PATHVALIDATIONOP"},
    {"nCrlCheckType", false, "CV_VALIDATIONMETHOD"},
    {"nCrlCheckOption", false, "CV_CRL_CHECKOP"},
    {"bContentInc", false, "PKCS_SIGN_ISCONTENTINC"},
    {"bCertPathInc", false, "PKCS_SIGN_ISCERTPATHINC"},
    {"bEncOAEP", false, "PKCS_SIGN_ISENCOAEP"},
    {"bCertValidation", false, "PKCS_SIGN_CVOP"},
    {"bCrlSave", false, "CV_CRL_SAVEOP"},
    {"bEncryptBySignCert", false, "PKCS_ENC_SIGNCERTOP"},
    {"nPrivKeyEncAlgo", false, "CM_PRIKEY_ENCALG"},
}};

// The write order of the values.
constexpr std::array<int, 17> kSaveOrder = {0, 1,  2,  3,  4,  5,  6,  7, 9,
                                            8, 10, 11, 12, 13, 14, 15, 16};

// Exact name comparison; a key misspelt in kValues would end at the fallback and address the field
// of the first configuration key.
const ConfigKey& field_of(const RegistryValue& v) {
  for (const ConfigKey& k : tk::config::config_keys())
    if (std::strcmp(k.name, v.key) == 0) return k;
  return tk::config::config_keys().front();  // not reached: every name is a key
}

constexpr auto kRoot = plat::RegRoot::current_user;

}  // namespace

int T_ReadRegistryConfigValue(T_CONTEXT* ctx, const char* keyPath, char** out, int index) {
  if (keyPath == nullptr || *keyPath == '\0') return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  // An index outside 0 to 16 is an error here, while the write function accepts it and does
  // nothing.
  if (out == nullptr || index < 0 || index >= static_cast<int>(kValues.size()))
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  const RegistryValue& v = kValues[static_cast<std::size_t>(index)];
  std::string text;
  if (v.text) {
    if (plat::reg_get_string(kRoot, keyPath, v.name, text) != plat::RegStatus::ok)
      return TI_SetResult(ctx, T_ERR_CONFIG_READ);
  } else {
    uint32_t n = 0;
    if (plat::reg_get_dword(kRoot, keyPath, v.name, n) != plat::RegStatus::ok)
      return TI_SetResult(ctx, T_ERR_CONFIG_READ);
    // The DWORD is read as signed, so 0xFFFFFFFF becomes "-1" and loading puts -1 back into the
    // field.
    text = std::to_string(static_cast<int32_t>(n));
  }
  *out = TI_CopyText(ctx, text);
  return TI_SetResult(ctx, *out == nullptr ? T_ERR_MEMORY : T_OK);
}

int T_WriteRegistryConfigValue(T_CONTEXT* ctx, const char* keyPath, const char* text, int index) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (keyPath == nullptr || *keyPath == '\0') return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  if (index < 0 || index >= static_cast<int>(kValues.size())) return TI_SetResult(ctx, T_OK);
  const RegistryValue& v = kValues[static_cast<std::size_t>(index)];
  // A null text is treated like an empty one.
  const std::string_view value = text != nullptr ? text : "";
  const plat::RegStatus st =
      v.text ? plat::reg_set_string(kRoot, keyPath, v.name, value)
             : plat::reg_set_dword(kRoot, keyPath, v.name,
                                   static_cast<uint32_t>(tk::text::leading_int(value)));
  return TI_SetResult(ctx, st == plat::RegStatus::ok ? T_OK : T_ERR_CONFIG_SAVE);
}

int TI_LoadRegistryConfig(T_CONTEXT* ctx, const char* keyPath, T_CONFIG_COMMON* rec) {
  for (std::size_t i = 0; i < kValues.size(); ++i) {
    char* text = nullptr;
    // On failure text is still null, so there is nothing to free, and the field keeps what the
    // caller had put there. The stored error is replaced by T_OK at the end.
    if (T_ReadRegistryConfigValue(ctx, keyPath, &text, static_cast<int>(i)) != T_OK) continue;
    const ConfigKey& key = field_of(kValues[i]);
    if (kValues[i].text)
      TI_CopyIntoField(tk::config::text_field(rec, key), key.size, text);
    else
      *tk::config::number_field(rec, key) = tk::text::leading_int(text);
    T_Free(ctx, text);
  }
  return TI_SetResult(ctx, T_OK);
}

int TI_SaveRegistryConfig(T_CONTEXT* ctx, const char* keyPath, const T_CONFIG_COMMON* rec) {
  int result = T_OK;
  for (const int i : kSaveOrder) {
    const RegistryValue& v = kValues[static_cast<std::size_t>(i)];
    const ConfigKey& key = field_of(v);
    // text_view stops at the field size, so a field filled to its last byte is not read past; the
    // string copy adds the terminator that c_str() needs.
    const std::string text = v.text ? std::string(tk::config::text_view(rec, key))
                                    : std::to_string(tk::config::number_field(rec, key));
    // A later success does not clear the failure, and the remaining values are still written.
    if (T_WriteRegistryConfigValue(ctx, keyPath, text.c_str(), i) != T_OK)
      result = T_ERR_CONFIG_SAVE;
  }
  return TI_SetResult(ctx, result);
}
