// The registry: keys under a root hive, holding named values of a type.
// Windows uses its own registry. The POSIX build keeps one small text file
// per hive ("HKCU.reg", "HKLM.reg") in a store folder: the host folder given
// by set_registry_dir, else by the environment variable TK_REGISTRY_DIR, else
// the folder "registry" under the Windows folder (system.h) on the drive map
// (path.h). Every change rewrites the file through a temporary file and a
// rename. Key and value names compare without regard to ASCII case, as in
// Windows; key paths use "\" between their parts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class RegRoot { current_user, local_machine };

// The Windows type numbers.
enum class RegType : uint32_t { none = 0, sz = 1, binary = 3, dword = 4 };

enum class RegStatus {
  ok,
  no_key,    // the key does not exist (or cannot be opened)
  no_value,  // the key exists, the value does not
  failed,    // the store cannot be read or written, or a name is unusable
};

struct RegValue {
  RegType type = RegType::none;
  std::vector<uint8_t> data;
};

bool reg_key_exists(RegRoot root, std::string_view key);
// Creates the key and any missing parents.
RegStatus reg_create_key(RegRoot root, std::string_view key);
// Deletes a key that has no subkeys, with its values.
RegStatus reg_delete_key(RegRoot root, std::string_view key);

RegStatus reg_get(RegRoot root, std::string_view key, std::string_view name, RegValue& out);
// Creates the key when needed and sets the value.
RegStatus reg_set(RegRoot root, std::string_view key, std::string_view name, RegType type,
                  std::span<const uint8_t> data);
RegStatus reg_delete_value(RegRoot root, std::string_view key, std::string_view name);

// The names of a key's values, and of its direct subkeys, in the store's order.
RegStatus reg_value_names(RegRoot root, std::string_view key, std::vector<std::string>& out);
RegStatus reg_subkey_names(RegRoot root, std::string_view key, std::vector<std::string>& out);

// Text and number values. A text is stored without a terminating NUL; a
// text read back loses any trailing NULs. A value of another type than the
// one asked for reads as no_value.
RegStatus reg_get_string(RegRoot root, std::string_view key, std::string_view name,
                         std::string& out);
RegStatus reg_get_dword(RegRoot root, std::string_view key, std::string_view name, uint32_t& out);
RegStatus reg_set_string(RegRoot root, std::string_view key, std::string_view name,
                         std::string_view text);
RegStatus reg_set_dword(RegRoot root, std::string_view key, std::string_view name, uint32_t value);

// The POSIX store's folder (a host path); empty restores the default. The
// Windows build ignores it.
void set_registry_dir(std::string host_dir);

}  // namespace plat
