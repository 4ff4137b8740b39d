// Certificate lists on media and the set copy, on a fixture tree of the
// test PKI's sets laid out as on a user's disks: NPKI USER folders of two
// CAs (full sets, an expired set, a half set without its key), the GPKI
// class folders and CA folder, a removable disk, the registry and a device
// medium. Lists are compared by their display texts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pkcs_keys.h"
#include "media_fixture.h"
#include "pki_store.h"
#include "plat/osversion.h"
#include "plat/path.h"
#include "plat/registry.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/keys/keys_fixture.h"
#include "storage/keys/media_keys.h"
#include "storage/keys/pbe_engine.h"
#include "storage/media/cert_list.h"
#include "storage/media/media_backend.h"
#include "storage/media/media_items.h"
#include "storage/media/media_vid.h"

namespace tk_test {
namespace {

using Rows = std::vector<std::string>;

// "name | CA organisation | valid to" of every node.
Rows rows_of(const T_CERT_NODE* list) {
  Rows out;
  for (auto* n = list; n != nullptr; n = n->next) {
    // Nodes without a subject are passed over. For the rest, name and validTo must be set, while a
    // missing CA organisation shows as "-".
    if (n->subjectDn == nullptr) continue;
    out.push_back(std::string(n->name) + " | " + (n->caOrg ? n->caOrg : "-") + " | " + n->validTo);
  }
  return out;
}

const std::string kUser01 = "TestUser01()0061234567890101 | yessign | 2044-01-01 09:00:00";
const std::string kUser03 = "TestUser03()0061234567890103 | yessign | 2044-01-01 09:00:00";
// Past its end date and still expected in the lists: expiry does not remove a certificate from a
// listing.
const std::string kUser07 = "TestUser07()0061234567890107 | yessign | 2024-01-01 09:00:00";
const std::string kUser11 = "TestUser11()0071234567890111 | travo | 2044-01-01 09:00:00";
const std::string kGpki01 = "001TestPerson001 | Government of Korea | 2044-01-01 09:00:00";
const std::string kGpki02 = "SVR1311000001 | Government of Korea | 2044-01-01 09:00:00";

// A media node whose texts the test owns.
T_MEDIA_NODE medium(int kind, int subKind, const char* path, int pathType = 0) {
  // All other fields start at zero, and the path is only borrowed. The text must outlive the node,
  // and the node must not go to a function that frees its strings.
  T_MEDIA_NODE n{};
  n.kind = kind;
  n.subKind = subKind;
  n.path = const_cast<char*>(path);
  n.pathType = pathType;
  return n;
}

// SetUp lays out the folders and links three CAs to the media that hold them. A test then asks for
// one chosen medium, hardDisk_; the certificates found hang from that node, and the media searched
// come back in out_.
class CertLists : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string npki = "NPKI\\yessign\\USER\\";
    for (const char* user : {"user01", "user07"})
      copy_user_set(ctx(), user, drive_.path(npki + dn_of(user)));
    // user03 gets its signing certificate only, without the key, so it counts as somebody else's
    // certificate when keys are checked.
    copy_user_set(ctx(), "user03", drive_.path(npki + dn_of("user03")), {"sign"}, false);
    // A CA certificate among the user folders. It must not turn up in the user classes, but has to
    // be found under T_CLASS_CA.
    put_file(drive_.path(npki + "CAcerts\\yessign-ca.der"),
             pki_bytes(ctx(), "certs/yessign-ca.der"));
    copy_user_set(ctx(), "user11", drive_.path("NPKI\\travo\\USER\\" + dn_of("user11")));
    copy_user_set(ctx(), "gpki01", drive_.path("GPKI\\Certificate\\class2"));
    copy_user_set(ctx(), "gpki02", drive_.path("GPKI\\Certificate\\class1"));
    // The government CA folder is always "C:\GPKI\CA": natively C: is the
    // fixture's drive; under Wine the prefix's own C: (emptied again).
    for (const char* ca : {"gpki-root", "gpki-ca"})
      put_file(std::string("C:\\GPKI\\CA\\") + ca + ".der",
               pki_bytes(ctx(), std::string("certs/") + ca + ".der"));

