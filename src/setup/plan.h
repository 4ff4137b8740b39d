// The installation and the removal as lists of steps, made from the tables
// before anything is done; runner.h carries them out.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "setup/setup_ini.h"

namespace setup {

inline constexpr char kOldProductKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\EPKIMovraWeb";
inline constexpr char kUninstallKeyBase[] =
    "SOFTWARE\\Microsoft\\windows\\CurrentVersion\\Uninstall\\";

// Where the run stands.
struct RunContext {
  std::string source_folder;    // the installer's own folder, ending in a backslash
  std::string programs_folder;  // the start menu's programs folder, no trailing backslash
  bool os_above_4 = true;       // Windows 2000 or later: "winscard.dll" is the system's
};

namespace act {
struct Progress {
  std::string text;
  int position;
};
struct Wait {
  int ms;
};
// Source checked against the hash list under name, then written to target.
struct CopyFile {
  std::string name;
  std::string source;
  std::string target;
};
struct DeleteRegTree {
  std::string subkey;  // under HKEY_LOCAL_MACHINE
};
// Opens or creates key and writes the values as REG_SZ, stopping at the
// first failure.
struct WriteUninstall {
  std::string key;
  std::vector<std::pair<std::string, std::string>> values;
};
// Deletes key with its subkeys when it exists; nothing to do otherwise.
struct DeleteUninstall {
  std::string key;
};
// The library checked under name, then its (un)registration export called.
struct RegisterServer {
  std::string name;
  std::string path;
  bool do_register;
};
struct RootCert {
  std::string dll_name;
  std::string dll_path;
  std::string ini_path;
};
struct CreateFolder {
  std::string path;
};
struct CreateShortcut {
  std::string link;
  std::string target;
  std::string arguments;
  std::string working_folder;
};
// A link or folder the installer made; a missing one is not a failure.
struct DeleteLink {
  std::string path;
};
struct RemoveEmptyFolder {
  std::string path;
};
// A listed file, deleted only while its contents are those the hash list
// gives for name (a file the installer did not put there stays); a failure
// to delete is shown with the file's path.
struct DeleteFile {
  std::string name;
  std::string path;
};
// The step cannot run safely; why, for the final message.
struct Refuse {
  std::string reason;
};
}  // namespace act

using Action = std::variant<act::Progress, act::Wait, act::CopyFile, act::DeleteRegTree,
                            act::WriteUninstall, act::DeleteUninstall, act::RegisterServer,
                            act::RootCert, act::CreateFolder, act::CreateShortcut, act::DeleteLink,
                            act::RemoveEmptyFolder, act::DeleteFile, act::Refuse>;

struct Step {
  std::string label;     // names the step in the final message (system code page)
  bool stop_at_failure;  // the rest of the step is skipped after a failed action
  bool counts = true;    // a failure makes the run fail (not so for housekeeping)
  std::vector<Action> actions;
};

using Plan = std::vector<Step>;

Plan install_plan(const SetupTables& tables, const RunContext& run);
// The removal's steps after the user's confirmation (not including it).
Plan removal_plan(const SetupTables& tables, const RunContext& run);

// The uninstall key of the tables' application; empty when it has no name.
std::string uninstall_key_of(const SetupTables& tables);
// Programs folder + company + application, with a trailing backslash;
// empty when either name is missing.
std::string program_folder_of(const SetupTables& tables, const RunContext& run);

}  // namespace setup
