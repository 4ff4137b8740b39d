// Where in a value the codec is: "Certificate.tbsCertificate.extensions[2]".
// Decoding and encoding keep one, so that a failure names the field.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace asn1 {

class Path {
 public:
  explicit Path(const char* root) : root_(root != nullptr ? root : "value") {}

  void push(const char* field) { segments_.push_back({field, 0}); }
  void push_index(std::size_t index) { segments_.push_back({nullptr, index}); }
  void pop() { segments_.pop_back(); }
  std::size_t depth() const { return segments_.size(); }

  std::string text() const;

 private:
  struct Segment {
    const char* field;  // null for an index
    std::size_t index;
  };
  const char* root_;
  std::vector<Segment> segments_;
};

// Enters a field or an element for one scope.
class PathScope {
 public:
  PathScope(Path& path, const char* field) : path_(path) { path_.push(field); }
  PathScope(Path& path, std::size_t index) : path_(path) { path_.push_index(index); }
  ~PathScope() { path_.pop(); }
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;

 private:
  Path& path_;
};

}  // namespace asn1