    // The media nodes below keep pointers into these strings, so all three are in place before the
    // first c_str() is taken, and the vector must not change afterwards.
    paths_ = {drive_.path("NPKI\\yessign\\USER"), drive_.path("NPKI\\travo\\USER"),
              drive_.path("GPKI\\Certificate")};
    // This CA has two media: a hard disk with a full path, and a removable disk whose path has no
    // drive letter and needs one from the chosen medium.
    yessignMedia_[0] = medium(1, 14, paths_[0].c_str());
    yessignMedia_[0].next = &yessignMedia_[1];
    yessignMedia_[1] = medium(1, 1, "\\NPKI\\yessign\\USER");
    travoMedia_ = medium(1, 15, paths_[1].c_str());
    gpkiMedia_ = medium(1, 14, paths_[2].c_str());
    cas_[0] = ca("o=yessign,c=KR", yessignMedia_);
    cas_[1] = ca("o=travo,c=KR", &travoMedia_);
    cas_[2] = ca("ou=GPKI,o=Government of Korea,c=KR", &gpkiMedia_);
    // The order of this chain shows in the results: certificates come out CA by CA, and a filter
    // of 1 means the first one.
    cas_[0].next = &cas_[1];
    cas_[1].next = &cas_[2];
    // The chosen medium names a kind and a drive but no path, since the folders come from the CAs.
    hardDisk_ = medium(1, 14, nullptr);
    hardDisk_.devicePort = 'C';
  }
  void TearDown() override {
    T_FreeMediaCertLists(ctx(), &hardDisk_, 8);
    T_FreeMediaList(toolkit_.cm(), out_);
#ifdef _WIN32
    for (const char* ca : {"gpki-root", "gpki-ca"})
      plat::remove_file(std::string("C:\\GPKI\\CA\\") + ca + ".der");
    // The folders go from the inside out, after the files in them.
    plat::remove_dir("C:\\GPKI\\CA");
    plat::remove_dir("C:\\GPKI");
#endif
  }

  static T_CA_INFO ca(const char* baseDn, T_MEDIA_NODE* media) {
    T_CA_INFO c{};
    c.dsBaseDn = const_cast<char*>(baseDn);
    c.mediaList = media;
    return c;
  }
  std::string dn_of(const char* user) { return system_text(ctx(), pki_user(user)["dn"].text()); }
  T_CONTEXT* ctx() { return toolkit_.get(); }

  int list(int storeClass, int usage, int keyCheck, int caFilter = 0) {
    // Overwrites out_, so a test that lists twice has to free the earlier result in between.
    return T_GetCertList(ctx(), storeClass, usage, cas_, &hardDisk_, keyCheck, caFilter, &out_);
  }
  std::vector<int> out_sub_kinds() const {
    std::vector<int> kinds;
    for (auto* n = out_; n != nullptr; n = n->next) kinds.push_back(n->subKind);
    return kinds;
  }

  StartedToolkit toolkit_;
  DriveFolder drive_;
  std::vector<std::string> paths_;
  T_MEDIA_NODE yessignMedia_[2]{}, travoMedia_{}, gpkiMedia_{};
  T_CA_INFO cas_[3]{};
  T_MEDIA_NODE hardDisk_{};
  T_MEDIA_NODE* out_ = nullptr;
};

TEST_F(CertLists, OwnCertificatesOfTheAccreditedPki) {
  ASSERT_EQ(list(T_CLASS_OWN, 3, 1), 0);
  // The travo CA's medium is a second hard disk (15): a chosen hard disk
  // takes it too; the government CA's medium is walked by the other list.
  EXPECT_EQ(rows_of(hardDisk_.signCertList), (Rows{kUser01, kUser07, kUser11}));
  // The CAs' media have the sub-kinds 14, 1, 15 and 14 in order. Only the removable one, 1, is
  // left out when a hard disk is chosen.
  EXPECT_EQ(out_sub_kinds(), (std::vector<int>{14, 15, 14}));
  // The CAs' own nodes were made without a drive letter, so the 'C' must have been taken from the
  // chosen medium.
  for (auto* n = out_; n != nullptr; n = n->next) EXPECT_EQ(n->devicePort, 'C');
  const T_CERT_NODE* first = hardDisk_.signCertList;
  EXPECT_EQ(std::string(first->folder), paths_[0] + "\\" + dn_of("user01"));
  EXPECT_EQ(first->storeClass, T_CLASS_OWN);
  EXPECT_NE(first->medium, nullptr);
  EXPECT_EQ(std::string(first->medium->path), paths_[0]);
}

