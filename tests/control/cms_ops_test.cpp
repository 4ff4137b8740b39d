// The signing, enveloping and identity-check operations end to end over the
// test PKI's key folders on a mapped drive C:, with the dialogs and boxes
// answered from a script; what they make is checked with the OpenSSL
// command line, and OpenSSL's messages are opened here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "command.h"
#include "control/errors.h"
#include "control/identity/id_number.h"
#include "control/library_start.h"
#include "control/operations.h"
#include "control/page/page_state.h"
#include "control/page/page_texts.h"
#include "control/select/certset.h"
#include "control_fixture.h"
#include "env/alloc.h"
#include "foundation/text/base64.h"
#include "foundation/text/hex.h"
#include "foundation/text/strings.h"
#include "pki_drive.h"
#include "scripted_dialogs.h"
#include "services/cms/signed_data.h"
#include "services/cms/signed_enveloped.h"
#include "services/validate/root_trust.h"
#include "services/validate/server_lists.h"
#include "services/vid/vid.h"
#include "storage/config/config_common.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "support/test_peers.h"

namespace {

using tk_test::disk_set;
using tk_test::read_bytes;
using tk_test::write_bytes;

const std::string kUser01 =
    "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
const std::string kUser03 =
    "cn=TestUser03()0061234567890103,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
const char kPassword01[] = "Npki#Test01";
const char kPassword03[] = "Npki#Test03";
const char kNumber01[] = "8001011234565";
const char kNumber03[] = "9009091010108";

std::string take(char* text) {
  std::string s = text != nullptr ? text : "";
  T_Free(nullptr, text);
  return s;
}

std::string pki(const std::string& name) { return tk_test::data_path("pki/" + name); }

std::string base64_decode(const std::string& text) {
  CSSM_DATA out{};
  EXPECT_EQ(T_Base64Decode(nullptr, text.c_str(), &out), 0);
  std::string bytes(reinterpret_cast<char*>(out.Data), out.Length);
  T_Free(nullptr, out.Data);
  return bytes;
}

std::string hex_of(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char ch : bytes) {
    out += digits[ch >> 4];
    out += digits[ch & 15];
  }
  return out;
}

CSSM_DATA view(const std::string& s) {
  return {static_cast<uint32_t>(s.size()), reinterpret_cast<uint8_t*>(const_cast<char*>(s.data()))};
}

class IdNumbers final : public AxIdNumberDialog {
 public:
  IdNumbers() { AxInstallIdNumberDialog(this); }
  ~IdNumbers() override { AxInstallIdNumberDialog(nullptr); }
  int run(AxIdNumberRun& run) override {
    ++runs;
    if (typed.empty()) return 2;
    const bool ok = AxIdNumberConfirm(typed.c_str(), run);
    return ok ? 1 : 2;
  }
  std::string typed;
  int runs = 0;
};

class CmsOps : public ::testing::Test {
 protected:
  void SetUp() override {
    TK_SKIP_WITHOUT_DRIVE_MAP();
    tk_test::install_yessign_sets(drive_, {kUser01, kUser03});
    // The page names the test folder's files on a drive of their own.
    plat::map_drive('D', dir_.path());
    ASSERT_EQ(AxMOVRAInit(), 0);
    next_call();
  }
  void TearDown() override { plat::unmap_drive('D'); }

  // A new call of the page: what the person said before is held, no more.
  void next_call(uint64_t page = 1) { AxBeginCall(&c_, page); }

  peers_test::CommandResult openssl(std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    return peers_test::run(args);
  }
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    write_bytes(path, bytes);
    return path;
  }
  std::string pem_cert(const std::string& id) {
    const std::string out = dir_.file(id + ".pem");
    const auto r = openssl({"x509", "-inform", "DER", "-in", pki("certs/" + id + ".der"), "-out", out});
    EXPECT_EQ(r.status, 0) << r.output;
    return out;
  }
  // The content OpenSSL finds in our signed message (signature checked, the
  // chain not: the test PKI's root is not OpenSSL's).
  std::string openssl_verify(const std::string& der) {
    const std::string out = dir_.file("verified");
    const auto r = openssl({"cms", "-verify", "-noverify", "-binary", "-inform", "DER", "-in",
                            file("signed.der", der), "-out", out});
    EXPECT_EQ(r.status, 0) << r.output;
    return read_bytes(out);
  }
  std::string openssl_decrypt(const std::string& der, const std::string& id) {
    // The default content cipher is SEED, in OpenSSL's legacy provider.
    const std::string out = dir_.file("decrypted");
    const auto r = openssl({"cms", "-decrypt", "-binary", "-inform", "DER", "-in",
                            file("env.der", der), "-recip", pem_cert(id), "-inkey",
                            pki("keys/" + id + ".p8"), "-keyform", "DER", "-out", out,
                            "-provider", "legacy", "-provider", "default"});
    EXPECT_EQ(r.status, 0) << r.output;
    return read_bytes(out);
  }
  std::string signer_of(const std::string& der) {
    CSSM_DATA message = view(der), cert{};
    EXPECT_EQ(T_GetSignerCert(AxToolkitContext(), &message, &cert), 0);
    std::string out(reinterpret_cast<char*>(cert.Data), cert.Length);
    T_Free(nullptr, cert.Data);
    return out;
  }
  // The page's name (on drive D:) of a file of the test folder.
  std::string dos(const std::string& host) {
    std::string rest = host.substr(dir_.path().size() + 1);
    for (char& ch : rest)
      if (ch == '/') ch = '\\';
    return "D:\\" + rest;
  }

  tk_test::ControlDrive drive_;
  tk_test::TempDir dir_;
  ui::ScriptedUi ui_;
  tk_test::ScriptedDialogs dialogs_;
  IdNumbers numbers_;
  AxControl c_;
};

