// The format conversion against OpenSSL (native only): every exported file
// (with its HMAC-SHA1 MAC, in the form peers read) opens with `openssl pkcs12`, both key sets paired with their
// certificates, and files that `openssl pkcs12 -export` made are imported
// onto the hard disk as the signing or the key-management set.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "certset_ops_fixture.h"
#include "command.h"
#include "control/certset_ops/certset_ops.h"
#include "control/certset_ops/convert_texts.h"
#include "control/media/manager_services.h"

namespace {

using tk_test::kUser01;
namespace fs = std::filesystem;

const char kPassword01[] = "Npki#Test01";
const char kImportPassword[] = "Imp#Pass2026";

std::string openssl(const std::vector<std::string>& args, int* status = nullptr) {
  std::vector<std::string> argv{"openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  const peers_test::CommandResult r = peers_test::run(argv);
  if (status != nullptr) *status = r.status;
  return r.output;
}

std::string pki(const std::string& name) { return tk_test::data_path("pki/" + name); }

// The RSA moduli of the PEM private keys in a text.
std::set<std::string> key_moduli(const std::string& text, const std::string& scratch) {
  std::set<std::string> out;
  const std::string begin = "-----BEGIN PRIVATE KEY-----", end = "-----END PRIVATE KEY-----";
  for (std::size_t at = text.find(begin); at != std::string::npos; at = text.find(begin, at + 1)) {
    const std::size_t stop = text.find(end, at);
    tk_test::write_bytes(scratch, text.substr(at, stop + end.size() - at) + "\n");
    out.insert(openssl({"rsa", "-in", scratch, "-noout", "-modulus"}));
  }
  return out;
}

std::string cert_modulus(const std::string& id) {
  return openssl({"x509", "-inform", "DER", "-in", pki("certs/" + id + ".der"), "-noout", "-modulus"});
}

class CertsetP12 : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_ = std::make_unique<tk_test::CertsetDrive>(std::vector<std::string>{kUser01});
    ASSERT_EQ(AxMOVRAInit(), 0);
    fs::create_directories(drive_->drive().file("p12"));
  }
  T_CONTEXT* ctx() { return AxToolkitContext(); }
  std::string host(const std::string& name) { return drive_->drive().file("p12/" + name); }

  // A file of OpenSSL's own with a key and its certificate (and the CA).
  std::string openssl_file(const std::string& id) {
    const std::string key = host(id + ".pem"), cert = host(id + ".crt"), ca = host("ca.crt");
    openssl({"pkey", "-inform", "DER", "-in", pki("keys/" + id + ".p8"), "-out", key});
    openssl({"x509", "-inform", "DER", "-in", pki("certs/" + id + ".der"), "-out", cert});
    openssl({"x509", "-inform", "DER", "-in", pki("certs/yessign-ca.der"), "-out", ca});
    int status = -1;
    const std::string out = host(id + ".pfx");
    openssl({"pkcs12", "-export", "-legacy", "-inkey", key, "-in", cert, "-certfile", ca,
             "-passout", std::string("pass:") + kImportPassword, "-out", out},
            &status);
    EXPECT_EQ(status, 0);
    return out;
  }

  std::unique_ptr<tk_test::CertsetDrive> drive_;
  ui::ScriptedUi ui_;
  tk_test::CertsetScript script_;
  char msg_[AX_OP_MESSAGE_SIZE] = {};
};

TEST_F(CertsetP12, ExportedFilesOpenWithOpenSslWithEveryKeyPaired) {
  struct Case {
    bool keyManagement;
    std::set<std::string> moduli;
  } cases[] = {
      {true, {cert_modulus("user01-sign"), cert_modulus("user01-km")}},
      {false, {cert_modulus("user01-sign")}},
  };
  for (const Case& c : cases) {
    const std::string file = host(c.keyManagement ? "both.pfx" : "sign.pfx");
    const std::string toolkitName = c.keyManagement ? "C:\\p12\\both.pfx" : "C:\\p12\\sign.pfx";
    script_.conversions.push_back({AX_END_OK, AX_CONVERT_EXPORT, c.keyManagement, toolkitName, ""});
    T_MEDIA_INFO set = tk_test::hard_disk_set(kUser01, kPassword01);
    ASSERT_EQ(AxConvertCertset(ctx(), &set, 3, 1, 1, msg_), 0) << msg_;
    int status = -1;
    const std::string info = openssl({"pkcs12", "-info", "-legacy", "-in", file, "-passin",
                                      std::string("pass:") + kPassword01, "-nodes"},
                                     &status);
    ASSERT_EQ(status, 0) << info;
    EXPECT_EQ(key_moduli(info, host("key.pem")), c.moduli);
    const std::string certs = openssl({"pkcs12", "-legacy", "-in", file, "-passin",
                                       std::string("pass:") + kPassword01, "-nokeys", "-clcerts"});
    std::size_t count = 0;
    for (std::size_t at = certs.find("BEGIN CERTIFICATE"); at != std::string::npos;
         at = certs.find("BEGIN CERTIFICATE", at + 1))
      ++count;
    EXPECT_EQ(count, c.moduli.size()) << "one certificate with each key";
    EXPECT_EQ(openssl({"pkcs12", "-legacy", "-in", file, "-passin", "pass:Wrong#1", "-nokeys"},
                      &status)
                  .find("BEGIN CERTIFICATE"),
              std::string::npos);
  }
}

