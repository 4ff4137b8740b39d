// "Setup.ini" read into the installer's eight tables: the section tables,
// the target folders with their macros expanded, and the paths of the
// files the steps name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/ini_file.h"
#include "setup/string_table.h"

namespace setup {

// Shell folder ids the installer asks for.
inline constexpr int kFolderPrograms = 0x02;
inline constexpr int kFolderWindows = 0x24;
inline constexpr int kFolderSystem = 0x25;
inline constexpr int kFolderProgramFiles = 0x26;
inline constexpr int kFolderProfile = 0x28;

// The folder of id when the shell gave an empty answer: the Windows folder
// for the Windows and profile folders, the system folder for the system
// folder, the system drive's "Program Files" for the program files.
std::string special_folder_or_fallback(int id, std::string shell_answer,
                                       const std::string& windows_dir,
                                       const std::string& system_dir);

// The folders the macros stand for, without trailing backslashes.
struct SpecialFolders {
  std::string program_files;
  std::string system_dir;
  std::string windows_dir;
  std::string user_profile;
};

// Replaces the macros of a "SET_DIRECTORY" path (all occurrences, exact
// case, in a fixed order; the names come from the file's DEFAULT section)
// and ends the path with a backslash.
std::string expand_macros(std::string_view path, const SpecialFolders& folders, const IniFile& ini);

struct SetupTables {
  StringTable defaults;                            // DEFAULT
  StringTable directories;                         // SET_DIRECTORY, expanded
  StringTable files;                               // FILE_LIST
  StringTable ext_files;                           // EXTFILE_LIST and EXTFILE_USERPROFILE_LIST
  StringTable shortcuts;                           // SHORTCUTS
  StringTable uninstall_values;                    // UNINSTLL_REG
  StringTable activex;                             // ADD_ACTIVEX
  StringTable root_cert;                           // ROOTCERT_VERIFY
  std::vector<std::string> folders_in_file_order;  // the expanded SET_DIRECTORY paths
  void clear();
};

enum class LoadResult {
  ok,
  empty,          // no DEFAULT, SET_DIRECTORY or FILE_LIST entries
  no_app_name,    // "DEFAULT" "APP_NAME" missing or empty: nothing may be touched
  folder_failed,  // a target folder could not be created
};

// How a folder creation went.
enum class FolderResult { created, exists, failed };
using MakeFolder = std::function<FolderResult(const std::string& path)>;

// Every prefix of path ending before a backslash at index 3 or later is
// made, then the path itself; fails only when the last one fails.
bool create_directory_path(const std::string& path, const MakeFolder& make_folder);

// Reads the tables, then (only when the run may go on) creates the target
// folders in file order.
LoadResult load_setup_ini(const IniFile& ini, const SpecialFolders& folders, SetupTables& tables,
                          const MakeFolder& make_folder);

// A name that stays in the folder it is put in: not empty, no "\", "/" or
// ":" (so no absolute name, drive or stream), not "." or "..", no control
// character.
bool is_bare_file_name(std::string_view name);

// Folder path + file name of a file of "FILE_LIST" (its folder key's path);
// nullopt for a name that is not a bare file name.
std::optional<std::string> full_path_of(const SetupTables& tables, std::string_view file);

// Case-blind comparison of ASCII names ("setup.exe", "winscard.dll").
bool same_file_name(std::string_view a, std::string_view b);

}  // namespace setup
