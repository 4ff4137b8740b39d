// The control's validation operations on the test PKI: the test directory
// serves the CAs and CRLs, OpenSSL's responder answers OCSP, and the
// verdicts are compared with the manifest's table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "command.h"
#include "control/errors.h"
#include "control/operations.h"
#include "control/verify/cert_verify.h"
#include "control/verify/validate_ops.h"
#include "control/verify/verify_services.h"
#include "control/verify/view_verify.h"
#include "control/verify/viewer_model.h"
#include "env/alloc.h"
#include "env/messages.h"
#include "foundation/x509/cert_text.h"
#include "manifest.h"
#include "pki_drive.h"
#include "scripted_dialogs.h"
#include "services/ldap/ldap_cache.h"
#include "services/validate/cert_chain.h"
#include "services/validate/chain_build.h"
#include "services/validate/server_lists.h"
#include "services/validate/validate_front.h"
#include "storage/config/config_common.h"
#include "storage/config/verify_context.h"
#include "support/test_peers.h"
#include "support/toolkit_context.h"
#include "ui/scripted_ui.h"

namespace {

using tk_test::Bytes;

// Sends the directory lookups of a configured control to a local test directory, puts certificates
// of the test PKI through the validation calls and compares the codes. The operations go out
// through a table of services; SetUp replaces its chain builder and its chain store, and TearDown
// puts the defaults back. A test that needs something else takes the current table and changes
// single entries. The replacements capture nothing, so they report through variables of static
// lifetime, which the tests reset or assign before use. The viewer row test at the end stands
// apart and compares with the openssl command.
Bytes cert_bytes(const std::string& name) {
  return peers_test::pki_file(peers_test::manifest()["certificates"][name]["file"]);
}
std::string dn_of(const std::string& user) {
  return peers_test::manifest()["users"][user]["dn"].text();
}
std::string password_of(const std::string& user) {
  return peers_test::manifest()["users"][user]["password"].text();
}
// Points into the bytes without copying them, so the vector must outlive the result. That is why
// the callers keep the certificate in a named local and do not pass a temporary.
CSSM_DATA view(const Bytes& b) {
  return CSSM_DATA{static_cast<uint32_t>(b.size()), const_cast<uint8_t*>(b.data())};
}

// The shipped configuration with every CA of the test PKI, each served by
// the test directory.
std::string configuration_for(const std::string& shipped, int port) {
  std::string ini = tk_test::configuration_with_yessign(shipped);
  const std::string cas = "CA2=YESSIGN\r\n";
  // A CA is known by two things that must agree: its key in this list and a section of the same
  // name, added below.
  ini.replace(ini.find(cas), cas.size(), cas + "CA3=CROSSCERT\r\nCA4=SIGNKOREA\r\nCA5=TRAVO\r\n");
  // The new sections are written with port 389 like the existing ones. The pass at the end, which
  // puts in the test directory's port, then reaches old and new sections alike, so it has to stay
  // last.
  std::string sections;
  for (const auto& [key, org] : std::vector<std::pair<std::string, std::string>>{
           {"CROSSCERT", "CrossCert"}, {"SIGNKOREA", "SignKorea"}, {"TRAVO", "travo"}})
    sections += "[" + key + "]\r\nCA_KEY=" + key + "\r\nCA_NAME=" + org + "\r\nCA_DN=\r\n" +
                "CA_CTLDN=\r\nCA_DS_IP=127.0.0.1\r\nCA_DS_PORT=389\r\nCA_DS_BASEDN=o=" + org +
                ",c=KR\r\nCA_ISPUBLIC=0\r\n";
  ini.insert(ini.find("[ROOTCA]"), sections);
  // The [CMPCAINFO] header belongs to the search text. It ties the change to the entry directly
  // before that section, where the same base DN elsewhere would otherwise be hit first.
  const std::string root = "CA_DS_BASEDN=o=Travo,c=KR\r\nCA_ISPUBLIC=0\r\n[CMPCAINFO]";
  ini.replace(ini.find(root), root.size(),
              "CA_DS_BASEDN=o=KISA,c=KR\r\nCA_ISPUBLIC=0\r\n[CMPCAINFO]");
  for (std::size_t at = ini.find("CA_DS_PORT=389"); at != std::string::npos;
       at = ini.find("CA_DS_PORT=389", at))
    ini.replace(at, 14, "CA_DS_PORT=" + std::to_string(port));
  return ini;
}

// What the chain store was asked to keep.
struct Saved {
  int count = 0;
  int mode = 0;
  // Starts at -1 so that a recorded 0 can be told from a store that was never called.
  int crlFlag = -1;
};
Saved saved;
// Reports success without storing anything, so that one validated certificate leaves nothing in
// the local stores that could help the next.
int record_save(T_CONTEXT*, const T_CERT_CHAIN_NODE*, int mode, int crlFlag) {
  ++saved.count;
  saved.mode = mode;
  saved.crlFlag = crlFlag;
  return 0;
}

// The chain from the test directory under the trusted root the fixture sets
// (the local stores' chain and root are the chain store's own tests).
int directory_chain(T_CONTEXT* ctx, const CSSM_DATA* cert, int pathOption, int crlOption, int,
                    T_CERT_CHAIN_NODE** chain) {
  // Passes 0 in place of the caller's mode, which keeps the local stores out of the result.
  const int rc = T_BuildCertChain(ctx, cert, pathOption, crlOption, 0, chain);
  if (rc != 0) {
    // A failed build can leave part of a chain behind. It is freed here and the pointer cleared,
    // so the caller can neither use it nor free it a second time.
    T_FreeCertChainNodes(ctx, *chain);
    *chain = nullptr;
  }
  return rc;
}

class VerifyOps : public ::testing::Test {
 protected:
  // The order matters. The configuration must be written before AxMOVRAInit reads it, the trusted
  // root needs the context that the start creates, and the services are replaced last, on top of
  // the defaults.
  void SetUp() override {
    TK_SKIP_WITHOUT_DRIVE_MAP();
    TK_SKIP_WITHOUT_DIRECTORY();
    const tk_test::Endpoint& dir = tk_test::test_directory();
    tk_test::install_yessign_sets(drive_, {dn_of("user01"), dn_of("user04"), dn_of("user07")});
    const std::string ini = drive_.toolkit_file("AxMOVRA.ini");
    tk_test::write_bytes(ini, configuration_for(tk_test::read_bytes(ini), dir.port));
    ASSERT_EQ(AxMOVRAInit(), 0);
    ctx_ = AxToolkitContext();
    const Bytes root = cert_bytes("npki-root");
    const CSSM_DATA data = view(root);
    ASSERT_EQ(T_SetTrustedRootCert(ctx_, "root", nullptr, &data, nullptr, 0, ""), 0);
    saved = Saved{};
    AxVerifyServices s = AxDefaultVerifyServices();
    s.getCertChain = directory_chain;
    s.saveCertChain = record_save;
    AxSetVerifyServices(s);
  }
  // The table is shared by the whole process, so a replacement left in place would reach later
  // tests. Googletest calls this after a skipped or failed SetUp as well.
  void TearDown() override { AxSetVerifyServices(AxDefaultVerifyServices()); }

