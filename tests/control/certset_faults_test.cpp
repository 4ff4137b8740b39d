// The operations on a chosen set driven through a medium that fails or
// stops at each of its changes in turn, and through a process killed at
// each change: the password change, the deletion, the copy onto a folder
// that holds a set and the PKCS#12 import onto one. After each, the next
// use of the set must find every key under the old or under the new
// password (the same for all keys of a change), every certificate beside
// its own key, no key shredded before its set was gone, and nothing of
// the change left in the folder. Also: two password changes at once, and a
// set an older version split. Natively only: the operations find their
// sets on the mapped drive C:, and the kills need fork.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "certset_ops_fixture.h"
#include "control/certset_ops/certset_ops.h"
#include "control/certset_ops/convert_texts.h"
#include "control/media/media_choice.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pkcs_keys.h"
#include "storage/media/media_items.h"
#include "storage/pkcs12/p12_media.h"
#include "support/faulty_media.h"

namespace {

using tk_test::FaultyMedia;
using tk_test::kUser01;

const char kUser07[] = "cn=TestUser07()0061234567890107,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
const char kPassword01[] = "Npki#Test01";
const char kPassword07[] = "Npki#Test07";
const char kNewPassword[] = "Fresh#Pw2026";

std::string pki(const std::string& relative) {
  return tk_test::read_bytes(tk_test::data_path("pki/" + relative));
}

std::string clear_key(const char* id) {
  const std::string der = pki(std::string("keys/") + id + ".p8");
  auto info = asn1::decode<asn1::PrivateKeyInfo>(
      std::vector<uint8_t>(der.begin(), der.end()), nullptr);
  return info ? std::string(info->privateKey.begin(), info->privateKey.end()) : std::string();
}

// One half of a set as its next use finds it: the certificate, and the key
// with the password that opens it (empty texts for what is missing).
struct Half {
  std::string cert, key, password;
  bool operator==(const Half&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Half& h) {
  return os << "{cert " << h.cert.size() << " bytes, key " << h.key.size() << " bytes under '"
            << h.password << "'}";
}

class CertsetFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_ = std::make_unique<tk_test::CertsetDrive>(std::vector<std::string>{kUser01});
    ASSERT_EQ(AxMOVRAInit(), 0);
  }
  T_CONTEXT* ctx() { return AxToolkitContext(); }

  std::string folder(const char* users, const std::string& dn) const {
    return drive_->drive().file(std::string(users) + "/" + dn);
  }
  // A set of another person's files in user01's place: what is there
  // before a copy or an import.
  void put_user07_in_place_of_user01(const char* users) {
    namespace fs = std::filesystem;
    const fs::path to = folder(users, kUser01);
    fs::remove_all(to);
    fs::create_directories(to);
    const fs::path from = fs::path(tk_test::data_path("pki")) / "NPKI/yessign/USER" / kUser07;
    for (const char* name : {"signCert.der", "signPri.key"}) fs::copy(from / name, to / name);
  }

  // The half of the set in `root` (an NPKI folder), as read through the
  // media (which settles a change cut short first).
  Half half(const std::string& root, int certItem, int keyItem,
            std::initializer_list<const char*> passwords) {
    T_MEDIA_INFO set{};
    set.mediaKind = 1;
    set.pathCategory = 1;
    set.folderScheme = T_SCHEME_NPKI;
    root.copy(set.rootPath, sizeof set.rootPath - 1);
    Half h;
    CSSM_DATA d{0, nullptr};
    if (T_ReadMediaItem(ctx(), &set, certItem, 1, &d) == 0)
      h.cert.assign(reinterpret_cast<const char*>(d.Data), d.Length);
    T_Free(nullptr, d.Data);
    for (const char* pw : passwords) {
      h.key = tk_test::open_key(set, keyItem, pw);
      if (!h.key.empty()) {
        h.password = pw;
        break;
      }
    }
    return h;
  }

  // Names in a folder that are no item.
  std::vector<std::string> leftovers(const std::string& f) const {
    std::vector<std::string> out;
    std::vector<plat::DirEntry> entries;
    plat::list_dir(f, entries);
    for (const auto& e : entries)
      if (e.name.find('~') != std::string::npos || e.name.find(".tmp") != std::string::npos)
        out.push_back(e.name);
    return out;
  }

  using Step = std::function<int()>;
  using Check = std::function<void(int rc)>;

