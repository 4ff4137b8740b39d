// The list of SHA-256 digests shipped beside "Setup.ini" ("Setup.sha256",
// the lines of sha256sum: 64 hex digits, blanks, an optional "*", the file
// name). Every file is checked against it before it is copied, loaded or
// registered; a file the list does not name is refused.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace setup {

inline constexpr char kHashListName[] = "Setup.sha256";

class HashList {
 public:
  // Reads the list; false (and an empty list) when a line is malformed.
  bool parse(std::string_view text);
  // Whether contents are those the list gives for name (names compare
  // without regard to case, as Windows file names do). The list vouches
  // for itself: its own file matches when it is the text read.
  bool matches(std::string_view name, std::string_view contents) const;
  bool empty() const { return digests_.empty(); }

 private:
  std::map<std::string, std::string> digests_;  // lower-case name -> lower-case hex
  std::string text_;
};

std::string sha256_hex(std::string_view contents);

}  // namespace setup