TEST_F(CertLists, FiltersOfTheAccreditedPki) {
  struct Case {
    // With keyCheck on, having a key decides the class: user03 has none and is listed as other,
    // not as own. Usage 3 fills the signing list and usage 4 the key management list.
    int storeClass, usage, keyCheck, caFilter;
    Rows want;
  } cases[] = {
      {T_CLASS_OTHER, 3, 1, 0, {kUser03}},  // the half set
      {T_CLASS_ANY, 3, 0, 0, {kUser01, kUser03, kUser07, kUser11}},
      {T_CLASS_OWN,
       4,
       1,
       0,
       {"TestUser01()0061234567890101 | yessign | 2044-01-01 09:00:00",
        "TestUser11()0071234567890111 | travo | 2044-01-01 09:00:00"}},
      {T_CLASS_OWN, 3, 1, 1, {kUser01, kUser07}},  // the first CA only
      {T_CLASS_CA,
       3,
       0,
       0,
       {"yessignCA Test Class 1 | KISA | 2045-01-01 09:00:00",
        "CA131100001 | Government of Korea | 2045-01-01 09:00:00"}},
  };
  for (const auto& c : cases) {
    // Every case starts from empty lists. The value 8 is passed where either list may be filled,
    // whereas 3 and 4 name one of them.
    T_FreeMediaCertLists(ctx(), &hardDisk_, 8);
    T_FreeMediaList(toolkit_.cm(), out_);
    out_ = nullptr;
    ASSERT_EQ(list(c.storeClass, c.usage, c.keyCheck, c.caFilter), 0);
    const T_CERT_NODE* got = c.usage == 3 ? hardDisk_.signCertList : hardDisk_.kmCertList;
    EXPECT_EQ(rows_of(got), c.want) << "class " << c.storeClass << " usage " << c.usage << " check "
                                    << c.keyCheck << " filter " << c.caFilter;
  }
}

TEST_F(CertLists, GovernmentPki) {
  ASSERT_EQ(T_GetGpkiCertList(ctx(), 1, T_CLASS_OWN, 3, cas_, &hardDisk_, 1, 0, &out_), 0);
  EXPECT_EQ(rows_of(hardDisk_.signCertList), Rows{kGpki01});  // "class2": people
  // The walk marks the CA's own medium as a GPKI one, although it was set up with pathType 0. The
  // media of the other CA stay unmarked.
  EXPECT_EQ(gpkiMedia_.pathType, T_SCHEME_GPKI);
  EXPECT_EQ(yessignMedia_[0].pathType, 0);
  const T_CERT_NODE* n = hardDisk_.signCertList;
  EXPECT_STREQ(n->fileName, "001TestPerson001_sig.cer");
  // Usage 3 releases the signing list and resets its pointer, so the second listing does not meet
  // the rows of the first.
  T_FreeMediaCertLists(ctx(), &hardDisk_, 3);
  EXPECT_EQ(hardDisk_.signCertList, nullptr);
  T_FreeMediaList(toolkit_.cm(), out_);
  out_ = nullptr;

  // The second argument chooses the folder: 1 read "class2" above, 2 reads "class1" here.
  ASSERT_EQ(T_GetGpkiCertList(ctx(), 2, T_CLASS_OWN, 4, cas_, &hardDisk_, 1, 0, &out_), 0);
  EXPECT_EQ(rows_of(hardDisk_.kmCertList), Rows{kGpki02});  // "class1": servers
}