  // The operation once as it is, then at every fault point: failing once,
  // failing from there on, torn where the change writes file bytes, and,
  // with `kills`, killed before every change and after the last; `reset`
  // puts the sets back before each run, `check` looks at them after it.
  void drive(const Step& reset, const Step& op, const Check& check, bool kills = false) {
    reset();
    int total = 0;
    std::vector<bool> writes{false};
    {
      FaultyMedia counter;
      ASSERT_EQ(op(), 0) << msg_;
      total = counter.changes();
      for (int n = 1; n <= total; ++n) writes.push_back(counter.writes_at(n));
    }
    check(0);
    ASSERT_GT(total, 0);
    struct Run {
      FaultyMedia::Mode mode;
      int at;
    };
    std::vector<Run> runs;
    for (int at = 1; at <= total; ++at) {
      runs.push_back({FaultyMedia::Mode::fail_once, at});
      runs.push_back({FaultyMedia::Mode::fail_from, at});
      if (writes[at]) runs.push_back({FaultyMedia::Mode::torn, at});
      if (kills) runs.push_back({FaultyMedia::Mode::kill, at});
    }
    if (kills) runs.push_back({FaultyMedia::Mode::kill_after, total});
    for (const Run& r : runs) {
      SCOPED_TRACE(std::string(FaultyMedia::name(r.mode)) + " at change " + std::to_string(r.at) +
                   " of " + std::to_string(total));
      reset();
      const bool kill = r.mode == FaultyMedia::Mode::kill || r.mode == FaultyMedia::Mode::kill_after;
      check(kill ? in_child(op, r.mode, r.at) : in_place(op, r.mode, r.at));
    }
  }

  static int in_place(const Step& op, FaultyMedia::Mode mode, int at) {
    FaultyMedia faults(mode, at);
    return op();
  }

