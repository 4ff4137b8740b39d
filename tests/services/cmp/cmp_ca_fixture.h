// The CMP test CA (tests/peers/cmp_ca.py) beside a CMP run: started per
// test with its options, its log read back line by line, and every message
// it received checked again with `openssl asn1parse`.
#pragma once

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cmp_fixture.h"
#include "cmp_replies.h"
#include "foundation/facade/pubkey.h"
#include "foundation/x509/cert_text.h"
#include "support/test_peers.h"

namespace cmp_test {

inline std::string lower(std::string s) {
  // tolower is defined only for unsigned char values and EOF, hence the inner cast: a plain char
  // may be negative.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class CmpCaTest : public CmpTest {
 protected:
  // A test may call this once per scenario. It sets the server with its own flags, so a test that
  // needs others, as the WTLS ones do, calls T_SetCaServerInfo again afterwards.
  void start(std::vector<std::string> args) {
    // Lines left by an earlier run in the same test must not satisfy the checks of the next one.
    std::remove(log_path_.c_str());
    std::vector<std::string> all = {tk_test::peers_path("cmp_ca.py"), "--log", log_path_, "--tool",
                                    TK_PKI_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    ca_ = std::make_unique<tk_test::PeerProcess>(all);
    ASSERT_EQ(T_SetCaServerInfo(ctx_.get(), "127.0.0.1", ca_->endpoint().port, 0, 0, 1), 0);
  }

  std::vector<std::string> log() const {
    // The file is read afresh on each call, as the CA may still be writing. A log that does not
    // exist yet reads as no lines.
    std::ifstream f(log_path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
  }
  // The whole line must match: "conf ok" is not found in "conf ok 1234". For a prefix there is
  // logged_value().
  bool logged(const std::string& line) const {
    for (const std::string& l : log())
      if (l == line) return true;
    return false;
  }
  // The CA logs a confirmation after it has read it; nothing answers it.
  bool eventually_logged(const std::string& line) const {
    // Up to 100 looks 50 ms apart, so a missing line costs about five seconds; a line already
    // there returns at once.
    for (int i = 0; i < 100; ++i) {
      if (logged(line)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Gives the rest of the first line with the prefix. An empty result also means no such line,
  // which tests use to show that a request was never sent.
  std::string logged_value(const std::string& prefix) const {
    for (const std::string& l : log())
      if (l.rfind(prefix, 0) == 0) return l.substr(prefix.size());
    return "";
  }

  // Every message the CA received is DER that openssl parses.
  void expect_openssl_parses_requests() {
    int count = 0;
    for (const std::string& l : log()) {
      if (l.rfind("msg ", 0) != 0) continue;
      // The search starts after "msg ", so it finds the space behind the message type: in "msg ir
      // 3082" that is index 6, and the hex starts at 7.
      const std::string hex = l.substr(l.find(' ', 4) + 1);
      const std::string der = tmp_.file("msg" + std::to_string(count++) + ".der");
      {
        const Bytes b = tk_test::from_hex(hex);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before openssl opens it.
        std::ofstream(der, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
      }
      const std::string cmd = "openssl asn1parse -inform DER -in '" + der + "' >/dev/null 2>&1";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << l.substr(0, 16);
    }
    // With no message logged the loop would have checked nothing.
    EXPECT_GT(count, 0);
    EXPECT_FALSE(logged("not-der"));
  }

  void issue_setup() {
    request_.kind = T_CMP_KIND_ISSUE;
    set_codes(kRef, kCode);
  }

  // Shows that the two halves belong together by encrypting to the certificate's key and
  // decrypting with the private one. For RSA certificates only.
  void expect_rsa_pair(const CSSM_DATA& cert, const CSSM_DATA& privateKey) {
    tk::cmp::CertKey key;
    ASSERT_EQ(tk::cmp::cert_key(ctx_.get(), cert, &key), 0);
    const Bytes probe{1, 2, 3, 4, 5};
    const CSSM_DATA pub = view(key.publicKey);
    const CSSM_DATA in = view(probe);
    CSSM_DATA enc{}, dec{};
    ASSERT_EQ(T_RSA_PublicEncrypt(ctx_.get(), &pub, &in, &enc, 2), 0);
    // EXPECT rather than ASSERT, so that a failed decryption still reaches the wiping below.
    EXPECT_EQ(T_RSA_PrivateDecrypt(ctx_.get(), &privateKey, &enc, &dec), 0);
    EXPECT_EQ(bytes(dec), probe);
    tk::cmp::wipe_block(ctx_.get(), &enc);
    tk::cmp::wipe_block(ctx_.get(), &dec);
  }

  // A test-PKI key pair as the client's supplied keys.
  void supply(const std::string& name, CSSM_DATA* privateKey, CSSM_DATA* publicKey) {
    ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), privateKey, private_key_octets(name)));
    ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), publicKey, cert_public_key(ctx_.get(), name)));
  }

  // The current set of an update: kCurrentSet and, when named, a
  // key-management pair. *serial keeps the signing serial text.
  void set_current(const std::string& km, std::string* serial) {
    T_CMP_USER_CERTS& cur = request_.update.current;
    ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &cur.signCert,
                                   pki_bytes(std::string("certs/") + kCurrentSet + ".der")));
    ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &cur.signKey, private_key_octets(kCurrentSet)));
    T_CERT_TEXT_INFO info{};
    ASSERT_EQ(T_GetCertTextInfo(ctx_.get(), &cur.signCert, &info), 0);
    tk::cmp::copy_text(cur.subjectDn, info.subject);
    tk::cmp::copy_text(cur.issuerDn, info.issuer);
    *serial = info.serialNumber;
    // The request points into the caller's string, which must stay alive and unchanged during the
    // update. The caller clears this pointer before T_FreeUserCertAndKeys.
    cur.signSerial = serial->data();
    cur.signSerialLength = static_cast<uint16_t>(serial->size());
    if (km.empty()) return;
    ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &cur.kmCert, pki_bytes("certs/" + km + ".der")));
    ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &cur.kmKey, private_key_octets(km)));
  }

  void TearDown() override {
    // After a failure the CA's log is printed, each line cut to 120 characters except the "raw"
    // ones.
    if (HasFailure())
      for (const std::string& l : log())
        std::printf("  ca: %s\n", l.rfind("raw", 0) == 0 ? l.c_str() : l.substr(0, 120).c_str());
    CmpTest::TearDown();
  }

  // The order matters: log_path_ is built from tmp_, and destruction runs backwards, so the CA
  // process object goes before the directory holding its log.
  tk_test::TempDir tmp_;
  std::string log_path_ = tmp_.file("ca.log");
  std::unique_ptr<tk_test::PeerProcess> ca_;
};

}  // namespace cmp_test
