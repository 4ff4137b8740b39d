// A sample "Setup.ini", the folders of a test machine, and a platform layer
// that keeps files, folders, keys and links in memory and records calls.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "setup/hash_list.h"
#include "setup/runner.h"

namespace setup::testing {

// Several tests edit this text by searching for a line and replacing a fixed number of characters,
// such as 14 for "APP_NAME=MOVRA". A changed name needs those lengths changed as well. The six
// entries of [FILE_LIST] also set the progress positions and the counts the tests expect.
inline constexpr char kSampleIni[] =
    "[DEFAULT]\n"
    "COMPANY_NAME=Travo\n"
    "APP_NAME=MOVRA\n"
    "APP_VERSION=2.5\n"
    "APP_COMMENT=Title\n"
    "[SET_DIRECTORY]\n"
    "APP=%PROGRAMFILES%\\%COMPANY_NAME%\\%APP_NAME%\n"
    "SYS=%SYSTEMDIRECTORY%\n"
    "[FILE_LIST]\n"
    "Setup.exe=APP\n"
    "Setup.ini=APP\n"
    "AxSelvaneUniv.dll=APP\n"
    "winscard.dll=SYS\n"
    "Root.dll=APP\n"
    "Root.ini=APP\n"
    "[EXTFILE_LIST]\n"
    "extra.txt=SYS\n"
    "[SHORTCUTS]\n"
    "Setup.exe=Remove.lnk\n"
    "AxSelvaneUniv.dll=Control.lnk\n"
    "[UNINSTLL_REG]\n"
    "DisplayName=MOVRA Web\n"
    "UninstallString=Setup.exe\n"
    "displayicon=Setup.exe\n"
    "[ADD_ACTIVEX]\n"
    "AxSelvaneUniv.dll=1\n"
    "[ROOTCERT_VERIFY]\n"
    "Root.dll=DLL\n"
    "Root.ini=INI\n";

// In order: program files, system, Windows and user profile. None ends in a backslash;
// expand_macros adds it.
inline SpecialFolders sample_folders() {
  return {"C:\\Program Files", "C:\\Windows\\System32", "C:\\Windows", "C:\\Users\\me"};
}

// The source folder ends in a backslash because file names are appended to it directly. With the
// last value true, the system's own "winscard.dll" is neither copied nor deleted.
inline RunContext sample_run() { return {"D:\\media\\", "C:\\Start\\Programs", true}; }

class FakeRootLibrary;

// Paths and keys are compared as exact strings, so case matters here, unlike on Windows. Tests
// fill the public members beforehand to set up a machine or a failure, and read them afterwards.
class FakePlatform : public Platform {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  std::set<std::string> unmakeable;  // folders that cannot be made
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> keys;
  std::set<std::string> registered;
  std::map<std::string, int> register_failures;  // path -> code
  std::map<std::string, act::CreateShortcut> links;
  std::set<std::string> undeletable;
  std::vector<std::string> log;  // progress texts and positions, waits, calls
  std::string title;
  // Not owned; the object has to outlive the platform's use of it.
  FakeRootLibrary* root = nullptr;  // handed out by load_root_cert_library
  bool root_loads = true;

