/*
 * Parses JSON text by recursive descent into a tree of Json nodes, then flattens Wycheproof files
 * into vector cases. The parser's methods share one cursor, pos_: value() looks at the next
 * non-space character, picks a branch and calls itself for members and items, and the first error
 * throws with the cursor's offset. load_wycheproof() reads a whole file, parses it and walks its
 * groups and tests, with add_fields() copying each test's fields before its group's.
 */
#include "support/json.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/test_paths.h"

namespace tk_test {

class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  Json document() {
    Json v = value(0);
    skip_space();
    if (pos_ != text_.size()) fail("text after the value");
    return v;
  }

 private:
  // Bounds the recursion of value(), so that deep nesting throws instead of using up the stack.
  // The root has depth 0: 65 nested arrays still parse, a value inside the innermost does not.
  static constexpr int kMaxDepth = 64;

  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("JSON at offset " + std::to_string(pos_) + ": " + what);
  }

  void skip_space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\t')) {
      ++pos_;
    }
  }

  char peek() {
    skip_space();
    if (pos_ == text_.size()) fail("unexpected end");
    return text_[pos_];
  }

  // Skips c when it comes next.
  bool consume(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }

  void expect(char c) {
    if (peek() != c) fail(std::string("expected '") + c + "'");
    ++pos_;
  }

  // Does not skip space, and moves the cursor only on a full match, so value() can try several
  // words in turn. substr() clips at the end of the text, so a cut-off word just fails to match.
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  Json value(int depth) {
    if (depth > kMaxDepth) fail("nested too deeply");
    Json v;
    const char c = peek();
    if (c == '{') {
      v.kind_ = Json::Kind::kObject;
      ++pos_;
      if (!consume('}')) {
        do {
          // Also reached after a comma, so {"a":1,} fails here; for [1,] the nested value() meets
          // the bracket and number() rejects it.
          if (peek() != '"') fail("expected a member name");
          std::string key = string();
          expect(':');
          // A repeated name overwrites the earlier member: the last one wins.
          v.members_[std::move(key)] = value(depth + 1);
        } while (consume(','));
        expect('}');
      }
    } else if (c == '[') {
      v.kind_ = Json::Kind::kArray;
      ++pos_;
      if (!consume(']')) {
        do {
          v.items_.push_back(value(depth + 1));
        } while (consume(','));
        expect(']');
      }
    } else if (c == '"') {
      v.kind_ = Json::Kind::kString;
      v.text_ = string();
    } else if (literal("true")) {
      v.kind_ = Json::Kind::kBool;
      v.text_ = "true";
    } else if (literal("false")) {
      v.kind_ = Json::Kind::kBool;
      v.text_ = "false";
    } else if (literal("null")) {
      v.kind_ = Json::Kind::kNull;
    } else {
      // Whatever starts no other kind of value lands here; number() throws if it cannot take even
      // one character. The digits stay text, so long integers lose nothing.
      v.kind_ = Json::Kind::kNumber;
      v.text_ = number();
    }
    return v;
  }

  std::string number() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() &&
           std::string_view("+-0123456789.eE").find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
    }
    if (pos_ == start) fail("unexpected character");
    return std::string(text_.substr(start, pos_ - start));
  }

  unsigned hex4() {
    // pos_ never passes the end, so the subtraction cannot wrap.
    if (text_.size() - pos_ < 4) fail("short \\u escape");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      const int d = h >= '0' && h <= '9'   ? h - '0'
                    : h >= 'a' && h <= 'f' ? h - 'a' + 10
                    : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                           : -1;
      if (d < 0) fail("bad \\u escape");
      v = v * 16 + static_cast<unsigned>(d);
    }
    return v;
  }

  // Puts the high bits in the lead byte and six bits in each following one: 0xe9 becomes c3 a9
  // (0xe9 >> 6 is 3, 0xe9 & 0x3f is 0x29).
  static void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xc0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xe0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    }
  }

  std::string string() {
    // Space is skipped before the opening quote only; from here on the loop reads text_ directly,
    // so spaces inside the string are kept.
    expect('"');
    std::string out;
    for (;;) {
      if (pos_ == text_.size()) fail("unterminated string");
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ == text_.size()) fail("unterminated escape");
      const char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned cp = hex4();
          // A high surrogate followed by another escape forms one code point: d83d de00 gives
          // 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
          if (cp >= 0xd800 && cp < 0xdc00 && literal("\\u")) {
            const unsigned low = hex4();
            if (low < 0xdc00 || low >= 0xe000) fail("bad surrogate pair");
            cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          fail("bad escape");
      }
    }
  }

  // Not owned: the text must outlive the parser. The tree holds its own copies.
  std::string_view text_;
  std::size_t pos_ = 0;
};

Json Json::parse(std::string_view text) { return JsonParser(text).document(); }

const Json& Json::operator[](const std::string& key) const {
  // Nodes other than objects have no members, so indexing them throws too.
  const auto it = members_.find(key);
  if (it == members_.end()) throw std::out_of_range("JSON: no member " + key);
  return it->second;
}

namespace {

// Adds the scalar fields of an object to a case, leaving fields it has.
void add_fields(VectorCase& c, const Json& object, const std::string& prefix) {
  for (const auto& [name, v] : object.members()) {
    const std::string field = prefix + name;
    // Descends before the has() test, so inner fields are checked one by one and a group can fill
    // in those that the test's object of the same name lacks.
    if (v.kind() == Json::Kind::kObject) {
      add_fields(c, v, field + ".");
      continue;
    }
    if (c.has(field)) continue;
    if (v.kind() == Json::Kind::kArray) {
      std::string joined;
      // An array with any item that is not a string is left out whole; an empty one is set as an
      // empty field.
      bool strings = true;
      for (const Json& item : v.items()) {
        strings = strings && item.kind() == Json::Kind::kString;
        joined += (joined.empty() ? "" : ",") + item.text();
      }
      if (strings) c.set(field, joined);
    } else {
      c.set(field, v.text());
    }
  }
}

}  // namespace

std::vector<VectorCase> load_wycheproof(const std::string& relative) {
  const std::string path = vector_path(relative);
  // Binary mode keeps line ends unchanged, so error offsets match the bytes of the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream text;
  text << in.rdbuf();
  const Json doc = Json::parse(text.str());
  std::vector<VectorCase> cases;
  for (const Json& group : doc["testGroups"].items()) {
    for (const Json& test : group["tests"].items()) {
      // The number runs on across groups: after a first group of 3 tests, the second group starts
      // at 4.
      VectorCase c(path, static_cast<int>(cases.size() + 1));
      // The test goes first because add_fields() keeps fields already set; swapped, the group's
      // values would win.
      add_fields(c, test, "");
      add_fields(c, group, "");
      cases.push_back(std::move(c));
    }
  }
  return cases;
}

}  // namespace tk_test
