/*
 * Builds and prints MP_INT records whose words live in a vector owned by the same MpValue. The
 * record's words pointer must aim at that object's own storage_, so copying sets it again. Hex
 * goes through the library's unsigned octet conversions while the sign is added here; of_words
 * skips them to write sign and words untrimmed.
 */
#include "mp_values.h"

#include <stdexcept>

#include "support/vector_file.h"

namespace tk_test {

MpValue::MpValue(int32_t capacity) : storage_(static_cast<std::size_t>(capacity), 0xA5A5A5A5u) {
  MP_Init(&v_, storage_.data(), capacity);
}

MpValue::MpValue(const std::string& hex, int32_t capacity) : MpValue(capacity) {
  const bool negative = !hex.empty() && hex[0] == '-';
  std::string digits = hex.substr(negative ? 1 : 0);
  // from_hex takes whole octets: "-abc" becomes "0abc", octets 0a bc.
  if (digits.size() % 2 != 0) digits.insert(digits.begin(), '0');
  const Bytes bytes = from_hex(digits);
  if (MP_FromOctets(&v_, bytes.data(), static_cast<int32_t>(bytes.size())) != 1) {
    throw std::runtime_error("value does not fit: " + hex);
  }
  // "-0" keeps sign 0, as normal form demands.
  if (negative && v_.used != 0) v_.sign = 1;
}

MpValue::MpValue(const MpValue& other) : storage_(other.storage_), v_(other.v_) {
  // The copied pointer still aims at other's storage.
  v_.words = storage_.data();
}

MpValue& MpValue::operator=(const MpValue& other) {
  storage_ = other.storage_;
  v_ = other.v_;
  v_.words = storage_.data();
  return *this;
}

MpValue MpValue::raw(uint32_t sign, std::initializer_list<uint32_t> words, int32_t capacity) {
  return of_words(sign, std::vector<uint32_t>(words), capacity);
}

MpValue MpValue::of_words(uint32_t sign, const std::vector<uint32_t>& words, int32_t capacity) {
  MpValue v(capacity);
  std::copy(words.begin(), words.end(), v.storage_.begin());
  v.v_.used = static_cast<int32_t>(words.size());
  v.v_.sign = sign;
  return v;
}

std::string MpValue::hex() const {
  std::vector<uint8_t> out(static_cast<std::size_t>(v_.used) * 4 + 1);
  const int32_t n = MP_ToOctets(out.data(), &v_);
  if (n == 0) return "0";
  std::string text = to_hex({out.data(), static_cast<std::size_t>(n)});
  // to_hex gives two digits per octet, so 0f prints as "f".
  if (text[0] == '0') text.erase(0, 1);
  return (v_.sign != 0 ? "-" : "") + text;
}

std::vector<uint32_t> MpValue::words() const { return {v_.words, v_.words + v_.used}; }

bool is_normal(const MP_INT* a) {
  if (a->used < 0 || a->used > a->capacity) return false;
  if (a->used == 0) return a->sign == 0;
  return a->words[a->used - 1] != 0 && a->sign <= 1;
}

}  // namespace tk_test
