// The installer's platform layer on Windows.
#pragma once

#include <windows.h>

#include "setup/runner.h"
#include "setup/win32/progress_window.h"

namespace setup::win32 {

// Made once per run by run_job. Between calls it keeps only the owner and the progress window.
class Win32Platform final : public Platform {
 public:
  explicit Win32Platform(HWND owner) : owner_(owner) {}

  void open_progress(const std::string& title) override;
  void show_progress(const std::string& text, int position) override;
  void close_progress() override;
  void wait_ms(int ms) override;
  std::optional<std::string> read_file(const std::string& path) override;
  bool write_file(const std::string& path, const std::string& contents) override;
  bool delete_file(const std::string& path) override;
  FolderResult make_folder(const std::string& path) override;
  bool remove_empty_folder(const std::string& path) override;
  bool delete_machine_key_tree(const std::string& subkey) override;
  bool machine_key_exists(const std::string& subkey) override;
  bool write_machine_values(
      const std::string& subkey,
      const std::vector<std::pair<std::string, std::string>>& values) override;
  // Returns one of the kRegister codes, kRegisterDone for success.
  int register_server(const std::string& path, bool do_register) override;
  bool create_shortcut(const act::CreateShortcut& shortcut) override;
  // Null when the file cannot be read, vouch refuses its bytes or loading fails. The returned
  // object frees the library when it is destroyed.
  std::unique_ptr<RootCertLibrary> load_root_cert_library(const std::string& path,
                                                          const Vouch& vouch) override;

 private:
  // Borrowed: the dialog must outlive this object's use of it, and nothing here destroys it.
  HWND owner_;
  // close_progress hides it, so the next open_progress shows the same window again.
  ProgressWindow progress_;
};

}  // namespace setup::win32