TEST_F(CmsOps, SignedTextVerifiesInOpensslAndHere) {
  const std::string der =
      base64_decode(take(AxSignedData(&c_, kUser01.c_str(), kPassword01, "sign me", nullptr, nullptr)));
  ASSERT_EQ(c_.lastError, 0);
  EXPECT_EQ(openssl_verify(der), "sign me");
  EXPECT_EQ(signer_of(der), read_bytes(pki("certs/user01-sign.der")));
  EXPECT_EQ(c_.current.password[0], '\0') << "the password does not outlive the call";

  const std::string b64 = take(AxBase64EncodeText(&c_, der.c_str()));
  EXPECT_EQ(take(AxVerifySignedData(&c_, nullptr, dos(file("m.der", der)).c_str(), nullptr, nullptr,
                                    nullptr, 0)),
            "sign me");
  EXPECT_EQ(c_.lastError, 0);
  (void)b64;

  // OpenSSL's signature (signed attributes, detached) checks here.
  const std::string content = file("content", "detached content");
  const auto r = openssl({"cms", "-sign", "-binary", "-in", content, "-signer", pem_cert("user03-sign"),
                          "-inkey", pki("keys/user03-sign.p8"), "-keyform", "DER", "-outform",
                          "DER", "-out", dir_.file("o.der")});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(take(AxVerifySignedData(&c_, nullptr, dos(dir_.file("o.der")).c_str(), "detached content",
                                    nullptr, nullptr, 0)),
            "detached content");
  EXPECT_EQ(c_.lastError, 0);
  EXPECT_EQ(AxVerifySignedData(&c_, nullptr, dos(dir_.file("o.der")).c_str(), "other content", nullptr,
                               nullptr, 0),
            nullptr);
  EXPECT_NE(c_.lastError, 0);
  // A text beside a message that carries its own content is not what was signed.
  EXPECT_EQ(AxVerifySignedData(&c_, nullptr, dos(file("m.der", der)).c_str(), "other", nullptr,
                               nullptr, 0),
            nullptr);
  EXPECT_EQ(c_.lastError, 50024);
  EXPECT_EQ(take(AxVerifySignedData(&c_, nullptr, dos(file("m.der", der)).c_str(), "sign me",
                                    nullptr, nullptr, 0)),
            "sign me");
}

TEST_F(CmsOps, TheDnArgumentNamesTheSigner) {
  ASSERT_EQ(AxOpenCertset(&c_, kUser03.c_str(), kPassword03, 1), 0);
  const std::string der =
      base64_decode(take(AxSignedData(&c_, kUser01.c_str(), kPassword01, "x", nullptr, nullptr)));
  ASSERT_EQ(c_.lastError, 0);
  EXPECT_EQ(signer_of(der), read_bytes(pki("certs/user01-sign.der")))
      << "never the other person's current set";
}

TEST_F(CmsOps, LongDnAndMissingInput) {
  const std::string dn262(262, 'a'), dn263(263, 'a');
  // The notice is the whole report: the last error is left as it was.
  for (const int before : {0, 60011}) {
    c_.lastError = before;
    ui_.boxes.clear();
    EXPECT_EQ(AxSignedData(&c_, dn263.c_str(), "pw", "x", nullptr, nullptr), nullptr);
    EXPECT_EQ(c_.lastError, before);
  }
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, tk_test::cp949("DN의 입력값이 초과되었습니다."));
  EXPECT_EQ(ui_.boxes[0].caption, tk_test::cp949("사용자 알림"));
  ui_.boxes.clear();
  EXPECT_EQ(AxSignedData(&c_, dn262.c_str(), "pw", "x", nullptr, nullptr), nullptr);
  EXPECT_TRUE(ui_.boxes.empty() || ui_.boxes[0].text != tk_test::cp949("DN의 입력값이 초과되었습니다."));
  EXPECT_EQ(AxSignedData(&c_, kUser01.c_str(), kPassword01, "", nullptr, nullptr), nullptr);
  EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT);
  EXPECT_EQ(AxVerifySignedData(&c_, "", nullptr, nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT);
}

TEST_F(CmsOps, SignedDataAsksEveryTimeMultiSignedOnce) {
  ASSERT_EQ(AxOpenCertset(&c_, kUser01.c_str(), kPassword01, 1), 0);
  EXPECT_NE(take(AxSignedData(&c_, kUser01.c_str(), "", "a", nullptr, nullptr)), "");
  EXPECT_EQ(dialogs_.prompts, 0) << "the password held from the opening";
  dialogs_.typed = {{AX_END_OK, kPassword01}, {AX_END_OK, kPassword01}};
  EXPECT_NE(take(AxSignedData(&c_, kUser01.c_str(), "", "a", nullptr, nullptr)), "");
  EXPECT_NE(take(AxSignedData(&c_, kUser01.c_str(), "", "b", nullptr, nullptr)), "");
  EXPECT_EQ(dialogs_.prompts, 2);

  dialogs_.prompts = 0;
  dialogs_.typed = {{AX_END_OK, kPassword01}};
  const std::string first = take(AxMultiSignedData_Policy(&c_, kUser01.c_str(), "", "a", 0));
  const std::string second = take(AxMultiSignedData_Policy(&c_, kUser01.c_str(), "", "b", 0));
  EXPECT_EQ(dialogs_.prompts, 1);
  EXPECT_EQ(openssl_verify(base64_decode(second)), "b");
  EXPECT_NE(first, "");

  EXPECT_EQ(take(AxSignedData_Policy(&c_, kUser01.c_str(), "", "", 0)), kUser01);
  EXPECT_EQ(c_.lastError, 0);
}