TEST_F(CertLists, SecondHardDisksOfTheGovernmentPkiOnlyOnWindowsNt6) {
  // Turns the government medium into a second hard disk, the one kind for which the system version
  // matters.
  gpkiMedia_.subKind = 15;
  struct Case {
    plat::OsVersionSource os;
    Rows want;
  } cases[] = {
      {[] {
         return std::optional<plat::OsVersion>(plat::OsVersion{true, 6, 1, 7601});
       },
       Rows{kGpki01}},
      {[] {
         return std::optional<plat::OsVersion>(plat::OsVersion{true, 5, 1, 2600});
       },
       Rows{}},
  };
  for (const auto& c : cases) {
    // Two made-up systems, versions 6.1 and 5.1, run over the same folders. The list must have one
    // row on the first and none on the second, without an error in either case.
    plat::set_os_version_source(c.os);
    T_FreeMediaCertLists(ctx(), &hardDisk_, 8);
    T_FreeMediaList(toolkit_.cm(), out_);
    out_ = nullptr;
    ASSERT_EQ(T_GetGpkiCertList(ctx(), 1, T_CLASS_OWN, 3, cas_, &hardDisk_, 1, 0, &out_), 0);
    EXPECT_EQ(rows_of(hardDisk_.signCertList), c.want);
  }
  // The version source belongs to the whole process and not to the fixture, so it is put back for
  // the tests that follow.
  plat::set_os_version_source(nullptr);
}

TEST_F(CertLists, AGpkiPathIsLeftToTheGovernmentWalk) {
  T_MEDIA_NODE gpkiOnly = gpkiMedia_;
  T_CERT_NODE* found = nullptr;
  // pathType is still 0 here, so only the path can tell that this is a GPKI folder. Skipping it is
  // a success with an empty list, not an error.
  ASSERT_EQ(T_ReadCertListFromMedia(ctx(), T_CLASS_OWN, 3, 0, nullptr, &gpkiOnly, 0, &found), 0);
  EXPECT_EQ(found, nullptr);
  ASSERT_EQ(T_ReadGpkiCertListFromMedia(ctx(), 1, T_CLASS_OWN, 3, 0, nullptr, &gpkiOnly, 0, &found),
            0);
  EXPECT_EQ(rows_of(found), Rows{kGpki01});
  T_FreeCertList(toolkit_.cm(), found);
  found = nullptr;
  T_MEDIA_NODE empty{};
  // A node with neither path nor drive, a null node and a null CA list all give 70001. Only a
  // missing context gives -1.
  EXPECT_EQ(T_ReadCertListFromMedia(ctx(), 1, 3, 0, nullptr, &empty, 0, &found), 70001);
  EXPECT_EQ(T_ReadCertListFromMedia(ctx(), 1, 3, 0, nullptr, nullptr, 0, &found), 70001);
  EXPECT_EQ(T_GetCertList(ctx(), 1, 3, nullptr, &hardDisk_, 0, 0, &out_), 70001);
  EXPECT_EQ(T_GetCertList(nullptr, 1, 3, cas_, &hardDisk_, 0, 0, &out_), -1);
}

#ifndef _WIN32
// Drive letters are the host's own under Wine; natively they are mapped.
TEST_F(CertLists, RemovableDisks) {
  TempDir stick;
  // The drive map is shared by the process, so the letter is released again at the end of the
  // test.
  plat::map_drive('E', stick.path(), plat::DriveType::removable);
  const std::string user = "NPKI\\yessign\\USER\\";
  copy_user_set(ctx(), "user01", "E:\\" + user + dn_of("user01"));
  // Lies in the yessign folder, yet its row below names CrossCert: the organisation shown does not
  // follow from the folder.
  copy_user_set(ctx(), "user21", "E:\\" + user + dn_of("user21"));
  T_MEDIA_NODE removable = medium(1, 1, nullptr);
  removable.devicePort = 'E';
  // The chosen node supplies only the letter E; the folder comes from the CA's removable medium,
  // "\NPKI\yessign\USER". Joined, they give the place filled above.
  ASSERT_EQ(T_GetCertList(ctx(), T_CLASS_OWN, 3, cas_, &removable, 1, 0, &out_), 0);
  EXPECT_EQ(rows_of(removable.signCertList),
            (Rows{kUser01, "TestUser21()0081234567890121 | CrossCert | 2044-01-01 09:00:00"}));
  ASSERT_NE(out_, nullptr);
  EXPECT_EQ(out_->devicePort, 'E');
  T_FreeMediaCertLists(ctx(), &removable, 8);
  plat::unmap_drive('E');
}

