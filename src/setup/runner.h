// Carries out the installer's plans through a small platform layer (the
// Windows one in win32/, recording fakes in the tests), and runs the whole
// installation and removal with their progress and messages. Message boxes
// go through the ui seam.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "setup/hash_list.h"
#include "setup/plan.h"

namespace setup {

// The root-certificate library, bound by the platform layer.
class RootCertLibrary {
 public:
  virtual ~RootCertLibrary() = default;
  // All five functions were found.
  virtual bool complete() const = 0;
  virtual int init(const std::string& ini_path) = 0;  // T_MVEInit
  virtual std::string pki_type() const = 0;           // of the started context
  virtual int get_root_cert(int source) = 0;          // T_GetRootCert (ctx, 7, source, cert)
  virtual int show_check_box() = 0;                   // T_ShowBoxCheckValidRootCert
  virtual int save() = 0;                             // T_SaveRootCert
  virtual void term() = 0;                            // T_MVETerm, and the certificate freed
};

class Platform {
 public:
  virtual ~Platform() = default;
  virtual void open_progress(const std::string& title) = 0;
  virtual void show_progress(const std::string& text, int position) = 0;
  virtual void close_progress() = 0;
  virtual void wait_ms(int ms) = 0;
  virtual std::optional<std::string> read_file(const std::string& path) = 0;
  virtual bool write_file(const std::string& path, const std::string& contents) = 0;
  virtual bool delete_file(const std::string& path) = 0;  // false also when it does not exist
  virtual FolderResult make_folder(const std::string& path) = 0;
  virtual bool remove_empty_folder(const std::string& path) = 0;
  virtual bool delete_machine_key_tree(const std::string& subkey) = 0;  // true when absent too
  virtual bool machine_key_exists(const std::string& subkey) = 0;
  virtual bool write_machine_values(
      const std::string& subkey,
      const std::vector<std::pair<std::string, std::string>>& values) = 0;
  // 0 done, else the failure code of the registration call.
  virtual int register_server(const std::string& path, bool do_register) = 0;
  virtual bool create_shortcut(const act::CreateShortcut& shortcut) = 0;
  // The library at path, loaded from the very bytes vouch accepted: the
  // file is held against any change from its reading to its loading.
  // nullptr when it cannot be read, vouch refuses it or it cannot be loaded.
  using Vouch = std::function<bool(const std::string& contents)>;
  virtual std::unique_ptr<RootCertLibrary> load_root_cert_library(const std::string& path,
                                                                  const Vouch& vouch) = 0;
};

// The root CA step over a bound library: 0 or -1.
int install_root_cert(RootCertLibrary& library, const std::string& ini_path, Platform& platform);

// What a plan's run came to: the failed steps, each with the item that
// failed first when there is one.
struct RunReport {
  std::vector<std::string> failed;  // "label" or "label (item)"
  bool ok() const { return failed.empty(); }
};

RunReport run_plan(const Plan& plan, const HashList& hashes, Platform& platform);

// The message of the end of a run: done, or which steps failed.
std::string final_message(const RunReport& report, const char* done_text, const char* failed_text);

// The whole installation (progress window, plan, final message).
RunReport install(const SetupTables& tables, const RunContext& run, const HashList& hashes,
                  Platform& platform);
// The whole removal; nullopt when the user cancelled at the question.
std::optional<RunReport> remove(const SetupTables& tables, const RunContext& run,
                                const HashList& hashes, Platform& platform);

}  // namespace setup

namespace setup {

// Exactly "/u" (nothing else, case counts) removes; anything else installs.
bool is_removal_command(std::string_view arguments);

enum class SetupOutcome { refused, cancelled, installed, removed };

// One run from the read "Setup.ini": tables and folders, then the mode's
// sequence. After removed, the program deletes itself.
SetupOutcome run_setup(bool removal, const IniFile& ini, const SpecialFolders& folders,
                       const RunContext& run, const HashList& hashes, Platform& platform);

}  // namespace setup