  T_CONFIG_COMMON& config() { return *T_GetConfigInfo(ctx_); }
  // Item 3 stands for the signing certificate and 4 for the key management one. A certificate
  // given with the wrong item fails: user01-sign passes as 3 and gives 50023 as 4.
  int verify(const std::string& name, int item = 3) {
    const Bytes der = cert_bytes(name);
    const CSSM_DATA data = view(der);
    return AxVerifyCert(ctx_, &data, nullptr, item, 1);
  }
  // The OCSP settings point at the responder, unsigned requests.
  void use_responder(const tk_test::FaultServer& server, bool signedRequests = false) {
    // Signing is held twice, as a letter and as a number, and both are set together so that they
    // cannot disagree.
    T_OCSP_CONFIG& o = ctx_->verifyCtx->ocsp;
    std::strcpy(o.defHost, "127.0.0.1");
    std::strcpy(o.defPath, "/");
    o.defPort = server.port();
    o.protocol = 'H';
    o.method = 'P';
    o.signBool = signedRequests ? 'T' : 'F';
    o.signWord = signedRequests ? 1 : 0;
    // 1 selects OCSP and 2 CRLs. This goes into the configuration record, while the responder's
    // address goes into the verification context.
    config().CV_VALIDATIONMETHOD = 1;
  }

  tk_test::ControlDrive drive_;
  ui::ScriptedUi ui_;
  tk_test::ScriptedDialogs dialogs_;
  T_CONTEXT* ctx_ = nullptr;
};

TEST_F(VerifyOps, CrlValidationOfTheTestPki) {
  const struct {
    const char* cert;
    int item;
    int expected;
  } cases[] = {
      {"user01-sign", 3, 0},     {"user01-km", 4, 0},       {"user02-sign", 3, 0},
      {"user04-sign", 3, 50052}, {"user05-sign", 3, 50051}, {"user06-sign", 3, 50010},
      {"user07-sign", 3, 50007}, {"user08-sign", 3, 50007}, {"user11-sign", 3, 0},
      {"user21-sign", 3, 0},     {"user23-sign", 3, 50020}, {"user31-sign", 3, 50096},
      {"gpki01-sign", 3, 50025},  // no chain to the trusted root: validation has none
      {"user01-sign", 4, 50023},  // a signing certificate taken for key management
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cert) + " item " + std::to_string(c.item));
    // Reset for every row, so the count is 0 or 1 for this certificate alone. For user04, 50052
    // has to come with a count of 0.
    saved = Saved{};
    EXPECT_EQ(verify(c.cert, c.item), c.expected) << ctx_->detailText2;
    // Only a validated chain is kept, with the configured CRL saving.
    EXPECT_EQ(saved.count, c.expected == 0 ? 1 : 0);
    if (c.expected == 0) {
      EXPECT_EQ(saved.mode, 3);
      EXPECT_EQ(saved.crlFlag, 1);
    }
  }
  // With neither a certificate nor a set there is nothing to check, and a missing context is
  // refused in the same way.
  EXPECT_EQ(AxVerifyCert(ctx_, nullptr, nullptr, 3, 1), -1);
  EXPECT_EQ(AxVerifyCert(nullptr, nullptr, nullptr, 3, 1), -1);
}