TEST(CertListsNoLetter, ARemovableDiskWithoutLetterSearchesTheFirstDrive) {
  TempDir stick;
  plat::map_drive('F', stick.path(), plat::DriveType::removable);
  StartedToolkit toolkit;
  copy_user_set(toolkit.get(), "user01",
                "F:\\NPKI\\yessign\\USER\\" + pki_user("user01")["dn"].text(), {"sign"});
  // The node has a path but no drive letter, so the search has to find drive F by itself.
  T_MEDIA_NODE node = medium(1, 1, "\\NPKI\\yessign\\USER");
  T_CERT_NODE* found = nullptr;
  ASSERT_EQ(T_ReadCertListFromMedia(toolkit.get(), T_CLASS_OWN, 3, 1, nullptr, &node, 0, &found),
            0);
  EXPECT_EQ(rows_of(found), Rows{kUser01});
  T_FreeCertList(toolkit.cm(), found);
  plat::unmap_drive('F');
}
#endif

TEST_F(CertLists, TheRegistryMediumListsItsUserKeys) {
  TempDir store;
  // Redirects the registry into a temporary folder, so the test neither reads nor changes the
  // user's own entries.
  plat::set_registry_dir(store.path());
  const std::string base = "Software\\TkCertListTest";
  for (const char* user : {"user01", "user11"}) {
    T_MEDIA_INFO mi = file_record(base, T_SCHEME_TOOLKIT2, dn_of(user));
    // The record is built as for files and then switched to the registry; the base path and the DN
    // keep their fields.
    mi.mediaKind = T_MEDIA_REGISTRY;
    const Bytes cert = pki_bytes(ctx(), pki_user(user)["sign"]["cert"].text());
    CSSM_DATA c = data_of(cert);
    ASSERT_EQ(T_WriteMediaItem(ctx(), &mi, T_ITEM_SIGN_CERT, T_CLASS_OWN, &c), 0) << user;
  }
  T_MEDIA_NODE registry = medium(T_MEDIA_REGISTRY, 14, base.c_str(), 2);
  T_CERT_NODE* found = nullptr;
  // Only certificates were stored, so the key check is off; with it on, these users would not
  // count as own.
  ASSERT_EQ(T_ReadCertListFromMedia(ctx(), T_CLASS_OWN, 3, 0, nullptr, &registry, 0, &found), 0);
  EXPECT_EQ(rows_of(found), (Rows{kUser01, kUser11}));
  T_FreeCertList(toolkit_.cm(), found);
  plat::set_registry_dir("");
}

// A device medium kept in memory; its key item can be made to refuse.
struct Device {
  // A back-end is a set of plain function pointers with no object of its own, so its contents are
  // static and shared by all users of the device.
  static std::map<int, Bytes>& items() {
    static std::map<int, Bytes> m;
    return m;
  }
  static bool& refuse_keys() {
    static bool r = false;
    return r;
  }
  static int read(T_CONTEXT* ctx, T_MEDIA_INFO*, int item, int, CSSM_DATA* out) {
    auto it = items().find(item);
    if (it == items().end()) return 40010;
    // The buffer comes from the toolkit's allocator because the caller takes it over and releases
    // it there.
    out->Data = static_cast<uint8_t*>(T_Alloc(ctx, 1, static_cast<uint32_t>(it->second.size())));
    std::memcpy(out->Data, it->second.data(), it->second.size());
    out->Length = static_cast<uint32_t>(it->second.size());
    return 0;
  }
  static int write(T_CONTEXT*, T_MEDIA_INFO*, int item, int, const CSSM_DATA* d) {
    // Refuses only items 1 and 2. Others are still accepted, so a copy can get as far as the
    // certificate before it fails.
    if (refuse_keys() && (item == 1 || item == 2)) return 40013;
    items()[item] = Bytes(d->Data, d->Data + d->Length);
    return 0;
  }
  static int remove(T_CONTEXT*, T_MEDIA_INFO*, int item, int) {
    items().erase(item);
    return 0;
  }
};
const T_MEDIA_BACKEND kDevice = {Device::read, Device::write, Device::remove};

