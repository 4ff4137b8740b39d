// The items read from a smart card, kept per process so that a card file is
// read from the card once. The cache belongs to one card: a read for another
// card (mode, port or owner) replaces it, and writes, deletions, PIN changes
// and a failed card check drop it, so no deleted item and no other card's
// data is ever served. Only certificates are kept: a private key is read
// from the card, behind its PIN, every time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct T_CARD_ID {
  int direct;        // the direct PC/SC flag the card was read with
  int port;          // the reader port
  std::string user;  // the record's user folder (the owner of the set)
  bool operator==(const T_CARD_ID&) const = default;
};

// The cached item of that card, or null.
const std::vector<uint8_t>* TI_CardCacheFind(const T_CARD_ID& card, int item);
// Keeps an item of that card (items 3 and 4 only; others are ignored).
void TI_CardCacheKeep(const T_CARD_ID& card, int item, std::vector<uint8_t> data);
// Forgets every cached item.
void TI_DropCardCache();