  // The operation in a child that dies at the fault point; -1 when it did.
  static int in_child(const Step& op, FaultyMedia::Mode mode, int at) {
    const pid_t child = fork();
    if (child == 0) {
      FaultyMedia faults(mode, at);
      std::_Exit(op() == 0 ? 3 : 4);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return WIFEXITED(status) && WEXITSTATUS(status) == 3 ? 0 : -1;
  }

  std::unique_ptr<tk_test::CertsetDrive> drive_;
  ui::ScriptedUi ui_;
  tk_test::CertsetScript script_;
  char msg_[AX_OP_MESSAGE_SIZE] = {};
};

TEST_F(CertsetFaults, APasswordChangeNeverSplitsTheSet) {
  const std::string root = "C:\\Program Files\\NPKI\\yessign\\USER\\" + kUser01;
  const std::string signCert = pki("certs/user01-sign.der"), kmCert = pki("certs/user01-km.der");
  drive(
      [&] {
        drive_->install(kUser01, tk_test::kUsers);
        return 0;
      },
      [&] {
        T_MEDIA_INFO set = tk_test::hard_disk_set(kUser01, nullptr);
        return AxChangeCertPassword(ctx(), &set, 1, 1, kPassword01, kNewPassword, msg_);
      },
      [&](int rc) {
        const Half sign = half(root, 3, 1, {kPassword01, kNewPassword});
        const Half km = half(root, 4, 2, {kPassword01, kNewPassword});
        EXPECT_EQ(sign.cert, signCert);
        EXPECT_EQ(km.cert, kmCert);
        EXPECT_EQ(sign.key, clear_key("user01-sign"));
        EXPECT_EQ(km.key, clear_key("user01-km"));
        EXPECT_EQ(sign.password, km.password) << "a split set";
        if (rc == 0) {
          EXPECT_EQ(sign.password, kNewPassword);
        }
        EXPECT_EQ(leftovers(folder(tk_test::kUsers, kUser01)), std::vector<std::string>{});
      },
      true);
}

TEST_F(CertsetFaults, ADeletionTakesTheWholeSetOrLeavesItWhole) {
  const std::string root = "C:\\Program Files\\NPKI\\yessign\\USER\\" + kUser01;
  const std::string setFolder = folder(tk_test::kUsers, kUser01);
  drive(
      [&] {
        drive_->install(kUser01, tk_test::kUsers);
        return 0;
      },
      [&] {
        T_MEDIA_INFO set = tk_test::hard_disk_set(kUser01, kPassword01);
        return AxDeleteCert(ctx(), &set, 3, 1, 0, msg_);
      },
      [&](int rc) {
        const Half sign = half(root, 3, 1, {kPassword01});
        const Half km = half(root, 4, 2, {kPassword01});
        EXPECT_EQ(leftovers(setFolder), std::vector<std::string>{});
        if (sign == Half{} && km == Half{}) return;  // gone whole
        EXPECT_NE(rc, 0) << "reported gone";
        // Whole, and no key shredded: both open as before.
        EXPECT_EQ(sign, (Half{pki("certs/user01-sign.der"), clear_key("user01-sign"), kPassword01}));
        EXPECT_EQ(km, (Half{pki("certs/user01-km.der"), clear_key("user01-km"), kPassword01}));
      },
      true);
}

TEST_F(CertsetFaults, ACopyOntoASetLeavesEachCertificateWithItsOwnKey) {
  // user01's set from the second folder of its CA onto the first, where
  // another set lies in its place.
  const std::string target = "C:\\Program Files\\NPKI\\yessign\\USER\\" + kUser01;
  const std::string source = "C:\\Users\\Public\\NPKI\\yessign\\USER\\" + kUser01;
  drive_->install(kUser01, tk_test::kUsers2);
  const Half oldSign{pki("certs/user07-sign.der"), clear_key("user07-sign"), kPassword07};
  const Half newSign{pki("certs/user01-sign.der"), clear_key("user01-sign"), kPassword01};
  const Half newKm{pki("certs/user01-km.der"), clear_key("user01-km"), kPassword01};
  drive(
      [&] {
        put_user07_in_place_of_user01(tk_test::kUsers);
        return 0;
      },
      [&] {
        T_MEDIA_INFO src = tk_test::hard_disk_set(kUser01, kPassword01);
        std::memset(src.rootPath, 0, sizeof src.rootPath);
        source.copy(src.rootPath, sizeof src.rootPath - 1);
        script_.mediaChoices = {AX_SUBKIND_HARDDISK};
        return AxCopyCertset(ctx(), &src, 3, 1, msg_);
      },
      [&](int rc) {
        const Half sign = half(target, 3, 1, {kPassword01, kPassword07});
        const Half km = half(target, 4, 2, {kPassword01, kPassword07});
        EXPECT_TRUE(sign == oldSign || sign == newSign) << sign;
        EXPECT_TRUE(km == Half{} || km == newKm) << km;
        if (rc == 0) {
          EXPECT_EQ(sign, newSign);
        }
        EXPECT_EQ(leftovers(folder(tk_test::kUsers, kUser01)), std::vector<std::string>{});
      },
      true);
}

TEST_F(CertsetFaults, AnImportOntoASetReplacesItWholeOrNothing) {
  // user01's two halves in a PKCS#12 file, imported onto the hard disk's
  // folder of user01 (the CA's second hard disk), where another set lies.
  ASSERT_TRUE(plat::make_dirs(drive_->drive().file("p12")));
  T_MEDIA_INFO exported = tk_test::hard_disk_set(kUser01, kPassword01);
  ASSERT_EQ(T_ExportPkcs12(ctx(), &exported, T_P12_EXPORT_BOTH, 1, "C:\\p12\\user01.pfx", nullptr),
            0);
  const char kUsers3[] = "Program Files/NPKI2/yessign/USER";
  const std::string target = "C:\\Program Files\\NPKI2\\yessign\\USER\\" + kUser01;
  const Half oldSign{pki("certs/user07-sign.der"), clear_key("user07-sign"), kPassword07};
  const Half newSign{pki("certs/user01-sign.der"), clear_key("user01-sign"), kPassword01};
  const Half newKm{pki("certs/user01-km.der"), clear_key("user01-km"), kPassword01};
  drive(
      [&] {
        put_user07_in_place_of_user01(kUsers3);
        return 0;
      },
      [&] {
        T_MEDIA_INFO rec{};
        script_.conversions = {
            {AX_END_OK, AX_CONVERT_IMPORT, true, "C:\\p12\\user01.pfx", kAxMediumHardDisk}};
        script_.typed = {{AX_END_OK, kPassword01}};
        return AxConvertCertset(ctx(), &rec, 3, 1, 0, msg_);
      },
      [&](int rc) {
        const Half sign = half(target, 3, 1, {kPassword01, kPassword07});
        const Half km = half(target, 4, 2, {kPassword01, kPassword07});
        const bool before = sign == oldSign && km == Half{};
        const bool after = sign == newSign && km == newKm;
        EXPECT_TRUE(before || after) << sign << " " << km;
        if (rc == 0) {
          EXPECT_TRUE(after);
        }
        EXPECT_EQ(leftovers(folder(kUsers3, kUser01)), std::vector<std::string>{});
      },
      true);
}

// Two processes change the password of one set at once: one change wins,
// the other finds the old password refused, and the set is whole under
// the winner's password.
TEST_F(CertsetFaults, TwoChangesAtOnceDoNotSplitTheSet) {
  const std::string root = "C:\\Program Files\\NPKI\\yessign\\USER\\" + kUser01;
  const char* const passwords[] = {"First#Pw2026", "Second#Pw2026"};
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    drive_->install(kUser01, tk_test::kUsers);
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
      children[i] = fork();
      ASSERT_GE(children[i], 0);
      if (children[i] == 0) {
        T_MEDIA_INFO set = tk_test::hard_disk_set(kUser01, nullptr);
        std::_Exit(AxChangeCertPassword(ctx(), &set, 1, 1, kPassword01, passwords[i], msg_) == 0
                       ? 3
                       : 4);
      }
    }
    int winners = 0;
    const char* winner = nullptr;
    for (int i = 0; i < 2; ++i) {
      int status = 0;
      ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        ++winners;
        winner = passwords[i];
      }
    }
    ASSERT_EQ(winners, 1);
    EXPECT_EQ(half(root, 3, 1, {winner}).password, winner);
    EXPECT_EQ(half(root, 4, 2, {winner}).password, winner);
  }
}