// Puts the device in place of a medium kind's back-end for one scope.
class DeviceInPlace {
 public:
  // The previous back-end is remembered before the new one is set, and the device starts empty,
  // because its static contents would otherwise survive from an earlier test.
  explicit DeviceInPlace(int kind) : kind_(kind), saved_(TI_GetMediaBackend(kind)) {
    Device::items().clear();
    Device::refuse_keys() = false;
    EXPECT_EQ(TI_SetMediaBackend(kind, &kDevice), 0);
  }
  // Runs on every way out of the scope, including a failed ASSERT, so later tests find the real
  // back-end again.
  ~DeviceInPlace() { TI_SetMediaBackend(kind_, saved_); }

 private:
  int kind_;
  const T_MEDIA_BACKEND* saved_;
};

TEST_F(CertLists, DeviceMediaAreListedAsTheyAre) {
  DeviceInPlace device(T_MEDIA_USBTOKEN);
  Device::items()[T_ITEM_SIGN_CERT] = pki_bytes(ctx(), "certs/user12-sign.der");
  T_MEDIA_NODE token = medium(T_MEDIA_USBTOKEN, 4, nullptr);
  // A key check would drop the certificate: the token holds no key item.
  ASSERT_EQ(T_GetCertList(ctx(), T_CLASS_OWN, 3, cas_, &token, 1, 0, &out_), 0);
  EXPECT_EQ(rows_of(token.signCertList),
            Rows{"TestUser12()0071234567890112 | travo | 2044-01-01 09:00:00"});
  ASSERT_NE(out_, nullptr);
  EXPECT_EQ(out_->kind, T_MEDIA_USBTOKEN);
  // One node only: the media of the CAs are folders and play no part when the chosen medium is a
  // device.
  EXPECT_EQ(out_->next, nullptr);
  T_FreeMediaCertLists(ctx(), &token, 8);
  // No PKCS#11 token open: the PKCS#11 walk reports it.
  T_MEDIA_NODE p11 = medium(T_MEDIA_PKCS11, 6, nullptr);
  T_CERT_NODE* found = nullptr;
  EXPECT_EQ(T_ReadCertListFromMedia(ctx(), 1, 3, 0, nullptr, &p11, 0, &found), 40002);
}

// Uses the folders of CertLists as the source and a new "copy" folder on the same drive as the
// target. Source and target records carry different passwords, so a copied key must be encrypted
// anew.
class CertCopy : public CertLists {
 protected:
  T_MEDIA_INFO from_record(const char* user) {
    const std::string folder = drive_.path("NPKI\\yessign\\USER\\" + dn_of(user));
    T_MEDIA_INFO mi = file_record(folder, T_SCHEME_NPKI, dn_of(user), "", 1);
    // string::copy adds no terminating zero, so the size less one keeps the last byte of the field
    // out of its reach.
    pki_user(user)["password"].text().copy(mi.password, sizeof mi.password - 1);
    return mi;
  }
  T_MEDIA_INFO to_record(const char* user, const std::string& root) {
    // The source record names the user's own folder, but this one names only a root; the copy
    // creates CA, USER and user folders below it.
    T_MEDIA_INFO mi = file_record(root, T_SCHEME_NPKI, dn_of(user));
    std::string("Copy#Pass9").copy(mi.password, sizeof mi.password - 1);
    return mi;
  }
  Bytes clear_key(const char* user) {
    auto info = asn1::decode<asn1::PrivateKeyInfo>(
        pki_bytes(ctx(), pki_user(user)["sign"]["clear_key"].text()), nullptr);
    return info ? Bytes(info->privateKey.begin(), info->privateKey.end()) : Bytes();
  }
};

