// Changes of a set as transactions: the operations that replace a set on
// a medium (a PKCS#12 import over it, a copy onto it) driven through a
// medium that fails or stops at each of its changes in turn, on the file
// media and in the registry store, natively also with the process killed
// at each change; afterwards the next use of the set must find it either
// as it was or as the operation made it, never a mix, and nothing of the
// change left beside it. And what the next use of a set does with what a
// cut change left: staged and kept copies, temporary files, a journal.
#include "storage/media/set_change.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pkcs_keys.h"
#include "media_fixture.h"
#include "pki_store.h"
#include "plat/path.h"
#include "plat/registry.h"
#include "plat/secure.h"
#include "storage/config/result_codes.h"
#include "storage/keys/media_keys.h"
#include "storage/keys/pbe_private_key.h"
#include "storage/media/cert_list.h"
#include "storage/media/media_backend.h"
#include "storage/media/media_items.h"
#include "storage/media/media_vid.h"
#include "storage/media/storage_path.h"
#include "storage/pkcs12/p12_media.h"
#include "storage/pkcs12/pkcs12.h"
#include "support/faulty_media.h"

namespace {

using tk_test::Bytes;
using tk_test::FaultyMedia;
using tk_test::pki_bytes;
using tk_test::pki_user;

constexpr auto kHkcu = plat::RegRoot::current_user;
const char kNewPassword[] = "Fresh#Pw2026";

void delete_tree(const std::string& key) {
  std::vector<std::string> subkeys;
  if (plat::reg_subkey_names(kHkcu, key, subkeys) == plat::RegStatus::ok)
    for (const std::string& s : subkeys) delete_tree(key + "\\" + s);
  plat::reg_delete_key(kHkcu, key);
}

CSSM_DATA data_of(Bytes& b) { return CSSM_DATA{static_cast<uint32_t>(b.size()), b.data()}; }

Bytes block_bytes(CSSM_DATA& d) {
  Bytes out = d.Data != nullptr ? Bytes(d.Data, d.Data + d.Length) : Bytes();
  if (d.Data != nullptr) plat::secure_wipe(d.Data, d.Length);
  T_Free(nullptr, d.Data);
  d = CSSM_DATA{0, nullptr};
  return out;
}

// What the next use of a set finds in it: the certificate, the CA bundle,
// and the signing key with the password that opens it.
struct SetState {
  Bytes cert, bundle, keyOctets;
  std::string keyPassword;  // empty: no key, or one that no password opens
  bool operator==(const SetState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const SetState& s) {
  return os << "{cert " << s.cert.size() << " bytes, bundle " << s.bundle.size()
            << " bytes, key under '" << s.keyPassword << "'}";
}

class SetChanges : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    plat::set_registry_dir(registryStore_.path());
    base_ = "Software\\TkSetChangeTest\\" + std::to_string(std::random_device{}());
  }
  void TearDown() override {
    delete_tree(base_);
    plat::reg_delete_key(kHkcu, "Software\\TkSetChangeTest");
    plat::set_registry_dir("");
  }

  T_CONTEXT* ctx() const { return toolkit_.get(); }
  bool registry() const { return GetParam() == T_MEDIA_REGISTRY; }
  std::string dn(const char* user) const {
    return tk_test::system_text(ctx(), pki_user(user)["dn"].text());
  }

  // The place of round n: a set of user01's name, in the NPKI layout.
  T_MEDIA_INFO target(int n) const {
    const std::string root =
        registry() ? base_ + "\\r" + std::to_string(n) : drive_.path("NPKI" + std::to_string(n));
    T_MEDIA_INFO mi = tk_test::file_record(root, T_SCHEME_NPKI, dn("user01"));
    mi.mediaKind = static_cast<uint16_t>(GetParam());
    return mi;
  }

  // The set that is there before: user07's certificate and key (under its
  // own password) in user01's place.
  void put_old_set(T_MEDIA_INFO mi) const {
    for (const auto& [item, file] : {std::pair{T_ITEM_SIGN_CERT, "cert"}, {T_ITEM_SIGN_KEY, "key"}}) {
      Bytes b = pki_bytes(ctx(), pki_user("user07")["sign"][file].text());
      const CSSM_DATA d = data_of(b);
      ASSERT_EQ(T_WriteMediaItem(ctx(), &mi, item, T_CLASS_OWN, &d), 0) << item;
    }
  }

