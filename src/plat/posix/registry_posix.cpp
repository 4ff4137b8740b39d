// The file-backed registry of the POSIX build. One text file per hive:
//
//   TKREG1
//   [Software\Travo\Configuration]
//   "CaIp"=sz:127.0.0.1
//   "CmpPort"=dword:4829
//   "Blob"=hex:01ff
//
// Key paths, value names and texts escape control bytes and the
// characters % " [ ] = as %XX. Numbers are decimal.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plat/file.h"
#include "plat/path.h"
#include "plat/registry.h"
#include "plat/system.h"

namespace plat {

namespace {

constexpr std::string_view kMagic = "TKREG1";

// Holds the directory given to set_registry_dir; empty means none was set.
std::string& dir_override() {
  static std::string dir;
  return dir;
}

// Picks the directory in order: the override, TK_REGISTRY_DIR, then "registry" under the Windows
// directory as mapped to the host. It gives nullopt when that last path has no host mapping. The
// directory is created for reads as well as writes.
std::optional<std::string> store_file(RegRoot root) {
  std::string dir = dir_override();
  if (dir.empty())
    if (const char* env = std::getenv("TK_REGISTRY_DIR"); env != nullptr) dir = env;
  if (dir.empty()) {
    const auto mapped = host_path(windows_dir() + "\\registry");
    if (!mapped) return std::nullopt;
    dir = *mapped;
  }
  make_dirs(dir);
  return dir + (root == RegRoot::local_machine ? "/HKLM.reg" : "/HKCU.reg");
}

// Folds ASCII letters only, so the result does not depend on the locale and the length of a text
// stays the same; reg_subkey_names relies on that length.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

bool same_name(std::string_view a, std::string_view b) { return folded(a) == folded(b); }

// "\a\\b\" becomes "a\b"; nullopt for an empty part in the middle.
std::optional<std::string> normal_key(std::string_view key) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  if (key.find("\\\\") != std::string_view::npos) return std::nullopt;
  return std::string(key);
}

// Takes an unsigned char so that bytes from 0x80 up are not taken for negative numbers below 0x20;
// they are stored as they are.
bool needs_escape(unsigned char c) {
  return c < 0x20 || c == 0x7f || c == '%' || c == '"' || c == '[' || c == ']' || c == '=';
}

// Keeps each record on one line and its delimiters unambiguous: '=' (0x3D) becomes "%3D" and a
// line feed "%0A". Since '%' is escaped too, unescape can restore the text exactly.
std::string escape(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (needs_escape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reverses escape and accepts hex digits of either case. A '%' without two hex digits after it
// makes the whole text invalid.
std::optional<std::string> unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must lie inside the text: "%41" passes with i = 0 and size 3, while "%4" is
    // refused.
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = hex_digit(s[i + 1]);
    const int lo = hex_digit(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi << 4 | lo);
    i += 2;
  }
  return out;
}

// The name keeps the spelling it was first stored with; comparisons fold it.
struct Value {
  std::string name;
  RegValue value;
};

struct Key {
  std::string path;  // as first created
  std::vector<Value> values;
};

// The whole hive, keyed by the folded path.
using Hive = std::map<std::string, Key>;

std::optional<Value> parse_value(std::string_view line) {
  // "name"=type:data
  if (line.size() < 2 || line[0] != '"') return std::nullopt;
  // The first quote after the opening one must end the name, because a quote within a name is
  // stored as %22.
  const std::size_t close = line.find('"', 1);
  if (close == std::string_view::npos || close + 1 >= line.size() || line[close + 1] != '=')
    return std::nullopt;
  const auto name = unescape(line.substr(1, close - 1));
  const std::string_view rest = line.substr(close + 2);
  const std::size_t colon = rest.find(':');
  if (!name || colon == std::string_view::npos) return std::nullopt;
  const std::string_view type = rest.substr(0, colon);
  const std::string_view data = rest.substr(colon + 1);
  Value v{*name, {}};
  if (type == "sz") {
    const auto text = unescape(data);
    if (!text) return std::nullopt;
    v.value = {RegType::sz, std::vector<uint8_t>(text->begin(), text->end())};
  } else if (type == "dword") {
    // Ten digits are enough for 4294967295, and the cap keeps the sum far from overflowing 64
    // bits. Larger ten-digit numbers are refused after the loop.
    if (data.empty() || data.size() > 10) return std::nullopt;
    uint64_t n = 0;
    for (char c : data) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (n > 0xffffffffu) return std::nullopt;
    // The bytes are stored lowest first: 4829 is 0x12DD and becomes DD 12 00 00. render and
    // reg_get_dword expect this order.
    v.value = {RegType::dword,
               {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)}};
  } else if (type == "hex") {
    // Two digits make a byte, so "01ff" gives 01 ff, and no digits at all give an empty value.
    if (data.size() % 2 != 0) return std::nullopt;
    v.value.type = RegType::binary;
    for (std::size_t i = 0; i < data.size(); i += 2) {
      const int hi = hex_digit(data[i]);
      const int lo = hex_digit(data[i + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      v.value.data.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
  } else {
    return std::nullopt;
  }
  return v;
}

// A hive that cannot be read as a whole is refused rather than half used.
std::optional<Hive> load(RegRoot root) {
  const auto file = store_file(root);
  if (!file) return std::nullopt;
  std::vector<uint8_t> bytes;
  const FileStatus st = read_file(*file, bytes);
  // A missing file is an empty hive, not an error, so the first save can create it.
  if (st == FileStatus::not_found) return Hive{};
  if (st != FileStatus::ok) return std::nullopt;
  const std::string text(bytes.begin(), bytes.end());
  Hive hive;
  // Points at the key whose section is being read. Inserting into a std::map does not move its
  // elements, so the pointer stays valid as the hive grows.
  Key* current = nullptr;
  std::size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // The last line may lack its line feed.
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    if (first) {
      if (line != kMagic) return std::nullopt;
      first = false;
      continue;
    }
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      const auto path = unescape(line.substr(1, line.size() - 2));
      if (!path) return std::nullopt;
      // Sections that differ only in case land in one key; the values add up and the later
      // spelling of the path wins.
      current = &hive[folded(*path)];
      current->path = *path;
      continue;
    }
    auto v = parse_value(line);
    // A value line before the first section has no key to belong to, so the file is refused.
    if (!v || current == nullptr) return std::nullopt;
    current->values.push_back(std::move(*v));
  }
  return hive;
}

// Writes the line that parse_value reads; the two must change together.
std::string render(const Value& v) {
  std::string out = "\"" + escape(v.name) + "\"=";
  const auto& d = v.value.data;
  switch (v.value.type) {
    case RegType::sz:
      return out + "sz:" + escape(std::string(d.begin(), d.end()));
    case RegType::dword: {
      const uint32_t n = d.size() == 4 ? (static_cast<uint32_t>(d[0]) | uint32_t{d[1]} << 8 |
                                          uint32_t{d[2]} << 16 | uint32_t{d[3]} << 24)
                                       : 0;
      return out + "dword:" + std::to_string(n);
    }
    // Types other than sz and dword go out as hex, which loads back as binary.
    default: {
      static const char kHex[] = "0123456789abcdef";
      out += "hex:";
      for (uint8_t b : d) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      return out;
    }
  }
}

// Writes the whole hive anew, so a change means load, modify, save. The map's order puts a parent
// before its subkeys, and the path is written in its original spelling rather than folded.
bool save(RegRoot root, const Hive& hive) {
  const auto file = store_file(root);
  if (!file) return false;
  std::string text(kMagic);
  text += '\n';
  for (const auto& [folded_path, key] : hive) {
    text += "[" + escape(key.path) + "]\n";
    for (const Value& v : key.values) text += render(v) + "\n";
  }
  return write_file(*file, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}) ==
         FileStatus::ok;
}

