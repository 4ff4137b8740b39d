// MP_INT values for tests: records with their own storage, built from and
// shown as signed hex text ("-1f", "0"), or set word by word to reach forms
// the arithmetic never writes (one-word zero, high zero words).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "pubkey/mp/mp_int.h"

namespace tk_test {

class MpValue {
 public:
  explicit MpValue(int32_t capacity = 310);
  MpValue(const std::string& hex, int32_t capacity = 310);
  MpValue(const MpValue& other);
  MpValue& operator=(const MpValue& other);

  // Sets the raw record: sign, and the words (least significant first)
  // as used words, without trimming.
  static MpValue raw(uint32_t sign, std::initializer_list<uint32_t> words, int32_t capacity = 310);
  static MpValue of_words(uint32_t sign, const std::vector<uint32_t>& words,
                          int32_t capacity = 310);

  operator MP_INT*() { return &v_; }
  operator const MP_INT*() const { return &v_; }
  MP_INT* get() { return &v_; }
  const MP_INT* get() const { return &v_; }

  // Signed lowercase hex without leading zeros; "0" for zero.
  std::string hex() const;
  // The used words as stored, least significant first.
  std::vector<uint32_t> words() const;

 private:
  std::vector<uint32_t> storage_;
  MP_INT v_;
};

// True when the record is in normal form (top word nonzero, zero is used 0
// with sign 0, used within capacity).
bool is_normal(const MP_INT* a);

}  // namespace tk_test
