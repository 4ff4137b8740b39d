// The test PKI's yessign sets on the mapped drive C: for the operations on
// a chosen set, with every dialog they run answered from a script: the
// prompts, the password change, the set choice, the medium choice and the
// conversion dialog.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "control/certset_ops/certset_dialogs.h"
#include "control/library_start.h"
#include "control/media/manager_services.h"
#include "control/select/dialog_seam.h"
#include "control_fixture.h"
#include "env/alloc.h"
#include "plat/secure.h"
#include "storage/keys/media_keys.h"
#include "storage/media/media_vid.h"
#include "support/test_paths.h"

namespace tk_test {

// The distinguished name is also the folder name of the set, both in the test data and below the
// USER folders of drive C:, so it must match the name on disk exactly.
inline const std::string kUser01 =
    "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
inline const std::string kUser03 =
    "cn=TestUser03()0061234567890103,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
inline const std::string kUser06 =
    "cn=TestUser06()0061234567890106,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
// Relative to the root of the mapped drive, with forward slashes because it serves host paths. It
// has to name the same folder as the first HARDDISK entry of the configuration.
inline const char kUsers[] = "Program Files/NPKI/yessign/USER";
// The second folder of the CA's hard-disk medium.
inline const char kUsers2[] = "Users/Public/NPKI/yessign/USER";

// The shipped configuration with the yessign CA and its disk media: two
// folders of the hard disk, the second hard disk and the removable disk.
inline std::string configuration_with_yessign_media(const std::string& shipped) {
  std::string ini = shipped;
  // The count 12 covers ten characters plus the line end. If the shipped file lacks this entry,
  // find gives npos and replace throws, so a changed configuration stops the test at once.
  ini.replace(ini.find("CA1=TESTCA\r\n"), 12, "CA1=TESTCA\r\nCA2=YESSIGN\r\n");
  // Two entries share the MID HARDDISK and so give one medium two folders, in search order. The
  // removable disk's path has no drive letter, since the letter is known only when a disk is
  // present.
  const std::string section =
      "[YESSIGN]\r\nCA_KEY=YESSIGN\r\nCA_NAME=yessign\r\n"
      "CA_DN=cn=yessignCA Test Class 1,ou=AccreditedCA,o=yessign,c=KR\r\nCA_CTLDN=\r\n"
      "CA_DS_IP=127.0.0.1\r\nCA_DS_PORT=389\r\nCA_DS_BASEDN=o=yessign,c=KR\r\nCA_ISPUBLIC=1\r\n"
      "[YESSIGN.MEDIA_LIST]\r\n"
      "MID=HARDDISK\r\nMNAME=disk\r\nMPATH=C:\\Program Files\\NPKI\\yessign\\USER\r\n"
      "MPATHTYPE=CERTPATH_CATDEFAULT\r\n"
      "MID=HARDDISK\r\nMNAME=disk\r\nMPATH=C:\\Users\\Public\\NPKI\\yessign\\USER\r\n"
      "MPATHTYPE=CERTPATH_CATDEFAULT\r\n"
      "MID=HARDDISK2\r\nMNAME=disk2\r\nMPATH=C:\\Program Files\\NPKI2\\yessign\\USER\r\n"
      "MPATHTYPE=CERTPATH_CATDEFAULT\r\n"
      "MID=FLOPPYDISK\r\nMNAME=removable\r\nMPATH=\\NPKI\\yessign\\USER\r\n"
      "MPATHTYPE=CERTPATH_CATDEFAULT\r\n";
  ini.insert(ini.find("[ROOTCA]"), section);
  return ini;
}

// Every dialog of the operations, answered from queues.
class CertsetScript final : public AxDialogs, public AxCertsetDialogs {
 public:
  struct Typed {
    int end;
    std::string text;
  };
  struct Change {
    int end;
    std::string oldPassword, newPassword;
  };
  struct Convert {
    int end;
    int direction;
    bool keyManagement;
    std::string file, medium;
  };

  // The object registers itself for both dialog interfaces, so it has to outlive every operation
  // that may open a dialog. A second live script would take over the registration.
  CertsetScript() {
    AxInstallDialogs(this);
    AxInstallCertsetDialogs(this);
  }
  // Clears both registrations so that no pointer to the destroyed script remains. Copying is
  // deleted because a copy's destructor would clear them while the original is still in use.
  ~CertsetScript() override {
    AxInstallDialogs(nullptr);
    AxInstallCertsetDialogs(nullptr);
  }
  CertsetScript(const CertsetScript&) = delete;
  CertsetScript& operator=(const CertsetScript&) = delete;