  SetState old_state() const {
    return {pki_bytes(ctx(), "certs/user07-sign.der"), {}, key_octets("user07-sign"),
            pki_user("user07")["password"].text()};
  }
  SetState new_state() const {
    return {pki_bytes(ctx(), "certs/user01-sign.der"),
            pki_bytes(ctx(), pki_user("user01")["ca_pubs"].text()), key_octets("user01-sign"),
            kNewPassword};
  }
  Bytes key_octets(const std::string& id) const {
    auto info = asn1::decode<asn1::PrivateKeyInfo>(pki_bytes(ctx(), "keys/" + id + ".p8"), nullptr);
    return info ? Bytes(info->privateKey.begin(), info->privateKey.end()) : Bytes();
  }

  // The set as its next use reads it (which settles a cut change first).
  SetState observe(T_MEDIA_INFO mi) const {
    SetState s;
    CSSM_DATA d{0, nullptr};
    if (T_ReadMediaItem(ctx(), &mi, T_ITEM_SIGN_CERT, T_CLASS_OWN, &d) == 0) s.cert = block_bytes(d);
    block_bytes(d);
    if (T_ReadMediaItem(ctx(), &mi, T_ITEM_CA_CERTS, T_CLASS_OWN, &d) == 0) s.bundle = block_bytes(d);
    block_bytes(d);
    if (T_ReadMediaItem(ctx(), &mi, T_ITEM_SIGN_KEY, T_CLASS_OWN, &d) != 0) return s;
    const Bytes stored = block_bytes(d);
    Bytes storedCopy = stored;
    CSSM_DATA in = data_of(storedCopy);
    for (const std::string& pw : {std::string(kNewPassword), pki_user("user07")["password"].text()}) {
      CSSM_DATA key{0, nullptr};
      if (T_PBE_DecryptPrivateKey(ctx(), pw.c_str(), &in, &key, nullptr) == 0) {
        s.keyOctets = block_bytes(key);
        s.keyPassword = pw;
        break;
      }
      block_bytes(key);
    }
    return s;
  }

  // Names beside the set that are no item: copies, journals, temporary files.
  std::vector<std::string> leftovers(T_MEDIA_INFO mi) const {
    std::vector<std::string> out;
    for (const int item : {T_ITEM_SIGN_KEY, T_ITEM_SIGN_CERT}) {
      char dir[T_MEDIA_PATH_SIZE] = {}, file[T_MEDIA_PATH_SIZE] = {};
      T_MEDIA_INFO copy = mi;
      if (T_GetMediaItemPath(ctx(), &copy, item, T_CLASS_OWN, 0, dir, file) != 0) continue;
      std::vector<std::string> names;
      if (registry()) {
        plat::reg_value_names(kHkcu, dir, names);
      } else {
        std::vector<plat::DirEntry> entries;
        plat::list_dir(dir, entries);
        for (const auto& e : entries) names.push_back(e.name);
      }
      for (const std::string& n : names)
        if (n.find('~') != std::string::npos || n.find(".tmp") != std::string::npos)
          out.push_back(n);
    }
    return out;
  }

  using Operation = std::function<int(T_MEDIA_INFO&)>;

  // Runs the operation at every fault point (failing once, failing from
  // there on, and, where the change writes file bytes, torn) and checks the
  // set after each against the old set and `after` (by default the set of
  // new_state()); returns how many changes the operation makes.
  int drive_faults(const Operation& op) { return drive_faults(op, new_state()); }
  int drive_faults(const Operation& op, const SetState& after) {
    int round = 0;
    T_MEDIA_INFO mi = target(round);
    put_old_set(mi);
    int total = 0;
    std::vector<int> writes;
    {
      FaultyMedia counter;
      EXPECT_EQ(op(mi), 0);
      total = counter.changes();
      for (int n = 1; n <= total; ++n)
        if (counter.writes_at(n)) writes.push_back(n);
    }
    EXPECT_EQ(observe(target(round)), after);
    forget(round);
    for (const auto mode : {FaultyMedia::Mode::fail_once, FaultyMedia::Mode::fail_from,
                            FaultyMedia::Mode::torn}) {
      for (int at = 1; at <= total; ++at) {
        if (mode == FaultyMedia::Mode::torn && std::count(writes.begin(), writes.end(), at) == 0)
          continue;
        SCOPED_TRACE(std::string(FaultyMedia::name(mode)) + " at change " + std::to_string(at));
        mi = target(++round);
        put_old_set(mi);
        int rc = -99;
        {
          FaultyMedia faults(mode, at);
          rc = op(mi);
        }
        check_after(target(round), rc, after);
        forget(round);
      }
    }
    return total;
  }