// A set that an older version left split (the signing key already under
// the new password, the other under the old one) is mended by the change
// it was cut out of; a change whose old password opens no key is refused.
TEST_F(CertsetFaults, ASplitSetIsMendedByTheChange) {
  const std::string root = "C:\\Program Files\\NPKI\\yessign\\USER\\" + kUser01;
  T_MEDIA_INFO set = tk_test::hard_disk_set(kUser01, nullptr);
  ASSERT_EQ(T_ChangeKeyPassword(ctx(), &set, 1, 1, kPassword01, kNewPassword), 0);
  ASSERT_EQ(half(root, 4, 2, {kPassword01}).password, kPassword01);

  set = tk_test::hard_disk_set(kUser01, nullptr);
  EXPECT_EQ(AxChangeCertPassword(ctx(), &set, 1, 1, "Wrong#Pass1", kNewPassword, msg_), -1);
  EXPECT_EQ(half(root, 4, 2, {kPassword01}).password, kPassword01) << "nothing written";

  set = tk_test::hard_disk_set(kUser01, nullptr);
  ASSERT_EQ(AxChangeCertPassword(ctx(), &set, 1, 1, kPassword01, kNewPassword, msg_), 0) << msg_;
  EXPECT_EQ(half(root, 3, 1, {kNewPassword}).key, clear_key("user01-sign"));
  EXPECT_EQ(half(root, 4, 2, {kNewPassword}).key, clear_key("user01-km"));
}

// The mending of a split set cut at every point: the key already under
// the new password stays so, the other is under the old or the new one.
TEST_F(CertsetFaults, MendingASplitSetNeverLosesAKey) {
  const std::string root = "C:\\Program Files\\NPKI\\yessign\\USER\\" + kUser01;
  drive(
      [&] {
        drive_->install(kUser01, tk_test::kUsers);
        T_MEDIA_INFO set = tk_test::hard_disk_set(kUser01, nullptr);
        EXPECT_EQ(T_ChangeKeyPassword(ctx(), &set, 1, 1, kPassword01, kNewPassword), 0);
        return 0;
      },
      [&] {
        T_MEDIA_INFO set = tk_test::hard_disk_set(kUser01, nullptr);
        return AxChangeCertPassword(ctx(), &set, 1, 1, kPassword01, kNewPassword, msg_);
      },
      [&](int rc) {
        const Half sign = half(root, 3, 1, {kNewPassword});
        const Half km = half(root, 4, 2, {kPassword01, kNewPassword});
        EXPECT_EQ(sign, (Half{pki("certs/user01-sign.der"), clear_key("user01-sign"), kNewPassword}));
        EXPECT_EQ(km.cert, pki("certs/user01-km.der"));
        EXPECT_EQ(km.key, clear_key("user01-km"));
        if (rc == 0) {
          EXPECT_EQ(km.password, kNewPassword);
        }
        EXPECT_EQ(leftovers(folder(tk_test::kUsers, kUser01)), std::vector<std::string>{});
      },
      true);
}

}  // namespace

#endif  // _WIN32
