// A started toolkit whose hard disk is a temporary folder, with the
// national root's DN as root CA, for the tests of the root-CA trust; and
// the helpers those tests share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "foundation/x509/cert_text.h"
#include "plat/file.h"
#include "plat/system.h"
#include "services/ldap/ldap_cache.h"
#include "services/validate/root_trust.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/config/text_copy.h"
#include "storage/config/verify_context.h"
#include "storage/media/media_fixture.h"
#include "support/cp949_text.h"
#include "support/test_peers.h"

namespace root_test {

using tk_test::Bytes;

using tk_test::Bytes;

using tk_test::cp949;

inline Bytes fixture(const std::string& relative) {
  return tk_test::file_bytes(tk_test::data_path(relative));
}
inline Bytes pki_cert(const std::string& id) { return fixture("pki/certs/" + id + ".der"); }
inline Bytes own_root(const std::string& id) { return fixture("validate/roots/" + id + ".der"); }

inline CSSM_DATA view(const Bytes& b) {
  return CSSM_DATA{static_cast<uint32_t>(b.size()), const_cast<uint8_t*>(b.data())};
}

inline Bytes take(CSSM_DATA& d) {
  Bytes out = d.Data != nullptr ? Bytes(d.Data, d.Data + d.Length) : Bytes();
  T_Free(nullptr, d.Data);
  d = CSSM_DATA{};
  return out;
}

// A DER SEQUENCE OF the certificates, as a CA bundle holds them.
inline Bytes bundle_of(const std::vector<Bytes>& certs) {
  Bytes body;
  for (const Bytes& c : certs) body.insert(body.end(), c.begin(), c.end());
  Bytes out{0x30, 0x82, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The same certificate with a flipped bit in its signature: still
// self-issued, no longer self-signed.
inline Bytes forged(Bytes cert) {
  cert[cert.size() - 5] ^= 0x01;
  return cert;
}

inline void put(const std::string& path, const Bytes& bytes) {
  const std::size_t cut = path.rfind('\\');
  ASSERT_TRUE(plat::make_dirs(path.substr(0, cut))) << path;
  ASSERT_EQ(plat::write_file(path, bytes), plat::FileStatus::ok) << path;
}

inline std::vector<std::string> files_in(const std::string& folder) {
  std::vector<plat::DirEntry> entries;
  std::vector<std::string> names;
  if (!plat::list_dir(folder, entries)) return names;
  for (const auto& e : entries)
    if (!e.is_dir) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

// "<key id>_<decimal serial>.der" of a certificate, from its printable record.
inline std::string key_serial_name(T_CONTEXT* ctx, const Bytes& cert, const std::string& decimal) {
  T_CERT_TEXT_INFO info{};
  const CSSM_DATA d = view(cert);
  EXPECT_EQ(T_GetCertTextInfo(ctx, &d, &info), 0);
  return std::string(info.subjectKeyId) + "_" + decimal + ".der";
}

inline const char kRsaRootDn[] =
    "cn=Test RootCA 1,ou=Korea Certification Authority Central,o=KISA,c=KR";
inline const char kKcdsaRootDn[] = "cn=Test KCDSA RootCA,ou=Test,o=KISA,c=KR";
inline constexpr int kRsa = 7, kKcdsa = 9, kEc = 12;

inline std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char ch) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  });
  return text;
}

class RootStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_ = T_FindMediaNode(ctx(), nullptr, T_MEDIA_FILE, 14, 3, T_GetMediaList(ctx()));
    ASSERT_NE(disk_, nullptr);
    savedPath_ = disk_->path;
    diskPath_ = drive_.path("NPKI");
    disk_->path = diskPath_.data();
    // Listings look for roots in the folder of the root CA's organisation,
    // which for the national root is the root-CA folder "KISA".
    T_CA_RECORD* root = ctx()->certMgrCtx->caInfo->rootCa;
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(TI_ReplaceText(ctx(), &root->caDn, kRsaRootDn), 0);
  }
  void TearDown() override {
    disk_->path = savedPath_;
    plat::remove_file(bundle_path());
    T_CloseLdapConnections(ctx()->verifyCtx);
  }

  T_CONTEXT* ctx() { return toolkit_.get(); }
  std::string root_folder() const { return diskPath_ + "\\KISA"; }
  static std::string bundle_path() { return plat::windows_dir() + "\\yessignCA.pub"; }

  Bytes get_root(int keyAlg, int location, int* rc) {
    CSSM_DATA out{};
    *rc = T_GetRootCert(ctx(), keyAlg, location, &out);
    return take(out);
  }

  // The root CA record pointed at the test directory with the DN.
  void root_ca_at_directory(const char* dn) {
    T_CA_RECORD* root = ctx()->certMgrCtx->caInfo->rootCa;
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(TI_ReplaceText(ctx(), &root->caDn, dn), 0);
    ASSERT_EQ(TI_ReplaceText(ctx(), &root->dsHost, tk_test::test_directory().host), 0);
    root->dsPort = tk_test::test_directory().port;
    // Named binds go only to configured directory servers.
    ASSERT_EQ(T_SetCaDirectoryServers(ctx()), 0);
  }

  tk_test::StartedToolkit toolkit_;
  tk_test::DriveFolder drive_;
  T_MEDIA_NODE* disk_ = nullptr;
  char* savedPath_ = nullptr;
  std::string diskPath_;
};

}  // namespace root_test
