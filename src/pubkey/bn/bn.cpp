/*
 * Gives MP_INT numbers memory that grows on demand. Operations that store a result first reserve
 * enough words for it, then call the MP function. Running out of memory is caught and returned as
 * 0 or null, and word storage is wiped before it is freed.
 */
#include "pubkey/bn/bn.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "plat/secure.h"
#include "pubkey/mp/mp_int.h"

namespace tk::bn {

struct BIGNUM {
  MP_INT mp{};
  std::vector<uint32_t> storage;

  BIGNUM() { MP_Init(&mp, nullptr, 0); }
  ~BIGNUM() { plat::secure_wipe(storage.data(), storage.size() * sizeof(uint32_t)); }

  // Makes room for `words` words, keeping the value.
  void reserve_words(int32_t words) {
    if (words <= mp.capacity) return;
    // Allocating first means a bad_alloc leaves the number as it was. The old words are wiped
    // before the swap because the vector frees them without clearing.
    std::vector<uint32_t> bigger(static_cast<std::size_t>(words), 0);
    std::copy_n(storage.begin(), std::max(mp.used, 0), bigger.begin());
    plat::secure_wipe(storage.data(), storage.size() * sizeof(uint32_t));
    storage.swap(bigger);
    mp.words = storage.data();
    mp.capacity = words;
  }
};

namespace {

int32_t words_for_bytes(int len) { return static_cast<int32_t>((len + 3) / 4); }

// r = a + b; a or b may be r's own value (growing r keeps it).
int add(BIGNUM* r, const MP_INT& a, const MP_INT& b) {
  try {
    // One word more than the longer operand takes the carry: 0xFFFFFFFF + 1 needs two words.
    r->reserve_words(std::max({a.used, b.used, 0}) + 1);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return MP_Add(&r->mp, &a, &b);
}

}  // namespace

BIGNUM* BN_new() { return new (std::nothrow) BIGNUM(); }

void BN_free(BIGNUM* a) { std::unique_ptr<BIGNUM> owned(a); }

BIGNUM* BN_bin2bn(const uint8_t* s, int len, BIGNUM* ret) {
  if (len < 0 || (len > 0 && s == nullptr)) return nullptr;
  // made owns only a number created here, so the early returns free that one and leave the
  // caller's ret allocated.
  std::unique_ptr<BIGNUM> made(ret == nullptr ? BN_new() : nullptr);
  BIGNUM* r = ret != nullptr ? ret : made.get();
  if (r == nullptr) return nullptr;
  try {
    r->reserve_words(std::max(words_for_bytes(len), 1));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (MP_FromOctets(&r->mp, s, len) == 0) return nullptr;
  made.release();
  return r;
}

int BN_bn2bin(const BIGNUM* a, uint8_t* to) { return MP_ToOctets(to, &a->mp); }

int BN_num_bits(const BIGNUM* a) { return MP_BitLength(&a->mp); }

int BN_add(BIGNUM* r, const BIGNUM* a, const BIGNUM* b) { return add(r, a->mp, b->mp); }

int BN_add_word(BIGNUM* a, uint64_t w) {
  // Low word first: 0x100000005 gives {5, 1} with two words used, 5 uses one, and 0 none.
  uint32_t words[2] = {static_cast<uint32_t>(w), static_cast<uint32_t>(w >> 32)};
  const MP_INT word{0, words[1] != 0 ? 2 : (words[0] != 0 ? 1 : 0), words, 2};
  return add(a, a->mp, word);
}

}  // namespace tk::bn
