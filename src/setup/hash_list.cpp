/*
 * Reads a list of SHA-256 digests and file names, then tells whether given contents match their
 * entry. parse must succeed before matches can accept anything. Names and digests are lowercased
 * on both sides, so case does not matter.
 */
#include "setup/hash_list.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "cipher/digest/sha256.h"

namespace setup {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_hex_digest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::string sha256_hex(std::string_view contents) {
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  while (!contents.empty()) {
    // The length parameter is 32 bits wide, so large contents are fed in pieces of at most 1 MiB.
    auto n = static_cast<uint32_t>(std::min<std::size_t>(contents.size(), 1u << 20));
    SHA256_Update(&ctx, reinterpret_cast<const uint8_t*>(contents.data()), n);
    contents.remove_prefix(n);
  }
  uint8_t digest[SHA256_DIGEST_SIZE];
  SHA256_Final(&ctx, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

bool HashList::parse(std::string_view text) {
  digests_.clear();
  text_.clear();
  const std::string_view whole = text;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    std::string_view digest = line.substr(0, 64);
    // A line of 64 characters or fewer has no name part and fails the whole list.
    std::string_view rest = line.size() > 64 ? line.substr(64) : std::string_view{};
    if (!is_hex_digest(digest) || rest.empty() || (rest.front() != ' ' && rest.front() != '\t')) {
      digests_.clear();
      return false;
    }
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // One "*" before the name is dropped, so "*Setup.exe" is stored as "setup.exe".
    if (!rest.empty() && rest.front() == '*') rest.remove_prefix(1);
    if (rest.empty()) {
      digests_.clear();
      return false;
    }
    // A repeated name keeps its last digest.
    digests_[lower(rest)] = lower(digest);
  }
  // Set only after every line has passed, so a failed parse leaves nothing that matches.
  text_ = std::string(whole);
  return true;
}

bool HashList::matches(std::string_view name, std::string_view contents) const {
  // The list itself is compared with the exact text parsed, not looked up by digest.
  if (lower(name) == lower(kHashListName)) return !text_.empty() && contents == text_;
  auto it = digests_.find(lower(name));
  return it != digests_.end() && it->second == sha256_hex(contents);
}

}  // namespace setup