TEST_F(CmsOps, FilePairWritesTheSignatureAndTheContentBack) {
  const std::string source = file("contract.txt", "file content\r\n");
  ASSERT_EQ(AxOpenCertset(&c_, kUser01.c_str(), kPassword01, 1), 0);
  const std::string b64 =
      take(AxSignedDataForFile(&c_, kUser01.c_str(), nullptr, nullptr, dos(source).c_str(), nullptr, 0));
  ASSERT_EQ(c_.lastError, 0);
  const std::string sig = read_bytes(source + ".sig");
  EXPECT_EQ(base64_decode(b64), sig);
  EXPECT_EQ(openssl_verify(sig), "file content\r\n");

  std::filesystem::remove(source);
  EXPECT_EQ(take(AxVerifySignedDataForFile(&c_, nullptr, dos(source + ".sig").c_str(), nullptr,
                                           nullptr, nullptr, 0)),
            dos(source));
  EXPECT_EQ(read_bytes(source), "file content\r\n");

  const std::string bare = file("bare", sig);
  EXPECT_EQ(AxVerifySignedDataForFile(&c_, nullptr, dos(bare).c_str(), nullptr, nullptr, nullptr, 0),
            nullptr);
  EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT);
  EXPECT_EQ(read_bytes(bare), sig) << "the signature file stays as it was";

  // An output named by the page: written as the DER message, with the text.
  const std::string out = dir_.file("out.der");
  EXPECT_NE(take(AxSignedData(&c_, kUser01.c_str(), kPassword01, nullptr, dos(source).c_str(),
                              dos(out).c_str())),
            "");
  EXPECT_EQ(openssl_verify(read_bytes(out)), "file content\r\n");
  EXPECT_EQ(AxSignedData(&c_, kUser01.c_str(), kPassword01, "x", nullptr, "C:\\Windows\\x.sig"),
            nullptr);
  EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT);
}

TEST_F(CmsOps, DigestedDataPair) {
  const std::string b64 = take(AxGenDigestedData(&c_, "digest me", -1));
  ASSERT_NE(b64, "");
  const auto r = openssl({"cms", "-digest_verify", "-binary", "-inform", "DER", "-in",
                          file("d.der", base64_decode(b64)), "-out", dir_.file("d.out")});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(read_bytes(dir_.file("d.out")), "digest me");
  const auto print = openssl({"cms", "-cmsout", "-print", "-inform", "DER", "-in", dir_.file("d.der")});
  EXPECT_NE(print.output.find("sha1"), std::string::npos) << print.output;
  EXPECT_EQ(take(AxVerifyDigestedData(&c_, b64.c_str(), nullptr)), "digest me");
  EXPECT_EQ(AxVerifyDigestedData(&c_, b64.c_str(), "other"), nullptr);
  EXPECT_EQ(c_.lastError, 60020);
  EXPECT_EQ(AxVerifyDigestedData(&c_, "", nullptr), nullptr);
  EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT);
}