TEST_F(CertCopy, ASetMovesWithItsKeyUnderTheTargetPassword) {
  T_MEDIA_INFO from = from_record("user01");
  T_MEDIA_INFO to = to_record("user01", drive_.path("copy"));
  ASSERT_EQ(T_CopyCertToMedia(ctx(), &from, &to, 3, T_CLASS_OWN), 0);
  // R ends up in the target record only. It is allocated there, so the test releases it before the
  // next call that fills it.
  EXPECT_EQ(from.vidRandom.data, nullptr);
  EXPECT_EQ(to_hex(Bytes(to.vidRandom.data, to.vidRandom.data + to.vidRandom.length)),
            pki_user("user01")["vid"]["random"].text());
  TI_ReleaseMediaVidRandom(ctx(), &to);

  const std::string folder = drive_.path("copy\\yessign\\USER\\" + dn_of("user01") + "\\");
  // Certificate and CA bundle are copied byte for byte; the key file cannot be, since its password
  // changes.
  EXPECT_EQ(file_bytes(folder + "signCert.der"), pki_bytes(ctx(), "certs/user01-sign.der"));
  EXPECT_EQ(file_bytes(folder + "CaPubs"), pki_bytes(ctx(), pki_user("user01")["ca_pubs"].text()));
  OwnedData key, none;
  ASSERT_EQ(T_LoadPrivateKey(ctx(), &to, T_ITEM_SIGN_KEY, T_CLASS_OWN, &key), 0);
  EXPECT_EQ(key.bytes(), clear_key("user01"));
  TI_ReleaseMediaVidRandom(ctx(), &to);
  // Copied after R has been released, so the two records do not share a buffer.
  T_MEDIA_INFO oldPassword = to;
  pki_user("user01")["password"].text().copy(oldPassword.password, sizeof to.password - 1);
  EXPECT_EQ(T_LoadPrivateKey(ctx(), &oldPassword, T_ITEM_SIGN_KEY, T_CLASS_OWN, &none),
            T_ERR_KEY_PASSWORD);
}

TEST_F(CertCopy, WithoutBundleNoneIsWritten) {
  T_MEDIA_INFO from = from_record("user07");
  T_MEDIA_INFO to = to_record("user07", drive_.path("copy"));
  // user07 has no CA bundle. That is not a failure: the copy returns 0 and simply has no CaPubs
  // file.
  ASSERT_EQ(T_CopyCertToMedia(ctx(), &from, &to, 3, T_CLASS_OWN), 0);
  const std::string folder = drive_.path("copy\\yessign\\USER\\" + dn_of("user07") + "\\");
  EXPECT_TRUE(plat::file_exists(folder + "signCert.der"));
  EXPECT_TRUE(plat::file_exists(folder + "signPri.key"));
  EXPECT_FALSE(plat::file_exists(folder + "CaPubs"));
}

TEST_F(CertCopy, FailuresStopTheCopyAndLeaveNoHalfSet) {
  // A wrong source password: nothing written.
  T_MEDIA_INFO from = from_record("user01");
  std::string("wrong").copy(from.password, sizeof from.password);
  T_MEDIA_INFO to = to_record("user01", drive_.path("copy"));
  EXPECT_EQ(T_CopyCertToMedia(ctx(), &from, &to, 3, T_CLASS_OWN), T_ERR_KEY_PASSWORD);
  // Not even the folder exists, so the source key has to be opened before anything is created at
  // the target.
  EXPECT_FALSE(plat::dir_exists(drive_.path("copy")));
  // A half set (no key): nothing written.
  from = from_record("user03");
  EXPECT_NE(T_CopyCertToMedia(ctx(), &from, &to, 3, T_CLASS_OWN), 0);
  EXPECT_FALSE(plat::dir_exists(drive_.path("copy")));
  // A target that refuses the key: the copied certificate goes again.
  DeviceInPlace device(T_MEDIA_USBTOKEN);
  Device::refuse_keys() = true;
  T_MEDIA_INFO token{};
  token.mediaKind = T_MEDIA_USBTOKEN;
  from = from_record("user01");
  // The device takes the certificate and then refuses the key with 40013, which the caller sees as
  // 70005. The empty device afterwards shows that the certificate was removed again.
  EXPECT_EQ(T_CopyCertToMedia(ctx(), &from, &token, 3, T_CLASS_OWN), 70005);
  EXPECT_TRUE(Device::items().empty());
  Device::refuse_keys() = false;
  // The same token accepts the set once it stops refusing, so the failed attempt left nothing in
  // the way.
  ASSERT_EQ(T_CopyCertToMedia(ctx(), &from, &token, 3, T_CLASS_OWN), 0);
  EXPECT_EQ(Device::items().count(T_ITEM_SIGN_KEY), 1u);
  EXPECT_EQ(Device::items().count(T_ITEM_CA_CERTS), 1u);
  TI_ReleaseMediaVidRandom(ctx(), &token);
  EXPECT_EQ(T_CopyCertToMedia(ctx(), nullptr, &token, 3, 1), 70001);
  EXPECT_EQ(T_CopyCertToMedia(nullptr, &from, &token, 3, 1), -1);
}