TEST_F(VerifyOps, TheChainIsBuiltWithTheConfiguredCrlOption) {
  std::vector<int> options;
  // The replacement below captures nothing and can reach the vector only through a static. The
  // pointer is set again on each run, because the vector itself ends with the test.
  static std::vector<int>* seen = nullptr;
  seen = &options;
  AxVerifyServices s = AxGetVerifyServices();
  s.getCertChain = [](T_CONTEXT* ctx, const CSSM_DATA* cert, int path, int crl, int mode,
                      T_CERT_CHAIN_NODE** chain) {
    seen->push_back(crl);
    EXPECT_EQ(mode, 1) << "the local stores";
    return directory_chain(ctx, cert, path, crl, mode, chain);
  };
  AxSetVerifyServices(s);
  // The option combines two settings. Check 1 with saving on passes 1, and check 1 with saving off
  // passes 2. The viewer, called with check 0 and saving off, passes 0, which gives the list 1, 2,
  // 0 expected at the end.
  config().CV_CRL_CHECKOP = 1;
  verify("user01-sign");
  config().CV_CRL_SAVEOP = 0;
  verify("user01-sign");
  config().CV_CRL_SAVEOP = 1;
  config().CV_CRL_CHECKOP = 0;
  int verdict = -1;
  std::string text;
  const Bytes der = cert_bytes("user01-sign");
  const CSSM_DATA data = view(der);
  config().CV_CRL_SAVEOP = 0;
  ASSERT_EQ(AxViewerVerdict(ctx_, &data, &verdict, &text), 0);
  EXPECT_EQ(options, (std::vector<int>{1, 2, 0})) << "the viewer builds with full CRLs";
}

TEST_F(VerifyOps, ListStopsAtTheFirstFailureAndSkipsEmptyNodes) {
  T_NAMED_CERT_ENTRY* list = nullptr;
  for (const char* name : {"user01-sign", "user11-sign", "user04-sign", "user07-sign"}) {
    const Bytes der = cert_bytes(name);
    const CSSM_DATA data = view(der);
    ASSERT_EQ(T_AppendNamedCert(ctx_, name, &data, &list), 0);
  }
  // A node without a certificate, placed in front of the list. It lives on the stack, so the free
  // at the end starts from list and not from this node.
  T_NAMED_CERT_ENTRY empty{nullptr, {}, list};
  // The empty node is passed over, user01 and user11 are good, and user04 ends the walk with
  // 50052. user07 would have given 50007 but is not reached.
  EXPECT_EQ(AxVerifyCertList(ctx_, &empty, 3, 1), 50052);
  EXPECT_EQ(AxVerifyCertList(ctx_, &empty, 4, 1), 50023) << "signing certificates to encrypt";
  // Starting at the fourth node shows the code that the first call never got to.
  EXPECT_EQ(AxVerifyCertList(ctx_, list->next->next->next, 3, 1), 50007);
  EXPECT_EQ(AxVerifyCertList(ctx_, nullptr, 3, 1), -1);
  T_FreeNamedCertList(ctx_, list);
}

TEST_F(VerifyOps, ReadsTheItemOfASet) {
  T_MEDIA_INFO set = tk_test::disk_set(dn_of("user04"), "");
  EXPECT_EQ(AxVerifyCert(ctx_, nullptr, &set, 3, 1), 50052);
  set = tk_test::disk_set(dn_of("user01"), "");
  EXPECT_EQ(AxVerifyCert(ctx_, nullptr, &set, 3, 1), 0);
  // The signing certificate would fail here with 50023, so a 0 proves that item 4 made the call
  // read the set's other certificate.
  EXPECT_EQ(AxVerifyCert(ctx_, nullptr, &set, 4, 1), 0);
  set = tk_test::disk_set("cn=nobody,o=yessign,c=KR", "");
  EXPECT_NE(AxVerifyCert(ctx_, nullptr, &set, 3, 1), 0);
  EXPECT_EQ(dialogs_.prompts, 0) << "no password is needed for CRLs";
}

