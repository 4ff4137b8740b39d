// Items of the registry medium: PEM texts in the registry store.
#include <cstring>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "storage/config/result_codes.h"
#include "storage/media/media_backend.h"
#include "storage/media/pem.h"
#include "storage/media/registry_slot_internal.h"
#include "storage/media/registry_store.h"
#include "storage/media/set_store_internal.h"
#include "storage/media/storage_path_internal.h"

namespace {

using tk::media::field_text;
using tk::media::registry_slot;
using tk::media::RegistrySlot;

// Labels keys as private keys, leaves the CA list without marker lines and labels anything else as
// a certificate. T_PemDecode ignores the label, so this shapes the stored text but not how it is
// read back.
int pem_type_of(int item) {
  if (item == T_ITEM_SIGN_KEY || item == T_ITEM_KM_KEY) return T_PEM_PRIVATE_KEY;
  return item == T_ITEM_CA_CERTS ? T_PEM_BARE : T_PEM_CERTIFICATE;
}

// The record's strings, terminated even when they fill their fields.
struct RecordTexts {
  std::string root;
  std::string user;
  explicit RecordTexts(const T_MEDIA_INFO& mi)
      : root(field_text(mi.rootPath)), user(field_text(mi.userFolder)) {}
};

// Reads the PEM text of one item through the key or the certificate call, as its slot says, and
// decodes it. On success the caller owns the block in out.
int read_item(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass, CSSM_DATA* out) {
  // Without a root path there is no key to start from, so the record is refused before the item is
  // looked at.
  if (mi->rootPath[0] == '\0') return T_ERR_MEDIA_INPUT;
  RegistrySlot slot{};
  if (!registry_slot(item, storeClass, slot)) return T_ERR_MEDIA_ITEM;
  // The copies must live until the registry call returns, because it is given their c_str()
  // pointers.
  const RecordTexts t(*mi);
  char* text = nullptr;
  const int rc = slot.isKey
                     ? TI_ReadRegistryKey(ctx, t.root.c_str(), t.user.c_str(), mi->pathCategory,
                                          mi->folderScheme, &text, slot.number)
                     : TI_ReadRegistryCert(ctx, t.root.c_str(), t.user.c_str(), mi->pathCategory,
                                           mi->folderScheme, &text, storeClass, slot.number);
  if (rc != T_OK) return rc;
  // This only borrows text, so text may be freed only after decoding. The terminator is not
  // counted in the length.
  const CSSM_DATA armoured{static_cast<uint32_t>(std::strlen(text)),
                           reinterpret_cast<uint8_t*>(text)};
  const int decoded = T_PemDecode(ctx, &armoured, out);
  // Freed whether decoding worked or not; the decoded bytes are in a block of their own.
  T_Free(ctx, text);
  return decoded;
}

int write_item(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass, const CSSM_DATA* data) {
  if (mi->rootPath[0] == '\0') return T_ERR_MEDIA_INPUT;
  RegistrySlot slot{};
  if (!registry_slot(item, storeClass, slot)) return T_ERR_MEDIA_ITEM;
  char* text = nullptr;
  // Encoding comes before any registry call, so empty data or a failed encoding leaves the stored
  // value as it was.
  if (const int rc = T_PemEncode(ctx, pem_type_of(item), data, &text); rc != T_OK) return rc;
  const RecordTexts t(*mi);
  const int rc = slot.isKey
                     ? TI_WriteRegistryKey(ctx, t.root.c_str(), t.user.c_str(), mi->pathCategory,
                                           mi->folderScheme, text, slot.number)
                     : TI_WriteRegistryCert(ctx, t.root.c_str(), t.user.c_str(), mi->pathCategory,
                                            mi->folderScheme, text, storeClass, slot.number);
  T_Free(ctx, text);
  return rc;
}

// Needs no PEM step: the slot alone names the value. The code of the registry call goes back
// unchanged.
int delete_item(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass) {
  if (mi->rootPath[0] == '\0') return T_ERR_MEDIA_INPUT;
  RegistrySlot slot{};
  if (!registry_slot(item, storeClass, slot)) return T_ERR_MEDIA_ITEM;
  const RecordTexts t(*mi);
  return slot.isKey ? TI_DeleteRegistryKey(ctx, t.root.c_str(), t.user.c_str(), mi->pathCategory,
                                           mi->folderScheme, slot.number)
                    : TI_DeleteRegistryCert(ctx, t.root.c_str(), t.user.c_str(), mi->pathCategory,
                                            mi->folderScheme, storeClass, slot.number);
}

}  // namespace

const T_MEDIA_BACKEND& TI_RegistryMediaBackend() {
  // Built once, on the first call, and shared by all callers. The initialisers are matched by
  // position, so they must keep the order of the fields in T_MEDIA_BACKEND.
  static const T_MEDIA_BACKEND backend = {read_item, write_item, delete_item,
                                          tk::media::open_registry_set};
  return backend;
}
