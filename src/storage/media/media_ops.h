// The file-system and registry calls behind the file and registry media,
// in one table each so that tests can stand a failing or stopping medium
// in for the real one: every call that changes the medium goes through
// these tables (the item writes, the transactions of a set, the shredding
// of key files).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plat/file.h"
#include "plat/registry.h"

namespace tk::media {

struct FileOps {
  // Reading.
  plat::FileStatus (*read)(std::string_view path, std::vector<uint8_t>& out);
  bool (*exists)(std::string_view path);
  bool (*list)(std::string_view dir, std::vector<plat::DirEntry>& out);
  // Changing: a new file written and flushed at exactly its path, a rename
  // over the target, a removal, an overwrite in place (shredding).
  plat::FileStatus (*write_new)(std::string_view path, std::span<const uint8_t> data);
  bool (*rename)(std::string_view from, std::string_view to);
  bool (*remove)(std::string_view path);
  plat::FileStatus (*overwrite)(std::string_view path, std::span<const uint8_t> data);
};

struct RegistryOps {
  plat::RegStatus (*get)(std::string_view key, std::string_view name, std::string& text);
  plat::RegStatus (*names)(std::string_view key, std::vector<std::string>& out);
  plat::RegStatus (*set)(std::string_view key, std::string_view name, std::string_view text);
  plat::RegStatus (*remove)(std::string_view key, std::string_view name);
  plat::RegStatus (*remove_key)(std::string_view key);
};

// The calls in use: the system's unless a test installed others.
const FileOps& file_ops();
const RegistryOps& registry_ops();
// The system's calls (below the current user's hive for the registry).
const FileOps& system_file_ops();
const RegistryOps& system_registry_ops();
// Installs other calls (not owned); null puts the system's back.
void set_file_ops(const FileOps* ops);
void set_registry_ops(const RegistryOps* ops);

}  // namespace tk::media
