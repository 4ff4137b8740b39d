/*
 * Presents the USB token as a storage medium with read, write and remove operations on numbered
 * items. An item number is mapped to a named token object, and the transfer goes through the token
 * library with the PIN from the media information. Library failures are turned into media error
 * codes.
 */
#include "storage/token/token_media.h"

#include <algorithm>
#include <array>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "plat/secure.h"
#include "storage/config/result_codes.h"
#include "storage/token/token_library.h"

namespace {

// The capacity limits reads only; write_item does not compare against it.
struct TokenObject {
  const char* name;
  uint32_t capacity;
};

constexpr std::array<TokenObject, 4> kObjects = {{
    {"SignPriv", 1024},
    {"EncPriv", 1024},
    {"SignCert", 2048},
    {"EncCert", 2048},
}};

// Items count from 1: item 3 is index 2, "SignCert", while 0 or 5 gives null and so
// T_ERR_MEDIA_ITEM.
const TokenObject* object_of(int item) {
  return item >= 1 && item <= 4 ? &kObjects[static_cast<std::size_t>(item - 1)] : nullptr;
}

int read_item(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int, CSSM_DATA* out) {
  const TokenObject* object = object_of(item);
  if (object == nullptr) return T_ERR_MEDIA_ITEM;
  std::vector<uint8_t> data(object->capacity);
  // Wipes the full capacity on every return, since the object may be a private key. Declared after
  // data, it runs before the vector frees its memory.
  plat::WipeOnExit wipe(data.data(), data.size());
  CSSM_DATA buffer{object->capacity, data.data()};
  // An object reported with length 0 counts as a read error, not as an empty item.
  if (TI_TokenGetFile(ctx->certMgrCtx, object->name, mi->pin, &buffer) != 0 || buffer.Length == 0)
    return T_ERR_MEDIA_READ;
  auto* block = static_cast<uint8_t*>(T_Alloc(ctx, buffer.Length, 1));
  if (block == nullptr) return T_ERR_MEMORY;
  std::copy_n(data.begin(), buffer.Length, block);
  out->Data = block;
  out->Length = buffer.Length;
  return T_OK;
}

int write_item(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int, const CSSM_DATA* data) {
  const TokenObject* object = object_of(item);
  if (object == nullptr) return T_ERR_MEDIA_ITEM;
  return TI_TokenPutFile(ctx->certMgrCtx, object->name, mi->pin, data) < 0 ? T_ERR_MEDIA_WRITE
                                                                           : T_OK;
}

int remove_item(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int) {
  const TokenObject* object = object_of(item);
  if (object == nullptr) return T_ERR_MEDIA_ITEM;
  // The library has no delete entry among those resolved, so removal overwrites the object with
  // empty content.
  const CSSM_DATA empty{0, nullptr};
  return TI_TokenPutFile(ctx->certMgrCtx, object->name, mi->pin, &empty) < 0 ? T_ERR_MEDIA_WRITE
                                                                             : T_OK;
}

}  // namespace

const T_MEDIA_BACKEND& TI_TokenMediaBackend() {
  // The order read, write, remove is positional and must follow the fields of T_MEDIA_BACKEND.
  static const T_MEDIA_BACKEND backend = {read_item, write_item, remove_item};
  return backend;
}