  // Keeps the registry store small: a round's keys go once checked.
  void forget(int round) const {
    if (registry()) delete_tree(base_ + "\\r" + std::to_string(round));
  }

  void check_after(T_MEDIA_INFO mi, int rc, const SetState& after) const {
    const SetState s = observe(mi);
    if (rc == 0)
      EXPECT_EQ(s, after) << "reported done";
    else
      EXPECT_TRUE(s == old_state() || s == after) << s;
    EXPECT_TRUE(leftovers(mi).empty()) << leftovers(mi).front();
  }

#ifndef _WIN32
  // The same with the process killed just before each change (and just
  // after the last): the operation runs in a child that dies there.
  void drive_kills(const Operation& op, int total) {
    int round = 1000;
    for (int at = 1; at <= total + 1; ++at) {
      const bool last = at > total;
      SCOPED_TRACE((last ? std::string("killed after the last change")
                         : "killed before change " + std::to_string(at)));
      T_MEDIA_INFO mi = target(++round);
      put_old_set(mi);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        FaultyMedia faults(last ? FaultyMedia::Mode::kill_after : FaultyMedia::Mode::kill,
                           last ? total : at);
        const int rc = op(mi);
        std::_Exit(rc == 0 ? 3 : 4);  // not killed: the operation ended
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      check_after(target(round), WEXITSTATUS(status) == 3 ? 0 : -1, new_state());
      forget(round);
    }
  }
#endif

  tk_test::StartedToolkit toolkit_;
  tk_test::DriveFolder drive_;
  tk_test::TempDir registryStore_;
  tk_test::TempDir files_;
  std::string base_;
};

TEST_P(SetChanges, APkcs12ImportReplacesTheWholeSetOrNothing) {
  // user01's signing set in a PKCS#12 file under the new password.
  Bytes key = key_octets("user01-sign"), cert = pki_bytes(ctx(), "certs/user01-sign.der");
  Bytes ca = pki_bytes(ctx(), pki_user("user01")["ca_pubs"].text());
  CSSM_DATA k = data_of(key), c = data_of(cert), b = data_of(ca);
  CSSM_DATA pfx{0, nullptr};
  ASSERT_EQ(T_MakePkcs12(ctx(), kNewPassword, &k, nullptr, &c, &b, &pfx), 0);
  const std::string file = files_.file("user01.pfx");
  ASSERT_EQ(plat::write_file(file, block_bytes(pfx)), plat::FileStatus::ok);

  const Operation import = [&](T_MEDIA_INFO& mi) {
    std::string(kNewPassword).copy(mi.password, sizeof mi.password - 1);
    // (The question before a set is replaced is answered OK by default.)
    return T_ImportPkcs12File(ctx(), file.c_str(), &mi, 0, T_CLASS_OWN);
  };
  const int total = drive_faults(import);
  EXPECT_GE(total, 6) << "three items staged, moved in and their old copies removed";
#ifndef _WIN32
  // A killed process leaves the lock behind it free, on either medium.
  if (!registry()) drive_kills(import, total);
#endif
}

TEST_P(SetChanges, ACopyOntoASetReplacesItWholeOrNothing) {
  // The source: user01's set in a folder of its own, under its password.
  const std::string source = drive_.path("source\\" + dn("user01"));
  tk_test::copy_user_set(ctx(), "user01", source);
  const Operation copy = [&](T_MEDIA_INFO& mi) {
    T_MEDIA_INFO from = tk_test::file_record(source, T_SCHEME_NPKI, dn("user01"), "", 1);
    pki_user("user01")["password"].text().copy(from.password, sizeof from.password - 1);
    std::string(kNewPassword).copy(mi.password, sizeof mi.password - 1);
    const int rc = T_CopyCertToMedia(ctx(), &from, &mi, 3, T_CLASS_OWN);
    TI_ReleaseMediaVidRandom(ctx(), &mi);
    return rc;
  };
  drive_faults(copy);
}