TEST_F(VerifyOps, OcspWithTheResponder) {
  TK_SKIP_WITHOUT_PEERS();
  const tk_test::FaultServer server("ocsp-openssl-http");
  use_responder(server);
  const struct {
    const char* cert;
    int expected;
  } cases[] = {{"user01-sign", 0}, {"user04-sign", 50052}, {"user05-sign", 50051}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cert);
    EXPECT_EQ(verify(c.cert), c.expected);
  }
  // Unsigned requests need no private key, hence no password.
  EXPECT_EQ(dialogs_.prompts, 0);
}

TEST_F(VerifyOps, SignedOcspRequestsNeedTheSetsPassword) {
  TK_SKIP_WITHOUT_PEERS();
  const tk_test::FaultServer server("ocsp-openssl-http");
  use_responder(server, true);
  // Without a set there is no signer.
  EXPECT_EQ(verify("user01-sign"), -1);
  T_MEDIA_INFO set = tk_test::disk_set(dn_of("user01"), "");
  // No password is in the set and no answer is scripted, so the prompt ends without one. The call
  // then fails before any certificate is judged.
  EXPECT_EQ(AxVerifyCert(ctx_, nullptr, &set, 3, 1), -1) << "the prompt was cancelled";
  EXPECT_EQ(dialogs_.prompts, 1);
  dialogs_.typed.push_back({AX_END_OK, password_of("user01")});
  EXPECT_EQ(AxVerifyCert(ctx_, nullptr, &set, 4, 1), 0);
  // The typed password is written back into the caller's set, where later calls on the same set
  // find it.
  EXPECT_STREQ(set.password, password_of("user01").c_str());
  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  // The request carries the optional signature with the signer's certificate.
  const Bytes signer = cert_bytes("user01-sign");
  const std::string last(requests.back().begin(), requests.back().end());
  // Looks for 36 bytes of the certificate, starting behind its four-byte outer DER header. That
  // stretch holds the serial number, which sets it apart from the other certificates of the same
  // CA.
  EXPECT_NE(last.find(std::string(signer.begin() + 4, signer.begin() + 40)), std::string::npos);
  // The set still holds the right password from the call before. Unless it is emptied there is no
  // prompt, and the wrong one is never tried.
  set.password[0] = '\0';
  dialogs_.typed.push_back({AX_END_OK, "wrong password"});
  EXPECT_NE(AxVerifyCert(ctx_, nullptr, &set, 3, 1), 0) << "the key does not open";
}

TEST_F(VerifyOps, StatusForOcspLeavesTheMethodAndRestoresSigning) {
  TK_SKIP_WITHOUT_PEERS();
  const tk_test::FaultServer server("ocsp-openssl-http");
  use_responder(server, true);
  // The record says CRL, yet the call has to use the responder. It does so by switching the
  // context, and that switch is still there afterwards.
  config().CV_VALIDATIONMETHOD = 2;
  T_MEDIA_INFO set = tk_test::disk_set(dn_of("user01"), password_of("user01").c_str());
  EXPECT_EQ(AxVerifyCertForOcsp(ctx_, &set, 3, 1), 0);
  EXPECT_EQ(ctx_->verifyCtx->validationMethod, 1) << "until the options are set again";
  EXPECT_EQ(ctx_->verifyCtx->ocsp.signWord, 1);
  EXPECT_EQ(ctx_->verifyCtx->ocsp.signBool, 'T');
  set = tk_test::disk_set(dn_of("user04"), password_of("user04").c_str());
  // The result is a status and not an error code: 0 for good, 1 for not good and -1 when no status
  // could be had. The validation calls report the same certificate as 50052.
  EXPECT_EQ(AxVerifyCertForOcsp(ctx_, &set, 3, 1), 1);
  set.password[0] = '\0';
  EXPECT_EQ(AxVerifyCertForOcsp(ctx_, &set, 3, 1), -1) << "the prompt was cancelled";
  // Checked again after the cancelled prompt, because signing has to be restored on the failing
  // path too.
  EXPECT_EQ(ctx_->verifyCtx->ocsp.signWord, 1);
  EXPECT_EQ(AxVerifyCertForOcsp(ctx_, nullptr, 3, 1), -1);
}

