/*
 * Fills the setup tables from the parsed ini file and works out full file paths from them.
 * load_setup_ini empties the tables, picks a table for each section through table_of, expands
 * folder values on their way in, and creates folders only after the content has passed its checks.
 * full_path_of reads what such a load left behind. Folder values are stored with their closing
 * backslash, so a file name can be appended to them directly.
 */
#include "setup/setup_ini.h"

#include <algorithm>
#include <cctype>

namespace setup {
namespace {

// The search goes on behind the inserted value, so a value that contains its own macro is not
// expanded again and the loop ends. macro must not be empty, since an empty text is found at every
// position.
void replace_all(std::string& text, std::string_view macro, std::string_view value) {
  std::size_t at = 0;
  while ((at = text.find(macro, at)) != std::string::npos) {
    text.replace(at, macro.size(), value);
    at += value.size();
  }
}

// The result points into t. Both EXTFILE sections lead to the same table, so a key present in both
// keeps the value stored later.
StringTable* table_of(SetupTables& t, std::string_view section) {
  struct Entry {
    const char* name;
    StringTable SetupTables::*table;
  };
  static constexpr Entry kSections[] = {
      {"DEFAULT", &SetupTables::defaults},
      {"SET_DIRECTORY", &SetupTables::directories},
      {"FILE_LIST", &SetupTables::files},
      {"EXTFILE_LIST", &SetupTables::ext_files},
      {"EXTFILE_USERPROFILE_LIST", &SetupTables::ext_files},
      {"SHORTCUTS", &SetupTables::shortcuts},
      {"UNINSTLL_REG", &SetupTables::uninstall_values},
      {"ADD_ACTIVEX", &SetupTables::activex},
      {"ROOTCERT_VERIFY", &SetupTables::root_cert},
  };
  for (const auto& e : kSections) {
    if (same_file_name(e.name, section)) return &(t.*e.table);
  }
  return nullptr;
}

}  // namespace

bool same_file_name(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has.
  // tolower needs the unsigned cast: a negative char is outside its range.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string special_folder_or_fallback(int id, std::string shell_answer,
                                       const std::string& windows_dir,
                                       const std::string& system_dir) {
  if (!shell_answer.empty()) return shell_answer;
  switch (id) {
    case kFolderWindows:
    case kFolderProfile:
      return windows_dir;
    case kFolderSystem:
      return system_dir;
    case kFolderProgramFiles:
      // Only the drive letter is taken: "C:\Windows\system32" gives "C:\Program Files".
      return system_dir.substr(0, 1) + ":\\Program Files";
    default:
      return {};
  }
}

// Each macro gets one pass, in this order. A macro inside an inserted value is therefore expanded
// only if its pass is still to come: APP_NAME may contain %APP_VERSION%, but not %COMPANY_NAME%.
std::string expand_macros(std::string_view path, const SpecialFolders& folders,
                          const IniFile& ini) {
  std::string out(path);
  replace_all(out, "%PROGRAMFILES%", folders.program_files);
  // The first two characters, such as "C:"; the path brings the backslash that follows.
  replace_all(out, "%SYSTEMDRIVE%", folders.system_dir.substr(0, 2));
  replace_all(out, "%WINDER%", folders.windows_dir);
  replace_all(out, "%SYSTEMDIRECTORY%", folders.system_dir);
  replace_all(out, "%USERPROFILE%", folders.user_profile);
  replace_all(out, "%COMPANY_NAME%", ini.get_string("DEFAULT", "COMPANY_NAME"));
  replace_all(out, "%APP_NAME%", ini.get_string("DEFAULT", "APP_NAME"));
  replace_all(out, "%APP_VERSION%", ini.get_string("DEFAULT", "APP_VERSION"));
  if (out.empty() || out.back() != '\\') out += '\\';
  return out;
}

void SetupTables::clear() {
  for (StringTable* t : {&defaults, &directories, &files, &ext_files, &shortcuts, &uninstall_values,
                         &activex, &root_cert}) {
    t->clear();
  }
  folders_in_file_order.clear();
}

bool create_directory_path(const std::string& path, const MakeFolder& make_folder) {
  // Index 3 lies behind a root such as "C:\". For "C:\A\B\" the loop makes "C:\A" and "C:\A\B",
  // and the last call gets the full path, where "exists" counts as success.
  for (std::size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
    make_folder(path.substr(0, at));
  }
  return make_folder(path) != FolderResult::failed;
}

LoadResult load_setup_ini(const IniFile& ini, const SpecialFolders& folders, SetupTables& tables,
                          const MakeFolder& make_folder) {
  tables.clear();
  for (const auto& section : ini.section_name_array()) {
    StringTable* table = table_of(tables, section);
    if (table == nullptr) continue;
    bool is_folders = table == &tables.directories;
    for (const auto& key : ini.key_name_array(section)) {
      std::string value = ini.get_string(section, key);
      if (is_folders) {
        // The names come from ini and not from tables.defaults, because DEFAULT may stand after
        // SET_DIRECTORY and not be stored yet.
        value = expand_macros(value, folders, ini);
        tables.folders_in_file_order.push_back(value);
      }
      table->set(key, value);
    }
  }
  if (tables.defaults.empty() && tables.directories.empty() && tables.files.empty())
    return LoadResult::empty;
  // The uninstall key and the shortcut folders are named after it; without
  // it the removal would reach other programs' entries.
  auto app = tables.defaults.lookup("APP_NAME");
  if (!app || app->empty()) return LoadResult::no_app_name;
  // Runs over the vector because the table would give hash order. The first failure ends the run;
  // folders made before it stay.
  for (const auto& folder : tables.folders_in_file_order) {
    if (!create_directory_path(folder, make_folder)) return LoadResult::folder_failed;
  }
  return LoadResult::ok;
}

bool is_bare_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// Two lookups: the file name gives a folder key, the key gives the folder. A missing link in
// either table gives nullopt, and both compare case exactly.
std::optional<std::string> full_path_of(const SetupTables& tables, std::string_view file) {
  if (!is_bare_file_name(file)) return std::nullopt;
  auto key = tables.files.lookup(file);
  if (!key) return std::nullopt;
  auto folder = tables.directories.lookup(*key);
  if (!folder) return std::nullopt;
  return *folder + std::string(file);
}

}  // namespace setup
