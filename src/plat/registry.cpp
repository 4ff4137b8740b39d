/*
 * Adds typed access on top of reg_get and reg_set, converting between raw value bytes and strings
 * or 32-bit numbers. Failures from those calls pass through unchanged, and the getters write their
 * result only on ok.
 */
#include "plat/registry.h"

namespace plat {

RegStatus reg_get_string(RegRoot root, std::string_view key, std::string_view name,
                         std::string& out) {
  RegValue v;
  const RegStatus st = reg_get(root, key, name, v);
  if (st != RegStatus::ok) return st;
  // A value of another type is reported as if it were absent.
  if (v.type != RegType::sz) return RegStatus::no_value;
  // Drops the zero bytes at the end: 41 42 00 00 gives "AB". Zeros in the middle stay.
  std::size_t n = v.data.size();
  while (n > 0 && v.data[n - 1] == 0) --n;
  out.assign(reinterpret_cast<const char*>(v.data.data()), n);
  return RegStatus::ok;
}

RegStatus reg_get_dword(RegRoot root, std::string_view key, std::string_view name, uint32_t& out) {
  RegValue v;
  const RegStatus st = reg_get(root, key, name, v);
  if (st != RegStatus::ok) return st;
  if (v.type != RegType::dword || v.data.size() != 4) return RegStatus::no_value;
  out = static_cast<uint32_t>(v.data[0]) | static_cast<uint32_t>(v.data[1]) << 8 |
        static_cast<uint32_t>(v.data[2]) << 16 | static_cast<uint32_t>(v.data[3]) << 24;
  return RegStatus::ok;
}

// Stores the text without a terminating zero.
RegStatus reg_set_string(RegRoot root, std::string_view key, std::string_view name,
                         std::string_view text) {
  return reg_set(root, key, name, RegType::sz,
                 {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

RegStatus reg_set_dword(RegRoot root, std::string_view key, std::string_view name, uint32_t value) {
  // Lowest byte first, whatever the host's byte order: 258 becomes 02 01 00 00.
  const uint8_t le[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                         static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return reg_set(root, key, name, RegType::dword, le);
}

}  // namespace plat