TEST_F(VerifyOps, ViewerVerdicts) {
  // The viewer's return value only says that a verdict was reached; the verdict itself is 0 for
  // valid and 1 for not. user07 is invalid without being revoked, so its text must not carry a
  // revocation time.
  const struct {
    const char* cert;
    int verdict;
    bool revoked;
  } cases[] = {
      {"user01-sign", 0, false}, {"user04-sign", 1, true}, {"user05-sign", 1, true},
      {"user07-sign", 1, false}, {"user31-sign", 1, true}, {"gpki01-sign", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cert);
    const Bytes der = cert_bytes(c.cert);
    const CSSM_DATA data = view(der);
    int verdict = -1;
    std::string text;
    ASSERT_EQ(AxViewerVerdict(ctx_, &data, &verdict, &text), 0);
    EXPECT_EQ(verdict, c.verdict);
    const std::string marker = tk_test::cp949("\r\n\r\n인증서 폐지(효력정지)일시 : ");
    const std::size_t at = text.find(marker);
    EXPECT_EQ(at != std::string::npos, c.revoked) << text;
    if (c.revoked && at != std::string::npos) {
      // For a revoked certificate the text is the error message, one blank, the marker and the
      // time held in the context. Cutting it at the marker checks both halves exactly.
      EXPECT_EQ(text.substr(0, at), std::string(T_GetLastErrorMessage(ctx_)) + " ");
      EXPECT_EQ(text.substr(at + marker.size()), ctx_->verifyCtx->revocationTime);
      EXPECT_EQ(std::strlen(ctx_->verifyCtx->revocationTime), 19u);
    }
    if (c.verdict == 1 && !c.revoked) {
      EXPECT_EQ(text, T_GetLastErrorMessage(ctx_));
    }
  }
}

TEST_F(VerifyOps, ViewerNeverSignsItsOcspRequests) {
  TK_SKIP_WITHOUT_PEERS();
  const tk_test::FaultServer server("ocsp-openssl-http");
  use_responder(server, true);
  // Static because the window function captures nothing. The copy outlives the call, so its
  // certificate pointer is cleared and only plain values are read afterwards.
  static AxViewerRun shown;
  AxInstallViewerWindow([](AxViewerRun& run) {
    shown = run;
    shown.cert = nullptr;
    return 1;
  });
  T_MEDIA_INFO set = tk_test::disk_set(dn_of("user04"), "");
  EXPECT_EQ(AxViewAndVerifyCert(ctx_, &set, 3, 1), 0);
  // Taken out before the checks, so that the last two calls of this test, which must show no
  // viewer, have no window to open.
  AxInstallViewerWindow(nullptr);
  EXPECT_EQ(shown.verdict, 1);
  EXPECT_EQ(shown.item, 3);
  EXPECT_EQ(dialogs_.prompts, 0);
  EXPECT_EQ(ctx_->verifyCtx->ocsp.signWord, 1) << "the settings are as they were";
  const auto requests = server.requests();
  // Exactly one request proves that the responder was asked. The search below then shows that
  // user04's certificate was not sent along as a signer.
  ASSERT_EQ(requests.size(), 1u);
  const Bytes signer = cert_bytes("user04-sign");
  const std::string request(requests[0].begin(), requests[0].end());
  EXPECT_EQ(request.find(std::string(signer.begin() + 4, signer.begin() + 40)), std::string::npos);
  set = tk_test::disk_set("cn=nobody,o=yessign,c=KR", "");
  EXPECT_NE(AxViewAndVerifyCert(ctx_, &set, 3, 1), 0) << "nothing to read, no viewer";
  EXPECT_EQ(AxViewAndVerifyCert(ctx_, nullptr, 3, 1), -1);
}

TEST_F(VerifyOps, SelectOwnerAsksForARequesterOncePerCall) {
  TK_SKIP_WITHOUT_PEERS();
  const tk_test::FaultServer server("ocsp-openssl-http");
  use_responder(server, true);
  AxControl c;
  const Bytes der = cert_bytes("user04-sign");
  const CSSM_DATA data = view(der);
  // No choice is scripted, so the selection ends without a requester. The call gives up with one
  // message box and sends no request.
  EXPECT_EQ(AxValidateCert_SelectOwner(&c, &data, nullptr, nullptr, 3, 0), -1);
  EXPECT_EQ(dialogs_.selections, 1);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].caption, tk_test::cp949("인증서 상태 검증"));
  // The requester is user01 while the certificate asked about belongs to user04: the one who signs
  // need not be the owner.
  dialogs_.choices.push_back(
      {AX_END_OK, tk_test::disk_set(dn_of("user01"), password_of("user01").c_str())});
  EXPECT_EQ(AxValidateCert_SelectOwner(&c, &data, nullptr, nullptr, 3, 0), 50052);
  EXPECT_EQ(c.lastError, 50052);
  EXPECT_EQ(dialogs_.selections, 2);
  // A list in one request: the first certificate's status that is not good.
  T_NAMED_CERT_ENTRY* list = nullptr;
  for (const char* name : {"user01-sign", "user05-sign", "user04-sign"}) {
    const Bytes cert = cert_bytes(name);
    const CSSM_DATA d = view(cert);
    ASSERT_EQ(T_AppendNamedCert(ctx_, name, &d, &list), 0);
  }
  dialogs_.choices.push_back(
      {AX_END_OK, tk_test::disk_set(dn_of("user01"), password_of("user01").c_str())});
  // user01 is good and user05 is next in the list, so its 50051 is reported and user04's 50052 is
  // not.
  EXPECT_EQ(AxValidateCertInCertList_SelectOwner(&c, list, nullptr, nullptr, 3, 1), 50051);
  EXPECT_EQ(dialogs_.selections, 3);
  // One request for the single certificate and one for the whole list of three. A request per
  // certificate would make four.
  EXPECT_EQ(server.requests().size(), 2u);
  // With CRLs nobody is asked.
  config().CV_VALIDATIONMETHOD = 2;
  EXPECT_EQ(AxValidateCert_SelectOwner(&c, &data, nullptr, nullptr, 3, 0), 50052);
  EXPECT_EQ(AxValidateCertInCertList_SelectOwner(&c, list, nullptr, nullptr, 3, 1), 50051);
  EXPECT_EQ(dialogs_.selections, 3);
  T_FreeNamedCertList(ctx_, list);
  EXPECT_EQ(AxValidateCertInCertList_SelectOwner(&c, nullptr, nullptr, nullptr, 3, 1), -1);
  // The return value and lastError differ for a missing list: -1 and -2.
  EXPECT_EQ(c.lastError, -2);
}