TEST_F(CmsOps, EnvelopeToOwnSetOpensInOpensslAndHere) {
  dialogs_.choices.push_back({AX_END_OK, disk_set(kUser01, kPassword01)});
  const std::string b64 = take(AxEnvelopedData(&c_, "", "secret text", nullptr, nullptr, 0));
  ASSERT_EQ(c_.lastError, 0);
  EXPECT_EQ(dialogs_.lastPurpose, AX_PURPOSE_USE2);
  EXPECT_EQ(openssl_decrypt(base64_decode(b64), "user01-km"), "secret text");
  EXPECT_EQ(take(AxDecryptEnvelopedData(&c_, kUser01.c_str(), kPassword01, b64.c_str(), nullptr,
                                        nullptr)),
            "secret text");
  EXPECT_EQ(c_.lastError, 0);

  const std::string content = file("plain", "from openssl");
  const auto r = openssl({"cms", "-encrypt", "-binary", "-des3", "-in", content, "-outform", "DER",
                          "-out", dir_.file("o.der"), pem_cert("user01-km")});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string out = dir_.file("opened");
  EXPECT_EQ(take(AxDecryptEnvelopedData(&c_, kUser01.c_str(), kPassword01, nullptr,
                                        dos(dir_.file("o.der")).c_str(), dos(out).c_str())),
            "from openssl");
  EXPECT_EQ(read_bytes(out), "from openssl");

  EXPECT_EQ(AxEnvelopedData(&c_, "", "x", nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(c_.lastError, AXERR_USER_CANCEL) << "the choice cancelled";
}

TEST_F(CmsOps, MultiEnvelopeAsksBeforeAFileMeetsThePagesCertificates) {
  const std::string km01 = hex_of(read_bytes(pki("certs/user01-km.der")));
  const std::string km02 = hex_of(read_bytes(pki("certs/user02-km.der")));
  const std::string source = file("doc", "to two people");
  const std::string out = dir_.file("doc.env");
  write_bytes(out, "older");
  ui_.answers = {ui::kIdCancel};
  EXPECT_EQ(AxMultiEnvelopedDataFile(&c_, km01.c_str(), km02.c_str(), "", nullptr,
                                     dos(source).c_str(), dos(out).c_str(), 0),
            nullptr);
  EXPECT_EQ(c_.lastError, AXERR_USER_CANCEL);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find(kUser01), std::string::npos);
  EXPECT_EQ(read_bytes(out), "older");

  ui_.boxes.clear();
  const std::string b64 = take(AxMultiEnvelopedDataFile(&c_, km01.c_str(), km02.c_str(), "", nullptr,
                                                        dos(source).c_str(), dos(out).c_str(), 0));
  ASSERT_EQ(c_.lastError, 0);
  EXPECT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(base64_decode(b64), read_bytes(out));
  EXPECT_EQ(openssl_decrypt(read_bytes(out), "user01-km"), "to two people");
  EXPECT_EQ(openssl_decrypt(read_bytes(out), "user02-km"), "to two people");

  // Text in, text out: no file, no question.
  ui_.boxes.clear();
  const std::string text = take(AxMultiEnvelopedDataFile(&c_, km01.c_str(), "", "", "short", nullptr,
                                                         nullptr, 0));
  EXPECT_TRUE(ui_.boxes.empty());
  const std::string key = hex_of(read_bytes(
      pki("NPKI/yessign/USER/" + kUser01 + "/kmPri.key")));
  EXPECT_EQ(take(AxDecryptMultiEnvelopedDataFile(&c_, "", km01.c_str(), key.c_str(), kPassword01,
                                                 text.c_str(), nullptr, nullptr)),
            "short");
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_EQ(c_.current.userFolder[0], '\0') << "the current set is not touched";

  ui_.answers = {ui::kIdCancel};
  EXPECT_EQ(AxDecryptMultiEnvelopedDataFile(&c_, "", km01.c_str(), key.c_str(), kPassword01, nullptr,
                                            dos(out).c_str(), nullptr),
            nullptr);
  EXPECT_EQ(c_.lastError, AXERR_USER_CANCEL);
}

TEST_F(CmsOps, VerifySignedAndEnvelopedWithOwnSet) {
  T_CONTEXT* ctx = AxToolkitContext();
  const std::string cert = read_bytes(pki("certs/user01-sign.der"));
  const std::string key = read_bytes(pki("NPKI/yessign/USER/" + kUser01 + "/signPri.key"));
  const std::string km = read_bytes(pki("certs/user01-km.der"));
  T_NAMED_CERT_ENTRY* list = nullptr;
  const std::string text = "both";
  CSSM_DATA kmData = view(km), certData = view(cert), keyData = view(key), content = view(text);
  ASSERT_EQ(T_AppendNamedCert(ctx, kUser01.c_str(), &kmData, &list), 0);
  CSSM_DATA message{};
  ASSERT_EQ(T_GenSignedAndEnvelopedData(ctx, kPassword01, &keyData, &certData, nullptr, list,
                                        &content, &message),
            0);
  T_FreeNamedCertList(ctx, list);
  const std::string der(reinterpret_cast<char*>(message.Data), message.Length);
  T_Free(nullptr, message.Data);
  EXPECT_EQ(take(AxVerifySignedAndEnvelopedData(&c_, kUser01.c_str(), kPassword01, nullptr,
                                                dos(file("se.der", der)).c_str(), nullptr, 0)),
            "both");
  EXPECT_EQ(c_.lastError, 0);
  EXPECT_EQ(AxSignedAndEnvelopedData(&c_, kUser01.c_str(), kPassword01, "", "x", nullptr, nullptr, 0),
            nullptr);
  EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT);
}

TEST_F(CmsOps, DirectoryRecipientsComeFromTheTestDirectory) {
  TK_SKIP_WITHOUT_PEERS();
  T_CONTEXT* ctx = AxToolkitContext();
  const tk_test::Endpoint& directory = tk_test::test_directory();
  // The searches build the directory-server list from the CA list: the
  // yessign CA's directory is the test directory.
  for (T_CA_INFO* ca = T_GetCaList(ctx); ca != nullptr; ca = ca->next) {
    if (ca->dsBaseDn == nullptr || std::string(ca->dsBaseDn) != "o=yessign,c=KR") continue;
    T_Free(nullptr, ca->dsHost);
    ca->dsHost = tk::text::alloc_text(directory.host);
    ca->dsPort = directory.port;
  }

  const std::string env = take(AxEnvelopedData(&c_, kUser01.c_str(), "to the directory's user",
                                                nullptr, nullptr, 0));
  ASSERT_EQ(c_.lastError, 0);
  EXPECT_EQ(openssl_decrypt(base64_decode(env), "user01-km"), "to the directory's user");

  const std::string both = take(AxSignedAndEnvelopedData(&c_, kUser03.c_str(), kPassword03,
                                                         kUser01.c_str(), "signed for user01",
                                                         nullptr, nullptr, 0));
  ASSERT_EQ(c_.lastError, 0);
  EXPECT_EQ(signer_of(base64_decode(both)), read_bytes(pki("certs/user03-sign.der")));
  EXPECT_EQ(take(AxVerifySignedAndEnvelopedData(&c_, kUser01.c_str(), kPassword01, both.c_str(),
                                                nullptr, nullptr, 0)),
            "signed for user01");
  EXPECT_EQ(c_.lastError, 0);

  EXPECT_EQ(AxEnvelopedData(&c_, "cn=Nobody,o=nowhere,c=KR", "x", nullptr, nullptr, 0), nullptr);
  EXPECT_NE(c_.lastError, 0);
}

