// A small JSON reader for test data (the Wycheproof files): the whole text
// is parsed into a tree; any syntax error throws with the offset.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/vector_file.h"

namespace tk_test {

class Json {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  static Json parse(std::string_view text);

  Kind kind() const { return kind_; }
  // A string's value, or a number, true or false as written.
  const std::string& text() const { return text_; }
  const std::vector<Json>& items() const { return items_; }
  const std::map<std::string, Json>& members() const { return members_; }
  // A member of an object; throws when it is missing.
  const Json& operator[](const std::string& key) const;

 private:
  friend class JsonParser;
  Kind kind_ = Kind::kNull;
  std::string text_;
  std::vector<Json> items_;
  std::map<std::string, Json> members_;
};

// The tests of a Wycheproof file under tests/vectors, one case per entry of
// testGroups[].tests[]. Each case has the test's fields and its group's
// (the test's win): strings and numbers as written, arrays of strings
// joined with ",", nested objects as "outer.inner".
std::vector<VectorCase> load_wycheproof(const std::string& relative);

}  // namespace tk_test