TEST_F(VerifyOps, OcspValidCertRestoresTheOptions) {
  TK_SKIP_WITHOUT_PEERS();
  const tk_test::FaultServer server("ocsp-openssl-http");
  use_responder(server);
  config().CV_VALIDATIONMETHOD = 2;
  config().CV_CRL_CHECKOP = 1;
  // Gives the context the same method 2 and CRL check 1 as the record. The OCSP call has to change
  // the method, so these values afterwards show that it put them back.
  ASSERT_EQ(T_SetValidationOptions(ctx_, 1, 0, 2, 1), 0);
  AxControl c;
  for (const char* user : {"user01", "user04"}) {
    SCOPED_TRACE(user);
    dialogs_.choices.push_back(
        {AX_END_OK, tk_test::disk_set(dn_of(user), password_of(user).c_str())});
    const int rc = AxOCSPVaildCert(&c);
    // user04 is in the loop because a rejected certificate must restore the options just as a good
    // one does.
    EXPECT_EQ(rc, std::string(user) == "user01" ? 0 : 50052);
    EXPECT_EQ(c.lastError, rc);
    EXPECT_EQ(config().CV_VALIDATIONMETHOD, 2);
    EXPECT_EQ(config().CV_CRL_CHECKOP, 1);
    EXPECT_EQ(ctx_->verifyCtx->validationMethod, 2);
    EXPECT_EQ(ctx_->verifyCtx->crlCheckOp, 1);
  }
}

TEST_F(VerifyOps, SelectCertPolicyValid) {
  AxControl c;
  for (const char* user : {"user01", "user04"}) {
    SCOPED_TRACE(user);
    dialogs_.choices.push_back(
        {AX_END_OK, tk_test::disk_set(dn_of(user), password_of(user).c_str())});
    // Hands out an allocated DN that the caller has to free, or null when the chosen certificate
    // fails. In that case the reason is in lastError.
    char* dn = AxSelectCert_Policy_Valid(&c, 0);
    if (std::string(user) == "user01") {
      ASSERT_NE(dn, nullptr);
      EXPECT_EQ(dn, dn_of(user));
    } else {
      EXPECT_EQ(dn, nullptr);
      EXPECT_EQ(c.lastError, 50052);
    }
    T_Free(nullptr, dn);
  }
}

// Long policy paths: the root is asked about only when the local store
// has none, and the chain is then not stored.
struct RootSeams {
  // In both answers 0 means yes, the root was found or confirmed, and -1 means no.
  int rootInStore = -1;
  int answer = -1;
  int confirmations = 0;
  Bytes confirmed;
};
RootSeams roots;