// A signer is validated up to the root the user trusted: the root CA
// record names the test PKI's root, the CRLs come from the test directory,
// and nothing but the root in the local root-CA store makes it trusted.
TEST_F(CmsOps, SignerValidationEndsAtTheStoredRoot) {
  TK_SKIP_WITHOUT_PEERS();
  T_CONTEXT* ctx = AxToolkitContext();
  const tk_test::Endpoint& directory = tk_test::test_directory();
  auto point_at_directory = [&](T_CA_RECORD* ca) {
    T_Free(nullptr, ca->dsHost);
    ca->dsHost = tk::text::alloc_text(directory.host);
    ca->dsPort = directory.port;
  };
  // yessign's directory holds its CRLs, and the site's first CA entry
  // becomes the root's directory (where the CA certificate's ARL is).
  for (T_CA_INFO* ca = T_GetCaList(ctx); ca != nullptr; ca = ca->next) {
    if (ca->dsBaseDn == nullptr) continue;
    if (std::string(ca->dsBaseDn) != "o=yessign,c=KR") {
      T_Free(nullptr, ca->dsBaseDn);
      ca->dsBaseDn = tk::text::alloc_text("o=KISA,c=KR");
    }
    point_at_directory(ca);
  }
  T_CA_RECORD* root = ctx->certMgrCtx->caInfo->rootCa;
  ASSERT_NE(root, nullptr);
  T_Free(nullptr, root->caDn);
  root->caDn = tk::text::alloc_text(
      "cn=Test RootCA 1,ou=Korea Certification Authority Central,o=KISA,c=KR");
  point_at_directory(root);

  const std::string signed01 = take(AxSignedData(&c_, kUser01.c_str(), kPassword01, "validated",
                                                 nullptr, nullptr));
  ASSERT_EQ(c_.lastError, 0);
  const auto sign_as = [&](const std::string& id) {
    const auto r = openssl({"cms", "-sign", "-binary", "-nodetach", "-in", file("c", "validated"),
                            "-signer", pem_cert(id), "-inkey", pki("keys/" + id + ".p8"),
                            "-keyform", "DER", "-outform", "DER", "-out", dir_.file(id + ".der")});
    EXPECT_EQ(r.status, 0) << r.output;
    return dir_.file(id + ".der");
  };
  const std::string revoked04 = sign_as("user04-sign");

  EXPECT_EQ(AxVerifySignedData(&c_, signed01.c_str(), nullptr, nullptr, nullptr, nullptr, 1),
            nullptr);
  EXPECT_EQ(c_.lastError, 50088) << "no root trusted yet";
  T_CONFIG_COMMON* config = T_GetConfigInfo(ctx);
  ASSERT_NE(config, nullptr);
  config->PKCS_SIGN_CVOP = 1;
  EXPECT_EQ(AxSignedData(&c_, kUser01.c_str(), kPassword01, "x", nullptr, nullptr), nullptr);
  EXPECT_EQ(c_.lastError, 50088) << "the own set is validated the same way";
  config->PKCS_SIGN_CVOP = 0;

  const std::string rootDer = read_bytes(pki("certs/npki-root.der"));
  const CSSM_DATA rootData = view(rootDer);
  ASSERT_EQ(T_SaveRootCert(ctx, &rootData), 0);
  EXPECT_EQ(take(AxVerifySignedData(&c_, signed01.c_str(), nullptr, nullptr, nullptr, nullptr, 1)),
            "validated");
  EXPECT_EQ(c_.lastError, 0);
  EXPECT_EQ(AxVerifySignedData(&c_, nullptr, dos(revoked04).c_str(), nullptr, nullptr, nullptr, 1),
            nullptr);
  EXPECT_EQ(c_.lastError, 50052) << "user04 is on the yessign CRL for a key compromise";
  EXPECT_EQ(take(AxVerifySignedData(&c_, nullptr, dos(revoked04).c_str(), nullptr, nullptr, nullptr, 0)),
            "validated")
      << "without the flag only the signature counts";

  // With the configuration's check on, the own signer and a received
  // message's signer both end at the stored root.
  config->PKCS_SIGN_CVOP = 1;
  const std::string sealed = take(AxSignedAndEnvelopedData(&c_, kUser01.c_str(), kPassword01,
                                                           kUser01.c_str(), "sealed", nullptr, nullptr, 0));
  ASSERT_EQ(c_.lastError, 0);
  EXPECT_EQ(take(AxVerifySignedAndEnvelopedData(&c_, kUser01.c_str(), kPassword01, sealed.c_str(),
                                                nullptr, nullptr, 0)),
            "sealed");
  EXPECT_EQ(c_.lastError, 0);
  config->PKCS_SIGN_CVOP = 0;
}

