/*
 * Reads, writes, deletes and lists registry keys and values through the ANSI calls. Each operation
 * on values or names opens its own Key, which closes at the end of the call, so no handle is kept
 * between calls. System errors are folded into a few RegStatus results.
 */
#include <windows.h>

#include <string>

#include "plat/registry.h"

namespace plat {

namespace {

// Any root other than local_machine means the current user's hive.
HKEY hive(RegRoot root) {
  return root == RegRoot::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// An open key, closed when it goes.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (h_ != nullptr) RegCloseKey(h_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  bool open(RegRoot root, std::string_view path, REGSAM access) {
    const std::string p(path);
    return RegOpenKeyExA(hive(root), p.c_str(), 0, access, &h_) == ERROR_SUCCESS;
  }
  // Opens the key if it exists, else creates it together with missing parents. Call open or create
  // once per Key: a second success would overwrite h_ and lose the first handle.
  bool create(RegRoot root, std::string_view path) {
    const std::string p(path);
    return RegCreateKeyExA(hive(root), p.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, &h_, nullptr) == ERROR_SUCCESS;
  }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

}  // namespace

bool reg_key_exists(RegRoot root, std::string_view key) {
  Key k;
  return k.open(root, key, KEY_READ);
}

RegStatus reg_create_key(RegRoot root, std::string_view key) {
  Key k;
  return k.create(root, key) ? RegStatus::ok : RegStatus::failed;
}

// The system refuses to delete a key that still has subkeys, which comes back as failed.
RegStatus reg_delete_key(RegRoot root, std::string_view key) {
  const std::string p(key);
  const LONG rc = RegDeleteKeyA(hive(root), p.c_str());
  if (rc == ERROR_SUCCESS) return RegStatus::ok;
  return rc == ERROR_FILE_NOT_FOUND ? RegStatus::no_key : RegStatus::failed;
}

// The first query asks only for the size, the second fetches the bytes. out changes only on
// success and gets the data as stored, with no terminator added. A key that cannot be opened for
// any reason, denied access included, is reported as no_key.
RegStatus reg_get(RegRoot root, std::string_view key, std::string_view name, RegValue& out) {
  Key k;
  if (!k.open(root, key, KEY_READ)) return RegStatus::no_key;
  const std::string n(name);
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(k.get(), n.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return RegStatus::no_value;
  std::vector<uint8_t> data(size);
  // The value may grow between the two calls; then it is read once more.
  for (int attempt = 0; attempt < 3; ++attempt) {
    size = static_cast<DWORD>(data.size());
    const LONG rc = RegQueryValueExA(k.get(), n.c_str(), nullptr, &type, data.data(), &size);
    if (rc == ERROR_SUCCESS) {
      // The value may also have shrunk, so the buffer is cut to the size really read.
      data.resize(size);
      out.type = static_cast<RegType>(type);
      out.data = std::move(data);
      return RegStatus::ok;
    }
    if (rc != ERROR_MORE_DATA) return RegStatus::no_value;
    // On ERROR_MORE_DATA size holds what is needed now: a value grown from 10 to 14 bytes fails
    // once, then is read into 14.
    data.resize(size);
  }
  return RegStatus::failed;
}

// Creates the key if it is missing, so a write never reports no_key.
RegStatus reg_set(RegRoot root, std::string_view key, std::string_view name, RegType type,
                  std::span<const uint8_t> data) {
  Key k;
  if (!k.create(root, key)) return RegStatus::failed;
  const std::string n(name);
  const LONG rc = RegSetValueExA(k.get(), n.c_str(), 0, static_cast<DWORD>(type), data.data(),
                                 static_cast<DWORD>(data.size()));
  return rc == ERROR_SUCCESS ? RegStatus::ok : RegStatus::failed;
}

RegStatus reg_delete_value(RegRoot root, std::string_view key, std::string_view name) {
  Key k;
  if (!k.open(root, key, KEY_SET_VALUE)) return RegStatus::no_key;
  const std::string n(name);
  const LONG rc = RegDeleteValueA(k.get(), n.c_str());
  if (rc == ERROR_SUCCESS) return RegStatus::ok;
  return rc == ERROR_FILE_NOT_FOUND ? RegStatus::no_value : RegStatus::failed;
}

namespace {

// Collects the names an enumeration function gives for index 0, 1, ...
template <typename Enumerate>
RegStatus collect_names(RegRoot root, std::string_view key, std::vector<std::string>& out,
                        Enumerate enumerate) {
  // out is cleared only after the key opens, so on no_key it keeps its old names; on failed it
  // holds those read so far.
  Key k;
  if (!k.open(root, key, KEY_READ)) return RegStatus::no_key;
  out.clear();
  std::vector<char> name(16384);
  for (DWORD i = 0;; ++i) {
    // Reset each round, since the call replaces it with the name's length: after "Path" it is 4,
    // and the next call would take the buffer to be that small.
    DWORD len = static_cast<DWORD>(name.size());
    const LONG rc = enumerate(k.get(), i, name.data(), &len);
    if (rc == ERROR_NO_MORE_ITEMS) return RegStatus::ok;
    if (rc != ERROR_SUCCESS) return RegStatus::failed;
    out.emplace_back(name.data(), len);
  }
}

}  // namespace

RegStatus reg_value_names(RegRoot root, std::string_view key, std::vector<std::string>& out) {
  return collect_names(root, key, out, [](HKEY h, DWORD i, char* name, DWORD* len) {
    return RegEnumValueA(h, i, name, len, nullptr, nullptr, nullptr, nullptr);
  });
}

RegStatus reg_subkey_names(RegRoot root, std::string_view key, std::vector<std::string>& out) {
  return collect_names(root, key, out, [](HKEY h, DWORD i, char* name, DWORD* len) {
    return RegEnumKeyExA(h, i, name, len, nullptr, nullptr, nullptr, nullptr);
  });
}

// Does nothing: the system registry is not kept in a directory of the program's choosing.
void set_registry_dir(std::string) {}

}  // namespace plat
