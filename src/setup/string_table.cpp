/*
 * Keeps the entries in a fixed array of small vectors. set and lookup hash the key and scan one
 * bucket, while entries, size and clear walk all of them.
 */
#include "setup/string_table.h"

namespace setup {

uint32_t StringTable::bucket_of(std::string_view key) {
  // Unsigned, so long keys wrap around instead of overflowing. "AB" gives 65 * 33 + 66 = 2211,
  // which is bucket 1.
  uint32_t h = 0;
  for (char c : key)
    h = (h << 5) + h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  return h % kBuckets;
}

void StringTable::set(const std::string& key, const std::string& value) {
  auto& bucket = buckets_[bucket_of(key)];
  for (auto& entry : bucket) {
    if (entry.first == key) {
      entry.second = value;
      return;
    }
  }
  // Inserting at the front gives the visiting order; appending would reverse it.
  bucket.insert(bucket.begin(), {key, value});
}

std::optional<std::string> StringTable::lookup(std::string_view key) const {
  for (const auto& entry : buckets_[bucket_of(key)]) {
    if (entry.first == key) return entry.second;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> StringTable::entries() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& bucket : buckets_) out.insert(out.end(), bucket.begin(), bucket.end());
  return out;
}

std::size_t StringTable::size() const {
  std::size_t n = 0;
  for (const auto& bucket : buckets_) n += bucket.size();
  return n;
}

void StringTable::clear() {
  for (auto& bucket : buckets_) bucket.clear();
}

}  // namespace setup
