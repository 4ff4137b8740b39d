// Known-answer files in the one format every vector file of the project uses:
// "#" comments, one case per paragraph, "Name = value" lines, values in hex
// unless the file's header says a field is a word or a number.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tk_test {

using Bytes = std::vector<uint8_t>;

Bytes from_hex(std::string_view hex);
std::string to_hex(std::span<const uint8_t> bytes);
Bytes bytes_of(std::string_view text);

class VectorCase {
 public:
  VectorCase(std::string file, int line) : file_(std::move(file)), line_(line) {}

  bool has(const std::string& name) const { return fields_.count(name) != 0; }
  // The field as bytes (hex decoded); fails the test when it is missing.
  Bytes bytes(const std::string& name) const;
  // The field as written (a word or a number).
  const std::string& text(const std::string& name) const;
  uint64_t number(const std::string& name) const;
  // "file:line" of the case, for failure messages.
  std::string where() const { return file_ + ":" + std::to_string(line_); }

  void set(std::string name, std::string value) { fields_[std::move(name)] = std::move(value); }

 private:
  std::string file_;
  int line_;
  std::map<std::string, std::string> fields_;
};

// All cases of a file under tests/vectors (relative path with "/").
std::vector<VectorCase> load_vectors(const std::string& relative);
// All cases of a file given by its native path.
std::vector<VectorCase> load_vector_file(const std::string& path);

}  // namespace tk_test