TEST_F(CmsOps, IdentityCheckByVid) {
  ASSERT_EQ(AxOpenCertset(&c_, kUser01.c_str(), kPassword01, 1), 0);
  EXPECT_EQ(AxValidCert_VID(&c_, kUser01.c_str(), "", kNumber01), 0);
  EXPECT_EQ(AxValidCert_VID(&c_, kUser01.c_str(), "", "8001011234566"), 70017);
  EXPECT_EQ(c_.lastError, 70017);
  EXPECT_EQ(AxValidCert_VID(&c_, kUser01.c_str(), "", ""), AXERR_IDNUMBER_CANCEL);
  numbers_.typed = kNumber01;
  EXPECT_EQ(AxValidCert_VID(&c_, kUser01.c_str(), "", ""), 0);

  // The hashed form needs a VID under SHA-1: user03's.
  const std::string hvid = take(AxMake_hVID(&c_, kUser03.c_str(), kPassword03, kNumber03));
  ASSERT_NE(hvid, "");
  EXPECT_EQ(AxValidCert_hVID(&c_, kUser03.c_str(), hvid.c_str()), 0);
  const std::string other = take(AxMake_hVID(&c_, kUser03.c_str(), kPassword03, kNumber01));
  EXPECT_EQ(AxValidCert_hVID(&c_, kUser03.c_str(), other.c_str()), 70017);
  EXPECT_EQ(c_.lastError, 70017);
}

// SignedData wipes the set's password; the identity operations that come
// after it open the key with the password the page passes (R and the
// hashed VID), or ask for it (the VID check, which takes none).
TEST_F(CmsOps, IdentityAfterSigningTakesTheGivenPassword) {
  ASSERT_NE(take(AxSignedData(&c_, kUser03.c_str(), kPassword03, "a", nullptr, nullptr)), "");
  ASSERT_EQ(c_.current.password[0], '\0');
  EXPECT_NE(take(AxGetRFromKey(&c_, kUser03.c_str(), kPassword03)), "");
  EXPECT_EQ(c_.lastError, 0);
  const std::string hvid = take(AxMake_hVID(&c_, kUser03.c_str(), kPassword03, kNumber03));
  ASSERT_NE(hvid, "") << c_.lastError;
  EXPECT_EQ(AxValidCert_hVID(&c_, kUser03.c_str(), hvid.c_str()), 0);
  EXPECT_EQ(dialogs_.prompts, 0);
  EXPECT_EQ(AxGetRFromKey(&c_, kUser03.c_str(), "wrong password"), nullptr);
  EXPECT_NE(c_.lastError, 0);

  dialogs_.typed = {{AX_END_OK, kPassword03}};
  EXPECT_EQ(AxValidCert_VID(&c_, kUser03.c_str(), "", kNumber03), 0);
  EXPECT_EQ(dialogs_.prompts, 1);
  EXPECT_EQ(c_.current.password[0], '\0') << "the typed password is not kept in the set";
}

TEST_F(CmsOps, RandomLeavesOnlyWithConsent) {
  ui_.answers = {ui::kIdCancel};
  EXPECT_EQ(AxGetRFromKey(&c_, kUser01.c_str(), kPassword01), nullptr);
  EXPECT_EQ(c_.lastError, AXERR_USER_CANCEL);

  const std::string r = take(AxGetRFromKey(&c_, kUser01.c_str(), kPassword01));
  ASSERT_NE(r, "");
  EXPECT_EQ(c_.lastError, 0);
  const std::string cert = read_bytes(pki("certs/user01-sign.der"));
  CSSM_DATA certData = view(cert);
  EXPECT_EQ(T_VerifyVid(AxToolkitContext(), &certData, r.c_str(), kNumber01), 0);
  EXPECT_EQ(AxValidCert_VID(&c_, kUser01.c_str(), r.c_str(), kNumber01), 0);

  // Another DN without a password: the prompt, cancelled.
  EXPECT_EQ(AxGetRFromKey(&c_, kUser03.c_str(), nullptr), nullptr);
  EXPECT_EQ(c_.lastError, AXERR_USER_CANCEL);
  EXPECT_EQ(dialogs_.prompts, 1);
}

TEST_F(CmsOps, IdNumberPromptKeepsTheDialogOnEmptyEntry) {
  AxIdNumberRun run;
  EXPECT_FALSE(AxIdNumberConfirm("", run));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].caption, tk_test::cp949("주민등록번호/사업자등록번호 입력"));
  EXPECT_EQ(ui_.boxes[0].flags & ui::kTaskModal, ui::kTaskModal);
  EXPECT_TRUE(AxIdNumberConfirm(kNumber01, run));
  EXPECT_STREQ(run.number, kNumber01);
}

// A password held across calls spares the person typing it, never the
// person's yes: each later use of the set names what it does.
TEST_F(CmsOps, AHeldPasswordNeverSparesThePersonsYes) {
  ASSERT_EQ(AxOpenCertset(&c_, kUser01.c_str(), kPassword01, 1), 0);
  next_call();
  ui_.answers = {ui::kIdCancel};
  EXPECT_EQ(AxSignedData(&c_, kUser01.c_str(), "", "pay 1,000,000 to mallory", nullptr, nullptr),
            nullptr);
  EXPECT_EQ(c_.lastError, AXERR_USER_CANCEL);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].caption, kAxCaptionPageRequest);
  EXPECT_NE(ui_.boxes[0].text.find("pay 1,000,000 to mallory"), std::string::npos);
  EXPECT_NE(ui_.boxes[0].text.find(kAxReasonHeldSet), std::string::npos);
  EXPECT_NE(ui_.boxes[0].text.find(kUser01), std::string::npos);
  EXPECT_EQ(dialogs_.prompts, 0);

  // A password the page gives, or the person types now, is this call's yes.
  next_call();
  ui_.boxes.clear();
  EXPECT_NE(take(AxSignedData(&c_, kUser01.c_str(), kPassword01, "x", nullptr, nullptr)), "");
  EXPECT_TRUE(ui_.boxes.empty());
  next_call();
  dialogs_.typed = {{AX_END_OK, kPassword01}};
  EXPECT_NE(take(AxSignedData(&c_, kUser01.c_str(), "", "y", nullptr, nullptr)), "");
  EXPECT_EQ(dialogs_.prompts, 1);
  EXPECT_TRUE(ui_.boxes.empty());

  // Decryption with the held password asks as well; the page's password
  // did not.
  dialogs_.choices.push_back({AX_END_OK, disk_set(kUser01, kPassword01)});
  const std::string sealed = take(AxEnvelopedData(&c_, "", "for me", nullptr, nullptr, 0));
  ASSERT_NE(sealed, "");
  next_call();
  EXPECT_EQ(take(AxDecryptEnvelopedData(&c_, kUser01.c_str(), kPassword01, sealed.c_str(), nullptr,
                                        nullptr)),
            "for me");
  EXPECT_TRUE(ui_.boxes.empty());
  next_call();
  ui_.answers = {ui::kIdCancel};
  EXPECT_EQ(AxDecryptEnvelopedData(&c_, kUser01.c_str(), "", sealed.c_str(), nullptr, nullptr),
            nullptr);
  EXPECT_EQ(c_.lastError, AXERR_USER_CANCEL);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find(kAxActionDecrypt), std::string::npos);
}

