/*
 * Holds the current file and registry call tables behind two pointers that start at the system's
 * tables. The accessors return whatever the pointers name at that moment, so a reference taken
 * before a set call still refers to the earlier table.
 */
#include "storage/media/media_ops.h"

namespace tk::media {

namespace {

constexpr auto kHive = plat::RegRoot::current_user;

// Filled by position, in the field order of FileOps. The entries for exists and remove share a
// signature, as do write_new and overwrite, so a swap would compile unnoticed.
const FileOps kSystemFiles = {
    [](std::string_view path, std::vector<uint8_t>& out) { return plat::read_file(path, out); },
    plat::file_exists,
    plat::list_dir,
    plat::write_new_file,
    plat::rename_file,
    plat::remove_file,
    plat::overwrite_file,
};

// The wrappers supply the hive, which the RegistryOps signatures leave out.
const RegistryOps kSystemRegistry = {
    [](std::string_view key, std::string_view name, std::string& text) {
      return plat::reg_get_string(kHive, key, name, text);
    },
    [](std::string_view key, std::vector<std::string>& out) {
      return plat::reg_value_names(kHive, key, out);
    },
    [](std::string_view key, std::string_view name, std::string_view text) {
      return plat::reg_set_string(kHive, key, name, text);
    },
    [](std::string_view key, std::string_view name) {
      return plat::reg_delete_value(kHive, key, name);
    },
    [](std::string_view key) { return plat::reg_delete_key(kHive, key); },
};

const FileOps* g_files = &kSystemFiles;
const RegistryOps* g_registry = &kSystemRegistry;

}  // namespace

const FileOps& file_ops() { return *g_files; }
const RegistryOps& registry_ops() { return *g_registry; }
const FileOps& system_file_ops() { return kSystemFiles; }
const RegistryOps& system_registry_ops() { return kSystemRegistry; }
// Null is replaced by the system table, so the accessors can dereference without a check.
void set_file_ops(const FileOps* ops) { g_files = ops != nullptr ? ops : &kSystemFiles; }
void set_registry_ops(const RegistryOps* ops) {
  g_registry = ops != nullptr ? ops : &kSystemRegistry;
}

}  // namespace tk::media