TEST_P(SetChanges, APasswordChangeReplacesTheKeyWholeOrNotAtAll) {
  const std::string oldPassword = pki_user("user07")["password"].text();
  SetState after = old_state();
  after.keyPassword = kNewPassword;
  drive_faults(
      [&](T_MEDIA_INFO& mi) {
        return T_ChangeKeyPassword(ctx(), &mi, T_ITEM_SIGN_KEY, T_CLASS_OWN, oldPassword.c_str(),
                                   kNewPassword);
      },
      after);
}

TEST_P(SetChanges, ADeletionTakesTheWholeSetOrNothing) {
  // A removal refused half way (a value or file that will not go) leaves
  // the set whole: no key is shredded before every item has left it.
  drive_faults(
      [&](T_MEDIA_INFO& mi) {
        tk::media::SetChange change(ctx(), &mi, T_CLASS_OWN);
        if (change.status() != 0) return change.status();
        for (const int item : {T_ITEM_SIGN_KEY, T_ITEM_SIGN_CERT})
          if (const int rc = change.remove(item); rc != 0) return rc;
        return change.commit();
      },
      SetState{});
}

INSTANTIATE_TEST_SUITE_P(Media, SetChanges, ::testing::Values(T_MEDIA_FILE, T_MEDIA_REGISTRY),
                         [](const auto& param) {
                           return param.param == T_MEDIA_FILE ? "File" : "Registry";
                         });

// ---- What the next use of a set does with what a cut change left

class SetLeftovers : public ::testing::Test {
 protected:
  void SetUp() override {
    tk_test::copy_user_set(ctx(), "user01", folder_);
    mi_ = tk_test::file_record(drive_.path("NPKI"), T_SCHEME_NPKI,
                               tk_test::system_text(ctx(), pki_user("user01")["dn"].text()));
  }
  T_CONTEXT* ctx() const { return toolkit_.get(); }
  std::string at(const std::string& name) const { return folder_ + "\\" + name; }
  Bytes original(const char* name) const {
    return pki_bytes(ctx(), pki_user("user01")["folder"].text() + "/" + name);
  }
  void use_set() {
    CSSM_DATA d{0, nullptr};
    EXPECT_EQ(T_ReadMediaItem(ctx(), &mi_, T_ITEM_SIGN_CERT, T_CLASS_OWN, &d), 0);
    T_Free(nullptr, d.Data);
  }
  std::vector<std::string> names() const {
    std::vector<plat::DirEntry> entries;
    plat::list_dir(folder_, entries);
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
  }

  tk_test::StartedToolkit toolkit_;
  tk_test::DriveFolder drive_;
  std::string folder_ = drive_.path(
      "NPKI\\yessign\\USER\\" + tk_test::system_text(toolkit_.get(), pki_user("user01")["dn"].text()));
  T_MEDIA_INFO mi_{};
};

const std::vector<std::string> kSetFiles = {"CaPubs", "kmCert.der", "kmPri.key", "signCert.der",
                                            "signPri.key"};

TEST_F(SetLeftovers, CopiesAndTemporaryFilesGoAtTheNextUse) {
  // A change cut before its journal: staged new items, a whole-file
  // write's temporary copy of a key, a journal still being written. None
  // may outlive the next use (each holds an encrypted key or a part of
  // one); the set's own items stay as they are.
  tk_test::put_file(at("signPri.key.new~"), original("signPri.key"));
  tk_test::put_file(at("kmPri.key.tmp0123456789ab"), original("kmPri.key"));
  tk_test::put_file(at("signPri.key.txn~.new~"), Bytes{'T', 'K'});
  tk_test::put_file(at("kmCert.der.old~"), original("kmCert.der"));
  use_set();
  EXPECT_EQ(names(), kSetFiles);
  for (const std::string& name : kSetFiles)
    EXPECT_EQ(tk_test::file_bytes(at(name)), original(name.c_str())) << name;
}