TEST_F(VerifyOps, LongPathsAskForTheRootWhenTheStoreHasNone) {
  AxVerifyServices s = AxGetVerifyServices();
  s.getRootCert = [](T_CONTEXT*, int keyAlg, int location, CSSM_DATA*) {
    // Expectations inside the replacement run only when it is called. The confirmation count
    // further down shows indirectly whether the store's answer was used.
    EXPECT_EQ(keyAlg, 7);
    EXPECT_EQ(location, 1) << "the local store";
    return roots.rootInStore;
  };
  s.confirmRootCa = [](T_CONTEXT*, const CSSM_DATA* cert) {
    ++roots.confirmations;
    roots.confirmed.assign(cert->Data, cert->Data + cert->Length);
    return roots.answer;
  };
  AxSetVerifyServices(s);
  // The first node is allocated here and filled by the first added certificate; the others are
  // added behind it. Everything is freed from this node at the end.
  auto* chain = static_cast<T_CERT_CHAIN_NODE*>(T_Alloc(ctx_, 1, sizeof(T_CERT_CHAIN_NODE)));
  for (const char* name : {"user01-sign", "yessign-ca", "npki-root"}) {
    const Bytes der = cert_bytes(name);
    const CSSM_DATA d = view(der);
    ASSERT_EQ(T_AddCertChainEntry(ctx_, name, nullptr, &d, nullptr, 0, chain), 0);
  }
  // Preset to the opposite of what is expected, so the function must have written it. The loop
  // below does the same with true.
  bool store = false;
  EXPECT_TRUE(AxRootConfirmedForPath(ctx_, chain, &store));
  EXPECT_TRUE(store) << "a short path is stored";
  // A fourth entry turns the path into a long one. It did not issue anything in this chain; the
  // number of entries is what counts.
  const Bytes extra = cert_bytes("travo-ca");
  const CSSM_DATA d = view(extra);
  ASSERT_EQ(T_AddCertChainEntry(ctx_, "travo", nullptr, &d, nullptr, 0, chain), 0);
  // With the root in the store nobody is asked, even though the answer would be no. Without it the
  // answer decides: 0 confirms and -1 refuses, after one question each.
  const struct {
    int inStore;
    int answer;
    bool confirmed;
    int asked;
  } cases[] = {{0, -1, true, 0}, {-1, 0, true, 1}, {-1, -1, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.inStore) + "/" + std::to_string(c.answer));
    roots = RootSeams{};
    roots.rootInStore = c.inStore;
    roots.answer = c.answer;
    store = true;
    EXPECT_EQ(AxRootConfirmedForPath(ctx_, chain, &store), c.confirmed);
    EXPECT_FALSE(store);
    EXPECT_EQ(roots.confirmations, c.asked);
    if (c.asked == 1) {
      // The certificate shown is the third entry and not the last, which is travo-ca here.
      EXPECT_EQ(roots.confirmed, cert_bytes("npki-root")) << "the third one";
    }
  }
  T_FreeCertChainNodes(ctx_, chain);
}

// Government certificates are checked by the validation server, whose
// key-management certificate the configuration names.
struct Search {
  std::string names;
  int usage = 0, mode = 0, result = 0;
};
Search search;

TEST_F(VerifyOps, GovernmentCertificatesGoToTheValidationServer) {
  AxVerifyServices s = AxGetVerifyServices();
  s.findCerts = [](T_CONTEXT* ctx, const char* names, int usage, int mode,
                   T_NAMED_CERT_ENTRY** out) {
    search.names = names;
    search.usage = usage;
    search.mode = mode;
    // result lets the test choose between a failed search and one that finds a certificate. The
    // arguments are recorded before this, so they can be checked in both cases.
    if (search.result != 0) return search.result;
    const Bytes der = cert_bytes("gpki-ca");
    const CSSM_DATA d = view(der);
    return T_AppendNamedCert(ctx, "ivs", &d, out);
  };
  AxSetVerifyServices(s);
  AxControl c;
  const Bytes der = cert_bytes("gpki01-sign");
  const CSSM_DATA data = view(der);
  search = Search{};
  // With no server named, the call ends with 110001 before any search. The names in the fresh
  // record staying empty is the proof.
  config().CV_SERVER_VALIDCERTDN[0] = '\0';
  EXPECT_EQ(AxValidateCert_SelectOwner(&c, &data, nullptr, nullptr, 1, 0), 110001);
  EXPECT_EQ(ctx_->lastError, 110001);
  EXPECT_TRUE(search.names.empty()) << "nobody to ask";
  // Two names joined by a bar. They are handed to the search as one text and are not split
  // beforehand.
  std::strcpy(config().CV_SERVER_VALIDCERTDN, "cn=ivs,o=Government of Korea,c=KR|cn=ivs2");
  search.result = 70014;
  // The code of a failed search comes back unchanged, and no check against CRLs takes its place.
  EXPECT_EQ(AxValidateCert_SelectOwner(&c, &data, nullptr, nullptr, 1, 0), 70014);
  EXPECT_EQ(search.names, "cn=ivs,o=Government of Korea,c=KR|cn=ivs2");
  EXPECT_EQ(search.usage, 4);
  EXPECT_EQ(search.mode, 2) << "the directories only";
  search.result = 0;
  const int rc = AxValidateCert_SelectOwner(&c, &data, nullptr, nullptr, 1, 0);
  EXPECT_NE(rc, 0) << "no government library here";
  EXPECT_EQ(c.lastError, rc);
}