TEST(ListFrees, ListsArraysAndDrivers) {
  StartedToolkit toolkit;
  T_CONTEXT* ctx = toolkit.get();
  // String arrays: count texts and the array; nothing for null or < 1.
  auto** array = static_cast<char**>(T_Alloc(ctx, 2, sizeof(char*)));
  for (int i = 0; i < 2; ++i) {
    // Four bytes hold "abc" and its terminating zero.
    array[i] = static_cast<char*>(T_Alloc(ctx, 1, 4));
    std::strcpy(array[i], "abc");
  }
  T_FreeStringArray(ctx, array, 2);
  T_FreeStringArray(ctx, nullptr, 3);

  std::string a = "Token A", b = "Token B";
  T_PKCS11_DRIVER second{nullptr, b.data(), nullptr, nullptr};
  T_PKCS11_DRIVER first{nullptr, a.data(), nullptr, &second};
  // The two drivers live on this test's stack. The real list is put back below, so the toolkit is
  // not left pointing at nodes that have ended.
  T_PKCS11_DRIVER* saved = toolkit.cm()->pkcs11Drivers;
  toolkit.cm()->pkcs11Drivers = &first;
  EXPECT_EQ(T_FindPkcs11Driver(ctx, "Token B"), &second);
  EXPECT_EQ(T_FindPkcs11Driver(ctx, "token b"), nullptr);  // case counts
  // A name that is not found is no error, while a null name sets 70001. Both return null, so only
  // lastError tells them apart.
  EXPECT_EQ(ctx->lastError, 0);
  EXPECT_EQ(T_FindPkcs11Driver(ctx, nullptr), nullptr);
  EXPECT_EQ(ctx->lastError, 70001);
  toolkit.cm()->pkcs11Drivers = saved;

  // The lists of every configured medium go; the nodes stay.
  T_MEDIA_NODE* configured = T_GetMediaList(ctx);
  ASSERT_NE(configured, nullptr);
  std::string dn = "cn=x,c=KR";
  T_CERT_NODE n{};
  n.subjectDn = dn.data();
  // The same stack node is appended several times and the lists are freed afterwards, so the test
  // relies on the append storing a copy.
  ASSERT_EQ(TI_AppendCertNode(toolkit.cm(), &n, &configured->signCertList), 0);
  ASSERT_EQ(TI_AppendCertNode(toolkit.cm(), &n, &configured->kmCertList), 0);
  // Usage 4 frees the key management list alone; the signing list has to survive it.
  T_FreeMediaCertLists(ctx, configured, 4);
  EXPECT_EQ(configured->kmCertList, nullptr);
  EXPECT_NE(configured->signCertList, nullptr);
  ASSERT_EQ(TI_AppendCertNode(toolkit.cm(), &n, &configured->kmCertList), 0);
  // Takes both lists of the configured medium, but the media list itself stays: its head is still
  // the same node.
  T_FreeDefaultCaInfoLists(ctx);
  EXPECT_EQ(configured->signCertList, nullptr);
  EXPECT_EQ(configured->kmCertList, nullptr);
  EXPECT_EQ(T_GetMediaList(ctx), configured);
}

}  // namespace
}  // namespace tk_test