TEST_F(SetLeftovers, LeftoverKeysAreShreddedBeforeTheyGo) {
  // A second name of each leftover's bytes (a hard link) shows what the
  // recovery did to them: a key's copies are overwritten in place, not
  // only unlinked; a certificate's copy is merely removed.
  namespace fs = std::filesystem;
  const auto host = [](const std::string& path) { return fs::path(*plat::host_path(path)); };
  const std::string witnesses = drive_.path("witnesses");
  ASSERT_TRUE(plat::make_dirs(witnesses));
  const struct {
    const char* leftover;
    const char* item;
    bool secret;
  } cases[] = {{"signPri.key.new~", "signPri.key", true},
               {"kmPri.key.tmp0123456789ab", "kmPri.key", true},
               {"signCert.der.new~", "signCert.der", false}};
  for (const auto& c : cases) {
    tk_test::put_file(at(c.leftover), original(c.item));
    fs::create_hard_link(host(at(c.leftover)), host(witnesses + "\\" + c.leftover));
  }
  use_set();
  EXPECT_EQ(names(), kSetFiles);
  for (const auto& c : cases) {
    const Bytes left = tk_test::file_bytes(witnesses + "\\" + c.leftover);
    const Bytes item = original(c.item);
    ASSERT_EQ(left.size(), item.size()) << c.leftover;
    if (c.secret)
      EXPECT_EQ(std::search(left.begin(), left.end(), item.begin() + 16, item.begin() + 32),
                left.end())
          << c.leftover << ": the key's bytes are still on the medium";
    else
      EXPECT_EQ(left, item) << c.leftover;
  }
}

TEST_F(SetLeftovers, AKeptItemWhoseSlotIsEmptyComesBack) {
  // Cut between moving the old key out and the new one in, without a
  // journal to finish it: the old key goes back, never shredded.
  ASSERT_TRUE(plat::rename_file(at("signPri.key"), at("signPri.key.old~")));
  use_set();
  EXPECT_EQ(names(), kSetFiles);
  EXPECT_EQ(tk_test::file_bytes(at("signPri.key")), original("signPri.key"));
}

TEST_F(SetLeftovers, AJournalIsFinishedByTheNextUse) {
  // Cut after the journal, with the new key staged and the old one moved
  // out: the next use moves the new one in and shreds the old one.
  const Bytes fresh = original("kmPri.key");
  ASSERT_TRUE(plat::rename_file(at("signPri.key"), at("signPri.key.old~")));
  tk_test::put_file(at("signPri.key.new~"), fresh);
  tk_test::put_file(at("signPri.key.txn~"), tk_test::bytes_of("TKSET1\nP 1 signPri.key\n"));
  use_set();
  EXPECT_EQ(names(), kSetFiles);
  EXPECT_EQ(tk_test::file_bytes(at("signPri.key")), fresh);
}

TEST_F(SetLeftovers, AJournalNamesOnlyItsOwnSetsFiles) {
  // A journal planted on a removable disk that names files outside the
  // set (or no set file at all) is not acted on: only the set's own
  // leftovers are cleared.
  const std::string victim = drive_.path("victim.der");
  tk_test::put_file(victim, Bytes{1, 2, 3});
  for (const char* journal :
       {"TKSET1\nD 1 ..\\..\\..\\..\\victim.der\n", "TKSET1\nD 1 ..\\..\\..\\..\\\n",
        "TKSET1\nD 1 signPri.key.old~\n", "TKSET1\nX 1 signPri.key\n", "garbage"}) {
    SCOPED_TRACE(journal);
    tk_test::put_file(at("signPri.key.txn~"), tk_test::bytes_of(journal));
    use_set();
    EXPECT_TRUE(plat::file_exists(victim));
    EXPECT_EQ(names(), kSetFiles);
    EXPECT_EQ(tk_test::file_bytes(at("signPri.key")), original("signPri.key"));
  }
}

// ---- A medium that stages nothing (a card, a token)

// A device's items, and which of its changes fails (once; 0: none).
struct Device {
  static inline std::map<int, Bytes> items;
  static inline int changes = 0;
  static inline int failAt = 0;

