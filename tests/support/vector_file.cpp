/*
 * Reads known-answer files into cases and converts between hex text and bytes. load_vectors
 * resolves a relative path for load_vector_file, which trims each line, groups the fields into
 * cases and keeps their values as text. Decoding waits until a test asks for bytes or a number, so
 * a malformed value throws there and not while loading.
 */
#include "support/vector_file.h"

#include <fstream>
#include <stdexcept>

#include "support/test_paths.h"

namespace tk_test {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The result is a view into the caller's buffer and must not outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

Bytes from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length: " + std::string(hex));
  Bytes out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = hex_digit(hex[2 * i]);
    const int lo = hex_digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) throw std::invalid_argument("bad hex: " + std::string(hex));
    // The high digit comes first: "a7" gives 10 * 16 + 7 = 167.
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return out;
}

std::string to_hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes VectorCase::bytes(const std::string& name) const { return from_hex(text(name)); }

const std::string& VectorCase::text(const std::string& name) const {
  const auto it = fields_.find(name);
  if (it == fields_.end()) throw std::out_of_range(where() + ": no field " + name);
  return it->second;
}

uint64_t VectorCase::number(const std::string& name) const { return std::stoull(text(name)); }

std::vector<VectorCase> load_vector_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<VectorCase> cases;
  bool in_case = false;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    const std::string_view l = trim(line);
    if (l.empty()) {
      in_case = false;
      continue;
    }
    // Unlike a blank line, a comment leaves the current case open.
    if (l.front() == '#') continue;
    const auto eq = l.find('=');
    if (eq == std::string_view::npos)
      throw std::runtime_error(path + ":" + std::to_string(n) + ": no '='");
    if (!in_case) {
      // A case starts at its first field, so n is that field's line and repeated blank lines make
      // no empty cases.
      cases.emplace_back(path, n);
      in_case = true;
    }
    // Only the first '=' splits, so "a = b=c" gives the value "b=c"; a repeated name replaces the
    // earlier value.
    cases.back().set(std::string(trim(l.substr(0, eq))), std::string(trim(l.substr(eq + 1))));
  }
  return cases;
}

std::vector<VectorCase> load_vectors(const std::string& relative) {
  return load_vector_file(vector_path(relative));
}

}  // namespace tk_test