  int cert_select(AxControl*, AxCertSelectRun& run) override {
    // An exhausted queue answers as if the user pressed Cancel. The other dialogs keep the same
    // rule, so a test gets a cancel by queueing nothing.
    if (choices.empty()) return AX_END_CANCEL;
    run.record = choices.front();
    choices.pop_front();
    run.storeClass = 1;
    run.itemKind = 3;
    return AX_END_OK;
  }
  int password(AxPasswordRun& run) override {
    // The mode is recorded before the queue is looked at, so a prompt that ends in Cancel is
    // counted as well.
    prompts.push_back(run.mode);
    if (typed.empty()) return AX_END_CANCEL;
    const Typed t = typed.front();
    typed.pop_front();
    // std::string::copy writes no terminator and cuts at the given length. One byte is left over
    // for the zero, which the run's buffer must already contain.
    t.text.copy(run.text, sizeof run.text - 1);
    return t.end;
  }
  int change_password(AxChangePasswordRun& run) override {
    // Packs the three rule settings into one number that a test can compare. Switch 1, level 1 and
    // minimum length 12 give 1000 + 100 + 12 = 1112.
    changeRuns.push_back(run.ruleSwitch * 1000 + run.ruleLevel * 100 + run.minLength);
    if (changes.empty()) return AX_END_CANCEL;
    const Change c = changes.front();
    changes.pop_front();
    c.oldPassword.copy(run.oldPassword, sizeof run.oldPassword - 1);
    c.newPassword.copy(run.newPassword, sizeof run.newPassword - 1);
    return c.end;
  }
  int media_select(AxMediaChoice& choice) override {
    mediaPrompts.push_back(choice.promptMode);
    if (mediaChoices.empty()) return AX_END_CANCEL;
    choice.chosenSubKind = mediaChoices.front();
    mediaChoices.pop_front();
    return AX_END_OK;
  }
  int convert(AxConvertRun& run) override {
    // Records whether the dialog was opened with a certificate row chosen, again also for a run
    // that is cancelled.
    convertRows.push_back(run.rowChosen);
    if (conversions.empty()) return AX_END_CANCEL;
    const Convert c = conversions.front();
    conversions.pop_front();
    run.direction = c.direction;
    run.includeKeyManagement = c.keyManagement;
    c.file.copy(run.fileName, sizeof run.fileName - 1);
    c.medium.copy(run.mediumText, sizeof run.mediumText - 1);
    return c.end;
  }

  // Answers are taken from the front, one for each dialog, and unused ones stay for later calls of
  // the same test.
  std::deque<T_MEDIA_INFO> choices;
  std::deque<Typed> typed;
  std::deque<Change> changes;
  std::deque<int> mediaChoices;  // sub-kinds
  std::deque<Convert> conversions;
  std::vector<int> prompts, changeRuns, mediaPrompts;
  std::vector<bool> convertRows;
};

// A set on the first hard disk as the manager hands it over.
inline T_MEDIA_INFO hard_disk_set(const std::string& dn, const char* password) {
  // Zero filling terminates the strings copied below, as each copy leaves at least the last byte
  // untouched.
  T_MEDIA_INFO mi{};
  mi.mediaKind = 1;
  const std::string root = "C:\\Program Files\\NPKI\\yessign\\USER\\" + dn;
  root.copy(mi.rootPath, sizeof mi.rootPath - 1);
  dn.copy(mi.userFolder, sizeof mi.userFolder - 1);
  // A null password leaves the field empty, which is how the tests describe a set whose password
  // has not been entered yet.
  if (password != nullptr) std::string(password).copy(mi.password, sizeof mi.password - 1);
  mi.pathCategory = 1;
  mi.folderScheme = T_SCHEME_NPKI;
  return mi;
}

// The privateKey octets a password opens (empty when it opens nothing).
inline std::string open_key(const T_MEDIA_INFO& set, int item, const char* password) {
  // Works on a copy so that the caller's set keeps its own password field. The VID random is
  // cleared in the copy, so the release at the end concerns just what this load put there.
  T_MEDIA_INFO scratch = set;
  scratch.vidRandom = {};
  std::memset(scratch.password, 0, sizeof scratch.password);
  std::string(password).copy(scratch.password, sizeof scratch.password - 1);
  CSSM_DATA key{0, nullptr};
  std::string out;
  if (T_LoadPrivateKey(AxToolkitContext(), &scratch, item, 1, &key) == 0)
    out.assign(reinterpret_cast<const char*>(key.Data), key.Length);
  // The opened key is wiped before its memory is given back. The returned string still holds the
  // octets, which is acceptable for test keys alone.
  if (key.Data != nullptr) plat::secure_wipe(key.Data, key.Length);
  T_Free(nullptr, key.Data);
  TI_ReleaseMediaVidRandom(AxToolkitContext(), &scratch);
  return out;
}

class CertsetDrive {
 public:
  // Copies the sets into the first hard disk's folder and names the CA.
  explicit CertsetDrive(const std::vector<std::string>& dns) {
    // The configuration is rewritten while the drive is being built, because the test class calls
    // AxMOVRAInit right after that.
    const std::string ini = drive_.toolkit_file("AxMOVRA.ini");
    write_bytes(ini, configuration_with_yessign_media(read_bytes(ini)));
    for (const std::string& dn : dns) install(dn, kUsers);
  }
  void install(const std::string& dn, const char* folder) {
    namespace fs = std::filesystem;
    const fs::path from = fs::path(data_path("pki")) / "NPKI" / "yessign" / "USER" / dn;
    const fs::path to = fs::path(drive_.file(folder)) / dn;
    // Removing the old folder first makes install usable as a reset: a set whose keys were changed
    // or deleted by a test returns to its original state.
    fs::remove_all(to);
    // Creates the parent folders alone; the recursive copy then makes the set's own folder.
    fs::create_directories(to.parent_path());
    fs::copy(from, to, fs::copy_options::recursive);
  }
  std::string set_file(const std::string& dn, const char* name, const char* folder = kUsers) const {
    return drive_.file(std::string(folder) + "/" + dn + "/" + name);
  }
  const ControlDrive& drive() const { return drive_; }

 private:
  ControlDrive drive_;
};

}  // namespace tk_test