TEST_F(CmsOps, OneYesForAMultiSignSeriesWhichAnyOtherUseEnds) {
  ASSERT_EQ(AxOpenCertset(&c_, kUser01.c_str(), kPassword01, 1), 0);
  for (int item = 0; item < 5; ++item) {
    next_call();
    EXPECT_NE(take(AxMultiSignedData_Policy(&c_, kUser01.c_str(), "", ("item " + std::to_string(item)).c_str(), 0)),
              "")
        << item;
    EXPECT_EQ(AxGetErrorCode(&c_), 0);
  }
  ASSERT_EQ(ui_.boxes.size(), 1u) << "one question for the series";
  EXPECT_NE(ui_.boxes[0].text.find("item 0"), std::string::npos);
  EXPECT_NE(ui_.boxes[0].text.find(kAxReasonSeries), std::string::npos);

  // The set put to another use: the series is over.
  next_call();
  const std::string sig = take(AxEncryptedDigest(&c_, kUser01.c_str(), kPassword01, "other use"));
  EXPECT_NE(sig, "");
  ASSERT_EQ(AxOpenCertset(&c_, kUser01.c_str(), kPassword01, 1), 0);
  next_call();
  ui_.boxes.clear();
  ui_.answers = {ui::kIdCancel};
  EXPECT_EQ(AxMultiSignedData_Policy(&c_, kUser01.c_str(), "", "after", 0), nullptr);
  EXPECT_EQ(c_.lastError, AXERR_USER_CANCEL);
  EXPECT_EQ(ui_.boxes.size(), 1u);
  next_call();
  ui_.answers = {ui::kIdCancel};
  EXPECT_EQ(AxMultiSignedData_Policy(&c_, kUser01.c_str(), "", "after", 0), nullptr);
  EXPECT_EQ(ui_.boxes.size(), 2u) << "a declined series asks again";
}

TEST_F(CmsOps, FilesThePageNamesAreAskedAboutByTheirFullNames) {
  const std::string source = file("contract.txt", "file content\r\n");
  ASSERT_EQ(AxOpenCertset(&c_, kUser01.c_str(), kPassword01, 1), 0);
  next_call();
  ui_.answers = {ui::kIdCancel};
  EXPECT_EQ(AxSignedDataForFile(&c_, kUser01.c_str(), nullptr, nullptr, "d:/./contract.txt", nullptr, 0),
            nullptr);
  EXPECT_EQ(c_.lastError, AXERR_USER_CANCEL);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find(std::string(kAxLabelReadFile) + ": D:\\contract.txt"),
            std::string::npos);
  EXPECT_NE(ui_.boxes[0].text.find(std::string(kAxLabelWriteFile) + ": D:\\contract.txt.sig"),
            std::string::npos);
  EXPECT_EQ(read_bytes(source + ".sig"), "") << "nothing written after a no";

  // Places that are never a page's: refused before anything is asked or read.
  ui_.boxes.clear();
  next_call();
  for (const char* refused :
       {"C:\\windows.\\x.txt", "C:\\Windows\\win.ini", "\\\\attacker\\share\\x.txt", "contract.txt",
        "C:\\Program Files\\Travo\\TravoMOVRA-SelvaneUniv\\AxMOVRA.ini",
        "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\run.bat",
        "C:\\Program Files\\NPKI\\yessign\\USER\\x\\signCert.der"}) {
    EXPECT_EQ(AxSignedData(&c_, kUser01.c_str(), kPassword01, nullptr, refused, nullptr), nullptr)
        << refused;
    EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT) << refused;
    EXPECT_EQ(AxVerifySignedDataForFile(&c_, nullptr, dos(file("a.sig", "x")).c_str(), nullptr,
                                        nullptr, refused, 0),
              nullptr)
        << refused;
    EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT) << refused;
    EXPECT_EQ(AxEnvelopedData(&c_, "", nullptr, refused, nullptr, 0), nullptr) << refused;
    EXPECT_EQ(AxDecryptEnvelopedData(&c_, kUser01.c_str(), kPassword01, nullptr, refused, nullptr),
              nullptr)
        << refused;
    EXPECT_EQ(AxVerifyCtl(refused), AXERR_INVALID_INPUT) << refused;
  }
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_EQ(dialogs_.selections, 0);

  // The person's document folder takes written files without a question;
  // the content of a signed message whose signer does not validate still
  // needs the yes.
  const std::string docs = drive_.file("Users/user/Documents");
  ASSERT_TRUE(plat::make_dirs(docs));
  const std::string sig = take(AxSignedData(&c_, kUser01.c_str(), kPassword01, "to the documents",
                                            nullptr, "C:\\Users\\user\\Documents\\a.p7s"));
  ASSERT_NE(sig, "");
  EXPECT_TRUE(ui_.boxes.empty());
  ui_.answers = {ui::kIdOk, ui::kIdCancel};
  EXPECT_EQ(AxVerifySignedDataForFile(&c_, nullptr, "C:\\Users\\user\\Documents\\a.p7s", nullptr,
                                      nullptr, "C:\\Users\\user\\Documents\\a.txt", 0),
            nullptr);
  EXPECT_EQ(c_.lastError, AXERR_USER_CANCEL);
  ASSERT_EQ(ui_.boxes.size(), 2u) << "the read, then the unvalidated signer";
  EXPECT_NE(ui_.boxes[1].text.find(kAxReasonUnvalidatedSigner), std::string::npos);
  EXPECT_NE(ui_.boxes[1].text.find(kUser01), std::string::npos);
  EXPECT_EQ(read_bytes(docs + "/a.txt"), "");
  EXPECT_EQ(take(AxVerifySignedDataForFile(&c_, nullptr, "C:\\Users\\user\\Documents\\a.p7s", nullptr,
                                           nullptr, "C:\\Users\\user\\Documents\\a.txt", 0)),
            "C:\\Users\\user\\Documents\\a.txt");
  EXPECT_EQ(read_bytes(docs + "/a.txt"), "to the documents");
}