  static bool fails() { return ++changes == failAt; }
  static int read(T_CONTEXT* ctx, T_MEDIA_INFO*, int item, int, CSSM_DATA* out) {
    const auto it = items.find(item);
    if (it == items.end()) return T_ERR_FILE_OPEN;
    out->Data = static_cast<uint8_t*>(T_Alloc(ctx, 1, static_cast<uint32_t>(it->second.size())));
    std::copy(it->second.begin(), it->second.end(), out->Data);
    out->Length = static_cast<uint32_t>(it->second.size());
    return 0;
  }
  static int write(T_CONTEXT*, T_MEDIA_INFO*, int item, int, const CSSM_DATA* data) {
    if (fails()) return T_ERR_FILE_WRITE;
    items[item] = Bytes(data->Data, data->Data + data->Length);
    return 0;
  }
  static int remove(T_CONTEXT*, T_MEDIA_INFO*, int item, int) {
    if (fails()) return T_ERR_MEDIA_REMOVE;
    return items.erase(item) == 1 ? 0 : T_ERR_MEDIA_REMOVE;
  }
};

// Its items are changed one after the other; when one fails, those
// changed before it get back what they held, so a card whose write fails
// half way keeps its keys under the old password.
TEST(DeviceSetChanges, AFailedChangePutsBackWhatItChanged) {
  tk_test::StartedToolkit toolkit;
  static const T_MEDIA_BACKEND device = {Device::read, Device::write, Device::remove};
  const T_MEDIA_BACKEND* saved = TI_GetMediaBackend(T_MEDIA_SMARTCARD);
  ASSERT_EQ(TI_SetMediaBackend(T_MEDIA_SMARTCARD, &device), 0);
  const std::map<int, Bytes> before = {
      {T_ITEM_SIGN_KEY, {1, 1}}, {T_ITEM_KM_KEY, {2, 2}}, {T_ITEM_SIGN_CERT, {3, 3}}};
  const std::map<int, Bytes> after = {{T_ITEM_SIGN_KEY, {4}}, {T_ITEM_KM_KEY, {5}}};
  // Fails at: nothing, the first key, the second key, the certificate's removal.
  for (const auto& [failAt, failedItem] : {std::pair{0, 0}, {1, T_ITEM_SIGN_KEY},
                                          {2, T_ITEM_KM_KEY}, {3, T_ITEM_SIGN_CERT}}) {
    SCOPED_TRACE(failAt);
    Device::items = before;
    Device::changes = 0;
    Device::failAt = failAt;
    T_MEDIA_INFO mi{};
    mi.mediaKind = T_MEDIA_SMARTCARD;
    tk::media::SetChange change(toolkit.get(), &mi, T_CLASS_OWN);
    ASSERT_EQ(change.status(), 0);
    for (const auto& [item, bytes] : after) {
      Bytes copy = bytes;
      const CSSM_DATA d = data_of(copy);
      ASSERT_EQ(change.write(item, &d), 0);
    }
    ASSERT_EQ(change.remove(T_ITEM_SIGN_CERT), 0);
    const int rc = change.commit();
    EXPECT_EQ(Device::items, failAt == 0 ? after : before);
    EXPECT_EQ(rc == 0, failAt == 0);
    EXPECT_EQ(change.failed_item(), failedItem);
  }
  TI_SetMediaBackend(T_MEDIA_SMARTCARD, saved);
}

TEST(SetLocks, ASetIsChangedByOneHolderAtATime) {
  tk_test::StartedToolkit toolkit;
  tk_test::DriveFolder drive;
  T_MEDIA_INFO mi = tk_test::file_record(drive.path("NPKI"), T_SCHEME_NPKI, "cn=Hong,o=Alpha");
  tk::media::SetChange first(toolkit.get(), &mi, T_CLASS_OWN);
  ASSERT_EQ(first.status(), 0);
  // A second change of the same set in this process would wait for itself.
  T_MEDIA_INFO same = mi;
  tk::media::SetChange second(toolkit.get(), &same, T_CLASS_OWN);
  EXPECT_EQ(second.status(), T_ERR_SET_BUSY);
  // Another set is free.
  T_MEDIA_INFO other = tk_test::file_record(drive.path("NPKI"), T_SCHEME_NPKI, "cn=Kim,o=Alpha");
  tk::media::SetChange third(toolkit.get(), &other, T_CLASS_OWN);
  EXPECT_EQ(third.status(), 0);
  // Reads inside the change go on.
  CSSM_DATA d{0, nullptr};
  EXPECT_NE(T_ReadMediaItem(toolkit.get(), &same, T_ITEM_SIGN_CERT, T_CLASS_OWN, &d), T_ERR_SET_BUSY);
  T_Free(nullptr, d.Data);
}

}  // namespace