TEST_F(VerifyOps, TrustListFromAFile) {
  EXPECT_EQ(AxVerifyCtl("C:\\missing.ctl"), 20001);
  tk_test::write_bytes(drive_.file("broken.ctl"), "not a trust list");
  EXPECT_NE(AxVerifyCtl("C:\\broken.ctl"), 0);
  // A list signed by the Python fixture with user01's key, its certificate
  // in the message.
  const std::string dir = drive_.file("");
  const Bytes cert = cert_bytes("user01-sign");
  const Bytes key =
      peers_test::pki_file(peers_test::manifest()["users"]["user01"]["sign"]["clear_key"]);
  tk_test::write_bytes(dir + "/c.der", std::string(cert.begin(), cert.end()));
  tk_test::write_bytes(dir + "/k.der", std::string(key.begin(), key.end()));
  const auto made = peers_test::run({"/usr/bin/python3", TK_CTL_FIXTURE, dir + "/c.der",
                                     dir + "/k.der", dir + "/list.ctl", "1", "1", "1"});
  ASSERT_EQ(made.status, 0) << made.output;
  EXPECT_EQ(AxVerifyCtl("C:\\list.ctl"), 0);
  std::string tampered = tk_test::read_bytes(dir + "/list.ctl");
  // Flips one bit close to the end of the message, where the signature lies. No length changes, so
  // the list still has its shape and only the signature is wrong.
  tampered[tampered.size() - 3] ^= 1;
  tk_test::write_bytes(dir + "/list.ctl", tampered);
  EXPECT_NE(AxVerifyCtl("C:\\list.ctl"), 0) << "a broken signature";
}

// The hex of an "openssl x509 -text" block after its heading: colons,
// blanks and line ends dropped.
std::string openssl_hex_after(const std::string& text, const std::string& heading) {
  std::size_t at = text.find(heading);
  if (at == std::string::npos) return {};
  at = text.find('\n', at) + 1;
  std::string hex;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    // The block ends at a blank line or at the first line with anything but hex digits, colons and
    // blanks, such as the next heading. A line "    3A:F0:" adds "3af0".
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos ||
        line.find_first_not_of("0123456789abcdefABCDEF: ", first) != std::string::npos)
      break;
    for (char ch : line)
      if (std::isxdigit(static_cast<unsigned char>(ch))) hex += static_cast<char>(std::tolower(ch));
    // The last line may have no line end. Without this stop, end + 1 would wrap round to 0 and the
    // text would be read from the top again.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return hex;
}

std::string lower(std::string s) {
  // Takes the characters as unsigned, because tolower is not defined for the negative values that
  // bytes above 127 have in a signed char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return s;
}

// The rows of the details tab against OpenSSL's reading of the same
// certificates.
TEST(ViewerRows, AgreeWithOpenssl) {
  TK_SKIP_WITHOUT_PEERS();
  for (const char* name : {"user03-sign", "user01-sign", "yessign-ca"}) {
    SCOPED_TRACE(name);
    const std::string file = tk_test::pki_path("certs/" + std::string(name) + ".der");
    const auto out = peers_test::run(
        {"openssl", "x509", "-inform", "der", "-in", file, "-noout", "-text", "-serial"});
    ASSERT_EQ(out.status, 0) << out.output;
    const Bytes der = cert_bytes(name);
    const CSSM_DATA data = view(der);
    T_CERT_TEXT_INFO info{};
    const tk_test::ContextPtr ctx = tk_test::open_context();
    ASSERT_EQ(T_GetCertTextInfo(ctx.get(), &data, &info), 0);
    const AxViewerTexts texts = AxPrepareViewerTexts(info);
    // Looking up a label that is missing adds an empty row, so a missing field fails as a
    // difference in text and not as a crash.
    std::map<std::string, AxDetailRow> rows;
    for (const AxDetailRow& row : AxViewerDetailRows(info, texts)) rows[row.field] = row;
    // 7 is the length of "serial=". Both sides are then compared over the first 16 digits and in
    // lower case.
    const std::string serial = out.output.substr(out.output.find("serial=") + 7, 16);
    EXPECT_EQ(lower(rows[tk_test::cp949("일련 번호")].value).substr(0, 16), lower(serial));
    // The row shows at most 512 hex digits, which is 256 bytes, so the openssl text is cut to
    // that. The row's own digits must already be in lower case.
    EXPECT_EQ(rows[tk_test::cp949("서명")].value,
              openssl_hex_after(out.output, "Signature Value:").substr(0, 512));
    EXPECT_EQ(lower(rows[tk_test::cp949("주체 키 식별자")].value),
              openssl_hex_after(out.output, "X509v3 Subject Key Identifier:"));
    // Comes out empty when the certificate has no such extension or when openssl puts a word such
    // as "keyid:" in front of the digits. The comparison is skipped then.
    const std::string aki = openssl_hex_after(out.output, "X509v3 Authority Key Identifier:");
    if (!aki.empty()) {
      // Only as many digits as openssl printed are compared, since the row may go on with further
      // parts of the identifier.
      EXPECT_EQ(lower(rows[tk_test::cp949("기관 키 식별자")].value.substr(0, aki.size())), aki);
    }
    // Openssl decides whether a responder address is expected, so the check works both ways: the
    // row must show it when present and must not when absent.
    const bool ocsp = out.output.find("OCSP - URI:") != std::string::npos;
    const std::string aia = rows[tk_test::cp949("기관 정보 접근")].value;
    EXPECT_EQ(aia.find("http://ocsp.yessign.test:4612/OCSPServer") != std::string::npos, ocsp);
  }
}

}  // namespace
