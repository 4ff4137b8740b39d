/*
 * Serves items 1 to 4 of a card through the function table that TI_SmartCardMediaBackend returns.
 * A read tries the process-wide cache first and goes on to the PIN check and the card file only on
 * a miss; a certificate read this way is then kept. Writes and removals check the PIN, drop the
 * cache and then change the card, in that order. Writing the signing key first writes its extra
 * file F305.
 */
#include "storage/card/card_media.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "plat/secure.h"
#include "storage/card/card_cache.h"
#include "storage/card/card_files.h"
#include "storage/card/sc_library.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"

namespace {

struct ItemFile {
  const char* name;
  uint32_t capacity;
};

constexpr std::array<ItemFile, 4> kItemFiles = {{
    {"F303", 2000},  // signing private key
    {"F403", 2000},  // key-management private key
    {"F304", 3000},  // signing certificate
    {"F404", 3000},  // key-management certificate
}};
constexpr const char* kVidFile = "F305";
constexpr uint32_t kVidCapacity = 42;
constexpr std::size_t kEmptyVid = 20;
constexpr std::size_t kVidHeader = 4;
constexpr int kCurrentPort = 1;

std::string& last_path() {
  static std::string path;
  return path;
}

const ItemFile* item_file(int item) {
  return item >= 1 && item <= 4 ? &kItemFiles[static_cast<std::size_t>(item - 1)] : nullptr;
}

// Direct mode uses the port of the media record; library mode asks T_GetSmartCardPort, so
// mi->devicePort has no effect there.
int card_port(T_CONTEXT* ctx, const T_MEDIA_INFO* mi) {
  return ctx->certMgrCtx->directPcsc != 0 ? mi->devicePort : T_GetSmartCardPort(ctx, kCurrentPort);
}

T_CARD_ID card_of(T_CONTEXT* ctx, const T_MEDIA_INFO* mi, int port) {
  return T_CARD_ID{ctx->certMgrCtx->directPcsc, port, mi->userFolder};
}

// The caller owns the new block; when the allocation fails, out is left as it was.
int to_block(T_CONTEXT* ctx, const std::vector<uint8_t>& data, CSSM_DATA* out) {
  auto* block = static_cast<uint8_t*>(T_Alloc(ctx, static_cast<uint32_t>(data.size()), 1));
  if (block == nullptr) return T_ERR_MEMORY;
  std::copy(data.begin(), data.end(), block);
  out->Data = block;
  out->Length = static_cast<uint32_t>(data.size());
  return T_OK;
}

int read_item(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int, CSSM_DATA* out) {
  const ItemFile* file = item_file(item);
  if (file == nullptr) return T_ERR_MEDIA_ITEM;
  const int port = card_port(ctx, mi);
  const T_CARD_ID card = card_of(ctx, mi, port);
  if (const std::vector<uint8_t>* kept = TI_CardCacheFind(card, item))
    return to_block(ctx, *kept, out);
  if (T_VerifySmartCardPin(ctx, mi->pin) != 0) return T_ERR_CARD_PIN;
  std::vector<uint8_t> data(file->capacity);
  // Declared after data, so it wipes before the vector frees its memory; the later resize only
  // shrinks, which keeps the storage and this pointer valid.
  plat::WipeOnExit wipe(data.data(), data.size());
  CSSM_DATA buffer{file->capacity, data.data()};
  if (TI_ReadCardFile(ctx->certMgrCtx, port, file->name, mi->pin, &buffer) != 0 ||
      buffer.Length == 0)
    return T_ERR_MEDIA_READ;
  data.resize(buffer.Length);
  if (const int rc = to_block(ctx, data, out); rc != T_OK) return rc;
  // Private keys pass through here too; the cache ignores them.
  TI_CardCacheKeep(card, item, data);
  if (item != T_ITEM_SIGN_KEY) last_path() = mi->userFolder;
  return T_OK;
}

// The signing key's extra file: the record's VID random; else what the card
// holds there with its first four bytes zeroed; else 20 zero bytes.
int write_vid_file(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int port) {
  T_CERTMGR_CONTEXT* cm = ctx->certMgrCtx;
  std::vector<uint8_t> vid;
  if (mi->vidRandom.length > 0 && mi->vidRandom.data != nullptr) {
    vid.assign(mi->vidRandom.data, mi->vidRandom.data + mi->vidRandom.length);
  } else {
    vid.resize(kVidCapacity);
    CSSM_DATA held{kVidCapacity, vid.data()};
    if (TI_ReadCardFile(cm, port, kVidFile, mi->pin, &held) == 0 && held.Length > 0) {
      vid.resize(held.Length);
      // A held file of 42 bytes keeps bytes 4 to 41 and gets zeros in bytes 0 to 3; the minimum
      // covers a file shorter than four bytes.
      std::fill_n(vid.begin(), std::min(kVidHeader, vid.size()), 0);
    } else {
      // Also taken when the read fails, so a card without a readable F305 does not stop the key
      // from being written.
      vid.assign(kEmptyVid, 0);
    }
  }
  const CSSM_DATA data{static_cast<uint32_t>(vid.size()), vid.data()};
  const int rc = TI_WriteCardFile(cm, port, kVidFile, mi->pin, &data);
  plat::secure_wipe(vid.data(), vid.size());
  return rc < 0 ? T_ERR_REG_WRITE_SIGN_KEY : T_OK;
}

int write_item(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int, const CSSM_DATA* data) {
  const ItemFile* file = item_file(item);
  if (file == nullptr) return T_ERR_MEDIA_ITEM;
  const int port = card_port(ctx, mi);
  if (T_VerifySmartCardPin(ctx, mi->pin) != 0) return T_ERR_CARD_PIN;
  // Dropped before the write, so even a write that fails halfway leaves no old certificate in the
  // cache.
  TI_DropCardCache();
  if (item == T_ITEM_SIGN_KEY) {
    // A failure here returns before the key file is touched.
    if (const int rc = write_vid_file(ctx, mi, port); rc != T_OK) return rc;
  }
  return TI_WriteCardFile(ctx->certMgrCtx, port, file->name, mi->pin, data) < 0 ? T_ERR_MEDIA_WRITE
                                                                                : T_OK;
}

int remove_item(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int) {
  const ItemFile* file = item_file(item);
  if (file == nullptr) return T_ERR_MEDIA_ITEM;
  const int port = card_port(ctx, mi);
  if (T_VerifySmartCardPin(ctx, mi->pin) != 0) return T_ERR_CARD_PIN;
  TI_DropCardCache();
  return TI_ClearCardFile(ctx->certMgrCtx, port, file->name, mi->pin) < 0 ? T_ERR_MEDIA_WRITE
                                                                          : T_OK;
}

}  // namespace

const T_MEDIA_BACKEND& TI_SmartCardMediaBackend() {
  static const T_MEDIA_BACKEND backend = {read_item, write_item, remove_item};
  return backend;
}

const char* TI_SmartCardLastPath() { return last_path().c_str(); }