// Adds the key and its parents; the hive's root key is implied.
Key& add_key(Hive& hive, const std::string& path) {
  // Each backslash ends one parent: "Software\Travo\Configuration" first adds "Software", then
  // "Software\Travo", then the full path. An entry with an empty path was just made by operator[];
  // existing keys keep their spelling.
  for (std::size_t i = path.find('\\'); i != std::string::npos; i = path.find('\\', i + 1)) {
    Key& parent = hive[folded(path.substr(0, i))];
    if (parent.path.empty()) parent.path = path.substr(0, i);
  }
  Key& k = hive[folded(path)];
  if (k.path.empty()) k.path = path;
  return k;
}

// The pointer leads into the hive and is valid until that key is erased or the hive goes away.
Key* find_key(Hive& hive, const std::string& path) {
  const auto it = hive.find(folded(path));
  return it == hive.end() ? nullptr : &it->second;
}

Value* find_value(Key& key, std::string_view name) {
  for (Value& v : key.values)
    if (same_name(v.name, name)) return &v;
  return nullptr;
}

// The added backslash keeps "soft" from matching "software". Keys sharing a prefix lie together in
// the sorted map, so it is enough to look at the first one not below the prefix.
bool has_subkeys(const Hive& hive, const std::string& path) {
  const std::string prefix = folded(path) + "\\";
  const auto it = hive.lower_bound(prefix);
  return it != hive.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// An empty path is the root key, which exists whenever the hive can be loaded.
bool reg_key_exists(RegRoot root, std::string_view key) {
  const auto path = normal_key(key);
  auto hive = load(root);
  return path && hive && (path->empty() || find_key(*hive, *path) != nullptr);
}

// A key that is already there gives ok without writing the file.
RegStatus reg_create_key(RegRoot root, std::string_view key) {
  const auto path = normal_key(key);
  auto hive = load(root);
  if (!path || !hive) return RegStatus::failed;
  if (path->empty() || find_key(*hive, *path) != nullptr) return RegStatus::ok;
  add_key(*hive, *path);
  return save(root, *hive) ? RegStatus::ok : RegStatus::failed;
}

// Deletes a key along with its values. The root and keys that still have subkeys are refused, so
// no subkey loses its parent.
RegStatus reg_delete_key(RegRoot root, std::string_view key) {
  const auto path = normal_key(key);
  auto hive = load(root);
  if (!path || !hive || path->empty()) return RegStatus::failed;
  if (find_key(*hive, *path) == nullptr) return RegStatus::no_key;
  if (has_subkeys(*hive, *path)) return RegStatus::failed;
  hive->erase(folded(*path));
  return save(root, *hive) ? RegStatus::ok : RegStatus::failed;
}

// Fills out only on ok, and tells a missing key from a missing value.
RegStatus reg_get(RegRoot root, std::string_view key, std::string_view name, RegValue& out) {
  const auto path = normal_key(key);
  auto hive = load(root);
  if (!path || !hive) return RegStatus::failed;
  Key* k = find_key(*hive, *path);
  if (k == nullptr) return RegStatus::no_key;
  const Value* v = find_value(*k, name);
  if (v == nullptr) return RegStatus::no_value;
  out = v->value;
  return RegStatus::ok;
}

// Creates the key and its parents when needed. An existing value gets the new type and data but
// keeps the spelling of its name. The root key takes no values.
RegStatus reg_set(RegRoot root, std::string_view key, std::string_view name, RegType type,
                  std::span<const uint8_t> data) {
  const auto path = normal_key(key);
  auto hive = load(root);
  if (!path || !hive || path->empty()) return RegStatus::failed;
  Key& k = add_key(*hive, *path);
  RegValue value{type, std::vector<uint8_t>(data.begin(), data.end())};
  if (Value* v = find_value(k, name); v != nullptr)
    v->value = std::move(value);
  else
    k.values.push_back(Value{std::string(name), std::move(value)});
  return save(root, *hive) ? RegStatus::ok : RegStatus::failed;
}

RegStatus reg_delete_value(RegRoot root, std::string_view key, std::string_view name) {
  const auto path = normal_key(key);
  auto hive = load(root);
  if (!path || !hive) return RegStatus::failed;
  Key* k = find_key(*hive, *path);
  if (k == nullptr) return RegStatus::no_key;
  for (auto it = k->values.begin(); it != k->values.end(); ++it) {
    if (same_name(it->name, name)) {
      // Erasing invalidates the iterator, so the loop must end here. Names are unique as far as
      // reg_set adds them, so one removal is enough.
      k->values.erase(it);
      return save(root, *hive) ? RegStatus::ok : RegStatus::failed;
    }
  }
  return RegStatus::no_value;
}

RegStatus reg_value_names(RegRoot root, std::string_view key, std::vector<std::string>& out) {
  const auto path = normal_key(key);
  auto hive = load(root);
  if (!path || !hive) return RegStatus::failed;
  Key* k = find_key(*hive, *path);
  if (k == nullptr) return RegStatus::no_key;
  // Cleared only once the key is found; on failure the caller's list is left as it was.
  out.clear();
  for (const Value& v : k->values) out.push_back(v.name);
  return RegStatus::ok;
}

RegStatus reg_subkey_names(RegRoot root, std::string_view key, std::vector<std::string>& out) {
  const auto path = normal_key(key);
  auto hive = load(root);
  if (!path || !hive) return RegStatus::failed;
  if (!path->empty() && find_key(*hive, *path) == nullptr) return RegStatus::no_key;
  // For "Software" the prefix is "software\". The key "Software\Travo" then leaves "Travo" and is
  // listed, while "Software\Travo\Configuration" still holds a backslash and is skipped. The key
  // itself lacks the final backslash and does not match.
  const std::string prefix = path->empty() ? std::string() : folded(*path) + "\\";
  out.clear();
  for (const auto& [folded_path, k] : *hive) {
    if (folded_path.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string_view rest = std::string_view(k.path).substr(prefix.size());
    if (!rest.empty() && rest.find('\\') == std::string_view::npos) out.emplace_back(rest);
  }
  return RegStatus::ok;
}

// Takes effect with the next call, since each one loads the hive afresh. An empty string goes back
// to the environment lookup.
void set_registry_dir(std::string host_dir) { dir_override() = std::move(host_dir); }

}  // namespace plat