TEST_F(CertsetP12, OpenSslFilesAreImportedAsTheSetTheirKeyUsageNames) {
  struct Case {
    std::string id;
    const char* certName;
    const char* keyName;
    int keyItem;
  } cases[] = {
      {"user01-sign", "signCert.der", "signPri.key", 1},
      {"user01-km", "kmCert.der", "kmPri.key", 2},
  };
  const fs::path folder = fs::path(drive_->drive().file("Program Files/NPKI2/yessign/USER")) / kUser01;
  for (const Case& c : cases) {
    fs::remove_all(folder);
    const std::string pfx = openssl_file(c.id);
    script_.conversions.push_back({AX_END_OK, AX_CONVERT_IMPORT, true,
                                   "C:\\p12\\" + c.id + ".pfx", kAxMediumHardDisk});
    script_.typed.push_back({AX_END_OK, kImportPassword});
    T_MEDIA_INFO rec{};
    ASSERT_EQ(AxConvertCertset(ctx(), &rec, 3, 1, 0, msg_), 0) << c.id << ": " << msg_;
    EXPECT_EQ(tk_test::read_bytes((folder / c.certName).string()),
              tk_test::read_bytes(pki("certs/" + c.id + ".der")))
        << c.id;
    EXPECT_FALSE(fs::exists(folder / (c.keyItem == 1 ? "kmCert.der" : "signCert.der"))) << c.id;
    EXPECT_TRUE(fs::exists(folder / "CaPubs")) << c.id;
    // The stored key opens with the file's password and is the original.
    T_MEDIA_INFO stored{};
    stored.mediaKind = 1;
    stored.pathCategory = 1;
    stored.folderScheme = T_SCHEME_NPKI;
    const std::string root = "C:\\Program Files\\NPKI2\\yessign\\USER\\" + kUser01;
    root.copy(stored.rootPath, sizeof stored.rootPath - 1);
    EXPECT_FALSE(tk_test::open_key(stored, c.keyItem, kImportPassword).empty()) << c.id;
    EXPECT_TRUE(fs::exists(folder / c.keyName));
  }

  // A wrong password writes nothing and says why.
  fs::remove_all(folder);
  script_.conversions.push_back({AX_END_OK, AX_CONVERT_IMPORT, true, "C:\\p12\\user01-sign.pfx",
                                 kAxMediumHardDisk});
  script_.typed.push_back({AX_END_OK, "Wrong#Pass1"});
  T_MEDIA_INFO rec{};
  EXPECT_NE(AxConvertCertset(ctx(), &rec, 3, 1, 0, msg_), 0);
  EXPECT_STRNE(msg_, "");
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(CertsetP12, CancelInTheDialogOrAtThePasswordWritesNothing) {
  T_MEDIA_INFO rec{};
  EXPECT_EQ(AxConvertCertset(ctx(), &rec, 3, 1, 0, msg_), -1);
  EXPECT_EQ(std::string(msg_), tk_test::cp949("사용자가 선택을 취소하였습니다."));
  script_.conversions.push_back({AX_END_OK, AX_CONVERT_EXPORT, true, "C:\\p12\\x.pfx", ""});
  T_MEDIA_INFO set = tk_test::hard_disk_set(kUser01, nullptr);
  EXPECT_EQ(AxConvertCertset(ctx(), &set, 3, 1, 1, msg_), -1);
  EXPECT_FALSE(fs::exists(host("x.pfx")));
}

}  // namespace