  void open_progress(const std::string& t) override { title = t; }
  void show_progress(const std::string& text, int position) override {
    log.push_back("progress " + std::to_string(position) + " " + text);
  }
  void close_progress() override { log.push_back("close"); }
  // Returns at once, so the tests do not slow down.
  void wait_ms(int) override {}
  std::optional<std::string> read_file(const std::string& path) override {
    auto it = files.find(path);
    // A missing file is told apart from an empty one, which gives an empty string.
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  bool write_file(const std::string& path, const std::string& contents) override {
    auto cut = path.rfind('\\');
    // Folders may be stored with or without the closing backslash, so both spellings are tried:
    // for "C:\x\a.txt" these are "C:\x" and "C:\x\". A file cannot be written before its folder
    // was made.
    if (!folders.count(path.substr(0, cut)) && !folders.count(path.substr(0, cut + 1)))
      return false;
    files[path] = contents;
    return true;
  }
  bool delete_file(const std::string& path) override {
    if (undeletable.count(path)) return false;
    // Links are deleted through the same call as files. A path found in neither map counts as a
    // failure.
    return files.erase(path) + links.erase(path) > 0;
  }
  FolderResult make_folder(const std::string& path) override {
    if (unmakeable.count(path)) return FolderResult::failed;
    // The insertion itself tells whether the folder was new.
    return folders.insert(path).second ? FolderResult::created : FolderResult::exists;
  }
  bool remove_empty_folder(const std::string& path) override {
    for (const auto& [p, c] : links) {
      // Links alone count as contents; files do not keep a folder. The backslash in the comparison
      // prevents "Travo" from matching a link in "Travo2".
      if (p.rfind(path + "\\", 0) == 0) return false;
    }
    log.push_back("rmdir " + path);
    return folders.erase(path) + folders.erase(path + "\\") > 0;
  }
  bool delete_machine_key_tree(const std::string& subkey) override {
    log.push_back("delete key " + subkey);
    // Succeeds for a missing key as well. Just the exact name is erased, not names below it.
    keys.erase(subkey);
    return true;
  }
  bool machine_key_exists(const std::string& subkey) override { return keys.count(subkey) > 0; }
  bool write_machine_values(
      const std::string& subkey,
      const std::vector<std::pair<std::string, std::string>>& values) override {
    keys[subkey] = values;
    return true;
  }
  int register_server(const std::string& path, bool do_register) override {
    // Logged before the outcome is known, so that failed attempts can be counted.
    log.push_back((do_register ? "register " : "unregister ") + path);
    if (register_failures.count(path)) return register_failures[path];
    if (do_register) {
      registered.insert(path);
    } else {
      registered.erase(path);
    }
    return 0;
  }
  bool create_shortcut(const act::CreateShortcut& shortcut) override {
    links[shortcut.link] = shortcut;
    return true;
  }
  // Defined further down, where both the fake library and its view are complete types.
  std::unique_ptr<RootCertLibrary> load_root_cert_library(const std::string& path,
                                                          const Vouch& vouch) override;
};

// Answers from its fields and records the calls.
class FakeRootLibrary {
 public:
  bool complete = true;
  int init_result = 0;
  std::string pki_type = "npki";
  // 0 means success for all three. With these defaults the certificate is missing at first, then
  // obtained and accepted.
  int source1 = 1, source2 = 0, box = 0;
  std::vector<std::string> calls;
};

// The caller owns and destroys the view, while the recorded calls stay in the FakeRootLibrary it
// refers to.
class RootLibraryView final : public RootCertLibrary {
 public:
  explicit RootLibraryView(FakeRootLibrary& f) : f_(f) {}
  bool complete() const override { return f_.complete; }
  int init(const std::string& ini) override {
    f_.calls.push_back("init " + ini);
    return f_.init_result;
  }
  std::string pki_type() const override { return f_.pki_type; }
  int get_root_cert(int source) override {
    f_.calls.push_back("get " + std::to_string(source));
    return source == 1 ? f_.source1 : f_.source2;
  }
  int show_check_box() override {
    f_.calls.push_back("box");
    return f_.box;
  }
  int save() override {
    f_.calls.push_back("save");
    return 0;
  }
  void term() override { f_.calls.push_back("term"); }

 private:
  FakeRootLibrary& f_;
};

inline std::unique_ptr<RootCertLibrary> FakePlatform::load_root_cert_library(
    const std::string& path, const Vouch& vouch) {
  auto contents = read_file(path);
  // The contents are checked before anything is logged or loaded. A refused library leaves no
  // "load" line, whereas one that fails to load does.
  if (!contents || !vouch(*contents)) return nullptr;
  log.push_back("load " + path);
  if (!root_loads || root == nullptr) return nullptr;
  return std::make_unique<RootLibraryView>(*root);
}

// The hash list of the given source files as they stand in the platform.
inline HashList hashes_of(const FakePlatform& p, const std::vector<std::string>& names,
                          const std::string& folder) {
  std::string text;
  // Each line is the hash, two spaces and the name without its folder, so one entry serves for the
  // source and for its copy. A name missing from the platform throws.
  for (const auto& n : names) text += sha256_hex(p.files.at(folder + n)) + "  " + n + "\n";
  HashList list;
  list.parse(text);
  return list;
}

}  // namespace setup::testing