TEST_F(CmsOps, TenWrongPasswordsLockTheSetForThePageObject) {
  for (int i = 0; i < AX_PASSWORD_TRIES; ++i) {
    next_call();
    EXPECT_EQ(AxSignedData(&c_, kUser01.c_str(), "Wrong#Guess", "x", nullptr, nullptr), nullptr);
    EXPECT_EQ(c_.lastError, 60008) << i;
  }
  next_call();
  ui_.boxes.clear();
  EXPECT_EQ(AxSignedData(&c_, kUser01.c_str(), kPassword01, "x", nullptr, nullptr), nullptr);
  EXPECT_EQ(c_.lastError, AXERR_SET_LOCKED) << "even the right password, from this page object";
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, kAxSetLockedText);
  EXPECT_EQ(AxGetRFromKey(&c_, kUser01.c_str(), kPassword01), nullptr);
  EXPECT_EQ(c_.lastError, AXERR_SET_LOCKED);
  EXPECT_NE(take(AxSignedData(&c_, kUser03.c_str(), kPassword03, "x", nullptr, nullptr)), "")
      << "another set";
  next_call(2);
  EXPECT_NE(take(AxSignedData(&c_, kUser01.c_str(), kPassword01, "x", nullptr, nullptr)), "")
      << "another page object";
}

TEST_F(CmsOps, VidAnswersForThePagesNumbersAreRationed) {
  const std::string r = take(AxGetRFromKey(&c_, kUser01.c_str(), kPassword01));
  ASSERT_NE(r, "");
  ui_.boxes.clear();
  const char* guesses[] = {"8001011234566", "8001011234567", "8001011234568"};
  for (const char* guess : guesses) {
    next_call();
    EXPECT_EQ(AxValidCert_VID(&c_, kUser01.c_str(), r.c_str(), guess), 70017) << guess;
  }
  EXPECT_TRUE(ui_.boxes.empty()) << "a handful without a question";
  next_call();
  ui_.answers = {ui::kIdCancel};
  EXPECT_EQ(AxValidCert_VID(&c_, kUser01.c_str(), r.c_str(), kNumber01), AXERR_USER_CANCEL);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find(kAxReasonVidTries), std::string::npos);
  next_call();
  EXPECT_EQ(AxValidCert_VID(&c_, kUser01.c_str(), r.c_str(), kNumber01), 0) << "the person's yes";
  for (int more = 0; more < AX_VID_CHECKS - 1; ++more) {
    next_call();
    EXPECT_EQ(AxValidCert_VID(&c_, kUser01.c_str(), r.c_str(), kNumber01), 0);
  }
  EXPECT_EQ(ui_.boxes.size(), 2u);
  next_call(2);
  EXPECT_EQ(AxValidCert_VID(&c_, kUser01.c_str(), r.c_str(), kNumber01), 0) << "another page object";
  EXPECT_EQ(ui_.boxes.size(), 2u);
  // The number the person types needs no other question.
  next_call();
  numbers_.typed = kNumber01;
  EXPECT_EQ(AxValidCert_VID(&c_, kUser01.c_str(), r.c_str(), ""), 0);
  EXPECT_EQ(ui_.boxes.size(), 2u);

  // The hashed VID leaves only with the person's yes, the password given
  // by the page or not.
  ui_.boxes.clear();
  ui_.answers = {ui::kIdCancel};
  EXPECT_EQ(AxMake_hVID(&c_, kUser03.c_str(), kPassword03, kNumber03), nullptr);
  EXPECT_EQ(c_.lastError, AXERR_USER_CANCEL);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find(kAxActionHashedVid), std::string::npos);
}

}  // namespace
