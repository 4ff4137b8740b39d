/*
 * Remembers certificates of a single card in one pair of slots: a lookup answers only when card
 * and item both match, and keeping an item of another card first empties both slots.
 */
#include "storage/card/card_cache.h"

#include <array>
#include <optional>

#include "storage/media/media_info.h"

namespace {

struct Cache {
  T_CARD_ID card;
  std::array<std::optional<std::vector<uint8_t>>, 2> certs;  // items 3 and 4
};

std::optional<Cache>& cache() {
  static std::optional<Cache> c;
  return c;
}

bool is_cert(int item) { return item == T_ITEM_SIGN_CERT || item == T_ITEM_KM_CERT; }

}  // namespace

// The pointer leads into the cache itself, so it holds only until the next TI_CardCacheKeep or
// TI_DropCardCache.
const std::vector<uint8_t>* TI_CardCacheFind(const T_CARD_ID& card, int item) {
  const std::optional<Cache>& c = cache();
  if (!is_cert(item) || !c || !(c->card == card)) return nullptr;
  const auto& slot = c->certs[static_cast<std::size_t>(item - T_ITEM_SIGN_CERT)];
  return slot ? &*slot : nullptr;
}

void TI_CardCacheKeep(const T_CARD_ID& card, int item, std::vector<uint8_t> data) {
  if (!is_cert(item)) return;
  std::optional<Cache>& c = cache();
  if (!c || !(c->card == card)) c = Cache{card, {}};
  c->certs[static_cast<std::size_t>(item - T_ITEM_SIGN_CERT)] = std::move(data);
}

void TI_DropCardCache() { cache().reset(); }
