// A string-to-string table that visits its entries in the order the
// installer's steps have always used: 17 buckets by the hash h = h * 33 + b
// over the key's bytes taken as signed 8-bit values, buckets ascending, and
// within a bucket the entry stored last first. Keys compare exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace setup {

class StringTable {
 public:
  static constexpr uint32_t kBuckets = 17;
  static uint32_t bucket_of(std::string_view key);

  // Stores value under key; an existing key keeps its place.
  void set(const std::string& key, const std::string& value);
  std::optional<std::string> lookup(std::string_view key) const;
  // The entries in visiting order.
  std::vector<std::pair<std::string, std::string>> entries() const;
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  void clear();

 private:
  // Each bucket front to back is the visiting order within it.
  std::vector<std::pair<std::string, std::string>> buckets_[kBuckets];
};

}  // namespace setup
