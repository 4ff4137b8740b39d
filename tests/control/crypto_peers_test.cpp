// The control's cryptography against real peers (native only): the OpenSSL
// command line for the ciphers, digests, HMAC, RSA and signatures, and the
// loopback key-exchange server of tests/peers for the encrypted channel.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "command.h"
#include "control/channel/kex_text.h"
#include "control/channel/key_exchange.h"
#include "control/crypto/crypto_settings.h"
#include "control/crypto/symmetric_ops.h"
#include "control/errors.h"
#include "control/operations.h"
#include "control/select/dialog_seam.h"
#include "control_fixture.h"
#include "crypto_texts.h"
#include "env/alloc.h"
#include "foundation/text/base64.h"
#include "foundation/x509/host_name.h"
#include "pki_drive.h"
#include "plat/http.h"
#include "support/test_peers.h"

namespace {

using crypto_test::base64;
using crypto_test::take;
using crypto_test::unbase64;

// Checks the control's cryptography by letting independent programs open what it made, and the
// other way round. The fixture's start() prepares the configuration and the toolkit, put() hands
// bytes to OpenSSL as files, and the control's Base64 results are decoded before they are written.
// PeerKeyOps adds certificates and a directory for the tests that look up another person's key.
// The channel tests run a key-exchange server and replace the certificate validator, which is
// shared by the process and therefore reset after each test.
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Validator results follow the toolkit's convention: 0 accepts the certificate.
int accept_any(T_CONTEXT*, const CSSM_DATA*, int) { return 0; }
// The code returned here is expected to come back unchanged as lastError of the exchange.
int refuse_all(T_CONTEXT*, const CSSM_DATA*, int) { return 50049; }

class ControlCryptoPeers : public ::testing::Test {
 protected:
  void SetUp() override { TK_SKIP_WITHOUT_PEERS(); }
  // The validator is not part of the AxControl, so one left in place would decide for the tests
  // that follow.
  void TearDown() override { AxSetServerCertValidator(nullptr); }
  // Appends lines to the configuration and starts the toolkit. The file must be complete before
  // AxMOVRAInit and AxReloadCryptoConfig run, and each added line needs its own line end.
  void start(const std::string& lines = "") {
    const std::string ini = drive_.toolkit_file("AxMOVRA.ini");
    tk_test::write_bytes(ini, tk_test::read_bytes(ini) + lines);
    ASSERT_EQ(AxMOVRAInit(), 0);
    AxReloadCryptoConfig();
  }
  // Writes a file for a command line and returns its full path. A name used twice is overwritten,
  // so a result must be used before the next put() with that name.
  std::string put(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    tk_test::write_bytes(path, bytes);
    return path;
  }
  peers_test::CommandResult openssl(std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    return peers_test::run(args);
  }
  // The server runs as long as the returned pointer lives. Each one started here is given the same
  // certificate and log names in dir_, so a test with several servers has to keep their traces
  // apart itself.
  std::unique_ptr<tk_test::PeerProcess> kex_server(const std::string& host, const std::string& cipher = "SEED") {
    return std::make_unique<tk_test::PeerProcess>(std::vector<std::string>{
        tk_test::peers_path("kex_server.py"), "--host", host, "--cipher", cipher, "--cert-out",
        dir_.file("server.der"), "--log", dir_.file("requests.log")});
  }
  // The port is known only once the server is up. The host part is localhost, and that is the name
  // the server's certificate has to carry.
  std::string url_of(const tk_test::PeerProcess& p) {
    return "http://localhost:" + std::to_string(p.endpoint().port) + "/kex";
  }

  // Members are destroyed last to first: the control goes while the UI and the toolkit still
  // exist, then the drive stops the toolkit.
  tk_test::TempDir dir_;
  tk_test::ControlDrive drive_;
  ui::ScriptedUi ui_;
  AxControl c_;
};

TEST_F(ControlCryptoPeers, OpensslEncReadsOursAndWeReadItsForEveryNameItKnows) {
  start();
  // The last column is the key length in bytes; whatever follows it in the key text is the start
  // vector. SEED has 16 bytes of key and 16 of vector, 3DES 24 and 8.
  const struct {
    const char* name;
    const char* openssl;
    std::size_t key;
  } cases[] = {{"SEED", "-seed-cbc", 16}, {"3DES", "-des-ede3-cbc", 24}, {"DES", "-des-cbc", 8}, {"RC2", "-rc2-40-cbc", 5}};
  // The length is no multiple of 8 or 16, so padding is tested for every block size in the table.
  const std::string data = "Plain text of 37 bytes, not aligned.";
  for (const auto& c : cases) {
    const std::string keyText = take(AxGenSymmetricKey(&c_, c.name));
    const std::string material = unbase64(keyText);
    const std::string key = hex(material.substr(0, c.key)), iv = hex(material.substr(c.key));
    const std::string ours = take(AxSymmEncrypt(&c_, c.name, keyText.c_str(), data.c_str(), 1));
    // OpenSSL 3 keeps old ciphers such as SEED in its legacy provider. Naming a provider switches
    // off the automatic loading of the default one, so both are listed.
    const auto opened = openssl({"enc", "-d", c.openssl, "-K", key, "-iv", iv, "-in", put("ours.bin", unbase64(ours)),
                                 "-provider", "legacy", "-provider", "default"});
    EXPECT_EQ(opened.status, 0) << c.name << opened.output;
    EXPECT_EQ(opened.output, data) << c.name;
    const auto sealed = openssl({"enc", "-e", c.openssl, "-K", key, "-iv", iv, "-in", put("plain.txt", data), "-out",
                                 dir_.file("theirs.bin"), "-provider", "legacy", "-provider", "default"});
    ASSERT_EQ(sealed.status, 0) << sealed.output;
    const std::string theirs = base64(tk_test::read_bytes(dir_.file("theirs.bin")));
    // The same key text is used in this direction, so both sides agree on how it divides into key
    // and vector.
    EXPECT_EQ(take(AxSymmDecrypt(&c_, c.name, keyText.c_str(), theirs.c_str(), 1)), data) << c.name;
  }
}

TEST_F(ControlCryptoPeers, DigestsAndHmacAgreeWithOpenssl) {
  start();
  const std::string data = "digest me, please";
  const std::string file = put("data.txt", data);
  for (const auto& [ours, theirs] : std::vector<std::pair<const char*, const char*>>{
           {"MD4", "md4"}, {"MD5", "md5"}, {"SHA1", "sha1"}, {"RIPEMD160", "ripemd160"},
           {"SHA256", "sha256"}, {"SHA384", "sha384"}, {"SHA512", "sha512"}}) {
    // -binary writes the raw digest; the control returns it as Base64, so the file is encoded
    // before comparing.
    const auto r = openssl({"dgst", "-provider", "legacy", "-provider", "default", std::string("-") + theirs,
                            "-binary", "-out", dir_.file("d.bin"), file});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(take(AxMsgDigest(&c_, ours, data.c_str(), nullptr, nullptr)),
              base64(tk_test::read_bytes(dir_.file("d.bin"))))
        << ours;
  }
  const std::string key = "a key of some length";
  // Both sides get the same key bytes, in hex for OpenSSL and in Base64 for the control.
  const auto r = openssl({"mac", "-digest", "SHA1", "-macopt", "hexkey:" + hex(key), "-binary", "-in", file, "-out",
                          dir_.file("mac.bin"), "HMAC"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(take(AxGenHMACsha1(&c_, data.c_str(), base64(key).c_str())), base64(tk_test::read_bytes(dir_.file("mac.bin"))));
}

TEST_F(ControlCryptoPeers, FileCipherIsIvThenOpensslCiphertext) {
  start();
  // 16 bytes of key followed by 16 bytes of start vector, in the layout SEED expects.
  const std::string material = std::string(16, '\x01') + std::string(16, '\x02');
  const std::string path = drive_.file("report.txt");
  tk_test::write_bytes(path, std::string(1000, 'r'));
  AxFileEncipher(&c_, "SEED", base64(material).c_str(), "C:\\report.txt");
  ASSERT_EQ(c_.lastError, 0);
  const std::string sealed = tk_test::read_bytes(path + ".enc");
  // The start vector is taken from the front of the file and not from the key material, so the
  // check holds whichever vector was written. 1000 bytes are padded to 63 blocks, 1008 bytes, and
  // with the vector the file has 1024.
  const auto r = openssl({"enc", "-d", "-seed-cbc", "-K", hex(material.substr(0, 16)), "-iv", hex(sealed.substr(0, 16)),
                          "-in", put("body.bin", sealed.substr(16)), "-provider", "legacy", "-provider", "default"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, std::string(1000, 'r'));
}

TEST_F(ControlCryptoPeers, UserSetDecryptsOpensslRsaAndSignsForOpenssl) {
  const std::string dn = "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
  // The certificate sets must be on the drive before the toolkit looks for them.
  tk_test::install_yessign_sets(drive_, {dn});
  start();
  // The name is also the name of the folder holding the person's certificates, so it must be
  // spelled the same in both uses.
  const std::string user = tk_test::pki_path("NPKI/yessign/USER/" + dn);
  // pkeyutl reads a certificate as PEM unless told otherwise, so the DER file is converted first.
  const auto pem = openssl({"x509", "-inform", "DER", "-in", user + "/kmCert.der", "-out", dir_.file("km.pem")});
  ASSERT_EQ(pem.status, 0) << pem.output;
  const auto enc = openssl({"pkeyutl", "-encrypt", "-certin", "-inkey", dir_.file("km.pem"), "-in",
                            put("secret.txt", "for user01 only"), "-out", dir_.file("secret.bin")});
  ASSERT_EQ(enc.status, 0) << enc.output;
  const std::string sealed = base64(tk_test::read_bytes(dir_.file("secret.bin")));
  EXPECT_EQ(take(AxAsymmDecrypt(&c_, dn.c_str(), "Npki#Test01", sealed.c_str())), "for user01 only");
  // The password must not stay in the object once the operation is over.
  EXPECT_EQ(c_.current.password[0], '\0');
  // Shows that the password really guards the key and that nothing kept from the earlier call
  // helps.
  EXPECT_EQ(AxAsymmDecrypt(&c_, dn.c_str(), "wrong", sealed.c_str()), nullptr);

}

// A bare signature value signs with the digest of the certificate's own
// signature algorithm (sha256WithRSAEncryption for user01, SHA-1 for
// user03), as OpenSSL checks it; the other digest does not verify.
TEST_F(ControlCryptoPeers, SignatureValuesTakeTheCertificatesDigest) {
  const struct {
    const char* dn;
    const char* password;
    const char* digest;
    const char* other;
  } cases[] = {
      {"cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR", "Npki#Test01",
       "-sha256", "-sha1"},
      {"cn=TestUser03()0061234567890103,ou=TestBank,ou=personal4IB,o=yessign,c=KR", "Npki#Test03",
       "-sha1", "-sha256"},
  };
  tk_test::install_yessign_sets(drive_, {cases[0].dn, cases[1].dn});
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dn);
    const std::string signature = take(AxEncryptedDigest(&c_, c.dn, c.password, "signed words"));
    ASSERT_NE(signature, "<null>") << c_.lastError;
    const std::string user = tk_test::pki_path(std::string("NPKI/yessign/USER/") + c.dn);
    openssl({"x509", "-inform", "DER", "-in", user + "/signCert.der", "-pubkey", "-noout", "-out",
             dir_.file("sign.pub")});
    const std::string sig = put("sig.bin", unbase64(signature));
    const std::string words = put("words.txt", "signed words");
    const auto v = openssl({"dgst", c.digest, "-verify", dir_.file("sign.pub"), "-signature", sig, words});
    EXPECT_EQ(v.status, 0) << v.output;
    // Without this counter-check a verification that accepts everything would go unnoticed.
    EXPECT_NE(openssl({"dgst", c.other, "-verify", dir_.file("sign.pub"), "-signature", sig, words}).status, 0);
  }
}

// Every line of the configuration with one of the keys takes its value.
std::string with_settings(std::string ini,
                          const std::vector<std::pair<std::string, std::string>>& keys) {
  // The newline in front ties the match to the start of a line, so a key that is merely the tail
  // of a longer one is left alone; the very first line is never matched. The old text is replaced
  // up to its "\r\n", which stays. Searching on from at + 1 steps past the line just changed. A
  // key that is not found changes nothing.
  for (const auto& [key, value] : keys)
    for (auto at = ini.find("\n" + key + "="); at != std::string::npos;
         at = ini.find("\n" + key + "=", at + 1))
      ini.replace(at + 1, ini.find("\r\n", at + 1) - at - 1, key + "=" + value);
  return ini;
}

// Adds to the fixture a person's certificate set and ways to choose where a certificate is looked
// up.
class PeerKeyOps : public ControlCryptoPeers {
 protected:
  const std::string user01 = "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
  // Existing lines are changed in place and not appended, so a key never ends up in the file with
  // two values. All of it happens before start() reads the file.
  void start_with(const std::vector<std::pair<std::string, std::string>>& keys) {
    tk_test::install_yessign_sets(drive_, {user01});
    const std::string ini = drive_.toolkit_file("AxMOVRA.ini");
    tk_test::write_bytes(ini, with_settings(tk_test::read_bytes(ini), keys));
    start();
  }
  std::vector<std::pair<std::string, std::string>> test_directory() {
    // The address comes from the running test directory, since its port can differ from run to
    // run.
    const tk_test::Endpoint& d = tk_test::test_directory();
    return {{"CA_DS_IP", d.host}, {"CA_DS_PORT", std::to_string(d.port)}};
  }
  // OpenSSL's and our own signature values over user01's words: OpenSSL's
  // over the SHA-256 that user01's certificate names verifies, its SHA-1
  // one does not.
  void check_signature_values() {
    std::string theirs[2];
    for (const int i : {0, 1}) {
      const auto s = openssl({"dgst", i == 0 ? "-sha256" : "-sha1", "-sign",
                              tk_test::pki_path("keys/user01-sign.p8"), "-keyform", "DER", "-out",
                              dir_.file("sig.bin"), put("words.txt", "words of user01")});
      // An ASSERT in a helper leaves only the helper; the test that called it goes on.
      ASSERT_EQ(s.status, 0) << s.output;
      theirs[i] = base64(tk_test::read_bytes(dir_.file("sig.bin")));
    }
    // Three cases keep the causes apart: right words and digest pass, other words fail, and right
    // words under the other digest fail.
    EXPECT_EQ(AxVerifyEncryptedDigest(&c_, user01.c_str(), "words of user01", theirs[0].c_str(), 0), 0);
    EXPECT_NE(AxVerifyEncryptedDigest(&c_, user01.c_str(), "other words", theirs[0].c_str(), 0), 0);
    EXPECT_NE(AxVerifyEncryptedDigest(&c_, user01.c_str(), "words of user01", theirs[1].c_str(), 0), 0);
    // Closes the circle: a value the control signed itself must verify as well.
    const std::string ours = take(AxEncryptedDigest(&c_, user01.c_str(), "Npki#Test01", "ours"));
    EXPECT_EQ(AxVerifyEncryptedDigest(&c_, user01.c_str(), "ours", ours.c_str(), 0), 0);
    EXPECT_EQ(AxVerifyEncryptedDigest(&c_, user01.c_str(), "ours", "", 0), AXERR_INVALID_INPUT);
  }
  // What OpenSSL opens with the fixture key.
  std::string openssl_decrypt(const std::string& sealed, const std::string& key) {
    const auto r = openssl({"pkeyutl", "-decrypt", "-inkey", tk_test::pki_path("keys/" + key + ".p8"),
                            "-keyform", "DER", "-in", put("sealed.bin", unbase64(sealed)), "-out",
                            dir_.file("opened.txt")});
    // This helper returns a value, and gtest's ASSERT works only in void functions, so a failure
    // is recorded and the comparison in the caller fails too.
    EXPECT_EQ(r.status, 0) << r.output;
    return tk_test::read_bytes(dir_.file("opened.txt"));
  }
};

TEST_F(PeerKeyOps, EncryptsToTheDirectorysRecipientForOpenssl) {
  start_with(test_directory());
  const std::string sealed = take(AxAsymmEncrypt(&c_, user01.c_str(), "for user01's km key"));
  ASSERT_NE(sealed, "<null>") << c_.lastError;
  // Only the holder of the private key can open it, so this proves which certificate was used.
  EXPECT_EQ(openssl_decrypt(sealed, "user01-km"), "for user01's km key");
  EXPECT_EQ(AxAsymmEncrypt(&c_, "cn=Nobody,o=nowhere,c=KR", "x"), nullptr);
  // An unknown recipient and a missing one are told apart by their codes.
  EXPECT_EQ(c_.lastError, 70014);
  EXPECT_EQ(AxAsymmEncrypt(&c_, "", "x"), nullptr);
  EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT);
}

TEST_F(PeerKeyOps, TheProductsServerCertificateComesFirstWhenConfigured) {
  start_with({{"PKCS_ENC_LOCALKMCERT", "1"}});
  // No directory serves the name: the certificate kept with the product does.
  tk_test::write_bytes(drive_.file("Program Files/Travo/TravoMOVRA-SelvaneUniv/Server.der"),
                       tk_test::read_bytes(tk_test::pki_path("certs/user11-km.der")));
  // The recipient's text is no distinguished name at all, which shows that it is not needed when
  // the kept certificate answers.
  const std::string sealed = take(AxAsymmEncrypt(&c_, "web server", "for the web server"));
  ASSERT_NE(sealed, "<null>") << c_.lastError;
  EXPECT_EQ(openssl_decrypt(sealed, "user11-km"), "for the web server");
}

// Locally the set on the hard disk is found (no directory answers on the
// configured port); without the setting, the test directory's.
TEST_F(PeerKeyOps, VerifiesSignatureValuesOfTheLocalSender) {
  start_with({{"PKCS_ENC_LOCALKMCERT", "1"}});
  check_signature_values();
}

TEST_F(PeerKeyOps, VerifiesSignatureValuesOfTheDirectorysSender) {
  start_with(test_directory());
  check_signature_values();
}

TEST_F(ControlCryptoPeers, ExchangeAgreesAKeyTheServerUses) {
  start();
  AxSetServerCertValidator(accept_any);
  auto server = kex_server("localhost");
  const std::string url = url_of(*server);
  ASSERT_EQ(AxGenSecureChannel(&c_, url.c_str()), 0) << c_.lastError;
  EXPECT_STREQ(c_.channelAlg, "SEED");
  EXPECT_EQ(std::string(c_.channelUrl), url);
  // 16 bytes of key and 16 of start vector make 32 bytes; Base64 turns them into 11 groups of four
  // characters, 44 in all.
  ASSERT_EQ(std::strlen(c_.channelKey), 44u);
  EXPECT_STREQ(c_.sessionKey, c_.channelKey);

  // The object's symmetric method without a key uses the agreed one: the
  // server decrypts it. Another object of the process has no key at all.
  const std::string sealed = take(AxChannelSymmEncrypt(&c_, "SEED", "", "\xed\x95\x9c text"));
  // Base64 can contain +, / and =, which have a meaning of their own in a query, so the text is
  // URL-encoded first.
  const plat::HttpResponse r =
      plat::http_get(url + "?DECRYPT=" + take(AxUrlEncode(sealed.c_str())), std::chrono::seconds(10));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(std::string(r.body.begin(), r.body.end()), "\xed\x95\x9c text");
  AxControl other;
  EXPECT_EQ(AxChannelSymmEncrypt(&other, "SEED", "", "x"), nullptr);
  EXPECT_EQ(AxSecureChannel(&other, url.c_str(), sealed.c_str(), "DEC"), nullptr);

  // secureChannel: encryption under the agreed key, decryption back.
  const std::string viaChannel = take(AxSecureChannel(&c_, url.c_str(), "page data", "ENC"));
  EXPECT_EQ(take(AxSecureChannel(&c_, url.c_str(), viaChannel.c_str(), "DEC")), "page data");
  // The direction word is case-sensitive; an unknown one gives no result.
  EXPECT_EQ(AxSecureChannel(&c_, url.c_str(), "page data", "enc"), nullptr);
  const std::string log = tk_test::read_bytes(dir_.file("requests.log"));
  // The exchange takes two requests: the first asks for the server's certificate and cipher, the
  // second names the cipher and carries the encrypted key.
  EXPECT_NE(log.find("/kex?TRAVO_KEX_REQ=1\n"), std::string::npos);
  EXPECT_NE(log.find("/kex?TRAVO_KEX_REQ=2&ALGO=SEED&ENCKEY="), std::string::npos);
}

TEST_F(ControlCryptoPeers, CertificateOfAnotherHostGetsNoKeyAndNothingIsWritten) {
  start();
  AxSetServerCertValidator(accept_any);
  // The certificate names another host than the localhost of the URL, while the validator accepts
  // it, so only the name check can refuse.
  auto server = kex_server("other.example");
  EXPECT_EQ(AxGenSecureChannel(&c_, url_of(*server).c_str()), 1);
  EXPECT_EQ(c_.lastError, 50111);
  EXPECT_STREQ(c_.channelAlg, "");
  EXPECT_STREQ(c_.channelKey, "");
  // The log shows that the second request never left: the name is checked before a key is sent.
  EXPECT_EQ(tk_test::read_bytes(dir_.file("requests.log")).find("TRAVO_KEX_REQ=2"), std::string::npos);
  // secureChannel refuses to encrypt rather than use any other key.
  EXPECT_EQ(AxSecureChannel(&c_, url_of(*server).c_str(), "data", "ENC"), nullptr);
}

TEST_F(ControlCryptoPeers, FailedExchangeLeavesTheEarlierKeyInPlace) {
  start();
  AxSetServerCertValidator(accept_any);
  auto good = kex_server("localhost");
  // There has to be an agreed key first, or the checks at the end would compare nothing.
  ASSERT_EQ(AxGenSecureChannel(&c_, url_of(*good).c_str()), 0);
  const std::string agreed = c_.channelKey;
  // A certificate that does not validate.
  AxSetServerCertValidator(refuse_all);
  // Started without a log or certificate file, so the first server's files stay as they are.
  auto second = std::make_unique<tk_test::PeerProcess>(std::vector<std::string>{
      tk_test::peers_path("kex_server.py"), "--host", "localhost", "--cipher", "NEAT"});
  EXPECT_EQ(AxGenSecureChannel(&c_, ("http://localhost:" + std::to_string(second->endpoint().port) + "/kex").c_str()), 1);
  EXPECT_EQ(c_.lastError, 50049);
  // A server that refuses the confirmation, and one that is not there.
  AxSetServerCertValidator(accept_any);
  auto wrongConfirm = std::make_unique<tk_test::PeerProcess>(std::vector<std::string>{
      tk_test::peers_path("kex_server.py"), "--host", "localhost", "--confirm", "OTHERTXT"});
  EXPECT_EQ(AxGenSecureChannel(&c_, ("http://localhost:" + std::to_string(wrongConfirm->endpoint().port) + "/kex").c_str()), 1);
  // Port 1 on the loopback address has no listener, so the connection itself fails.
  EXPECT_EQ(AxGenSecureChannel(&c_, "http://127.0.0.1:1/kex"), 1);
  // Three failures at different stages leave key, address and cipher as one consistent set from
  // the successful exchange.
  EXPECT_EQ(std::string(c_.channelKey), agreed);
  EXPECT_EQ(std::string(c_.channelUrl), url_of(*good));
  EXPECT_STREQ(c_.channelAlg, "SEED");
}

// The first answer is not authenticated: a man in the middle who names a
// weaker cipher gets no key, and the agreed channel stays as it was.
TEST_F(ControlCryptoPeers, AWeakerCipherInTheAnswerIsRefused) {
  start();
  AxSetServerCertValidator(accept_any);
  auto good = kex_server("localhost");
  ASSERT_EQ(AxGenSecureChannel(&c_, url_of(*good).c_str()), 0);
  const std::string agreed = c_.channelKey;
  // The lower-case spelling and AES show that the refusal is not limited to exact matches with a
  // few old names.
  for (const char* weak : {"RC2", "DES", "3DES", "rc2", "AES"}) {
    // The log is emptied before each server starts, so a second request found in it could only
    // come from this round.
    tk_test::write_bytes(dir_.file("requests.log"), "");
    auto downgraded = kex_server("localhost", weak);
    c_.lastError = 0;
    EXPECT_EQ(AxGenSecureChannel(&c_, url_of(*downgraded).c_str()), 1) << weak;
    EXPECT_EQ(tk_test::read_bytes(dir_.file("requests.log")).find("TRAVO_KEX_REQ=2"), std::string::npos)
        << weak << ": no key went out";
    EXPECT_EQ(std::string(c_.channelKey), agreed) << weak;
    EXPECT_STREQ(c_.channelAlg, "SEED") << weak;
    // The kept key belongs to the other server's address and is not used for this one.
    EXPECT_EQ(AxSecureChannel(&c_, url_of(*downgraded).c_str(), "data", "ENC"), nullptr) << weak;
  }
}

TEST_F(ControlCryptoPeers, PinnedCertificateStandsForAnyHost) {
  // The server has to run first, because it writes the certificate that start() then puts into the
  // configuration.
  auto server = kex_server("pinned.example");
  start("ChannelPinnedCert=" + base64(tk_test::read_bytes(dir_.file("server.der"))) + "\r\n");
  // Neither the host name nor the validator would let this certificate pass, so success can only
  // come from the pin.
  AxSetServerCertValidator(refuse_all);
  EXPECT_EQ(AxGenSecureChannel(&c_, url_of(*server).c_str()), 0) << c_.lastError;
}

TEST_F(ControlCryptoPeers, HostMatchReadsDnsNamesElseTheCommonName) {
  start();
  // A star stands for exactly one label: *.shop.test covers a.shop.test but neither a.b.shop.test
  // nor shop.test. Upper and lower case make no difference. An address is not matched by an IP
  // entry, since only DNS names are read.
  const struct {
    const char* subject;
    const char* san;  // "" for no subjectAltName
    const char* host;
    int want;
  } cases[] = {
      {"/CN=www.bank.test", "", "WWW.Bank.test", 0},
      {"/CN=www.bank.test", "", "bank.test", 50111},
      {"/CN=www.bank.test", "DNS:pay.bank.test", "www.bank.test", 50111},  // names given: CN not read
      {"/CN=x", "DNS:pay.bank.test,DNS:*.shop.test", "a.shop.test", 0},
      {"/CN=x", "DNS:*.shop.test", "a.b.shop.test", 50111},
      {"/CN=x", "DNS:*.shop.test", "shop.test", 50111},
      {"/CN=*.shop.test", "", "a.shop.test", 50111},  // a common name is no pattern
      {"/CN=x", "IP:127.0.0.1", "127.0.0.1", 50111},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets a certificate file of its own, while the key file is overwritten.
    const std::string key = dir_.file("k.pem"), cert = dir_.file("c" + std::to_string(n++) + ".der");
    std::vector<std::string> args{"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", key, "-subj",
                                  c.subject, "-outform", "DER", "-out", cert, "-days", "2"};
    if (c.san[0] != '\0') {
      args.push_back("-addext");
      args.push_back(std::string("subjectAltName=") + c.san);
    }
    const auto r = openssl(args);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string der = tk_test::read_bytes(cert);
    // The structure only points into der, so der must outlive the call; the cast is needed because
    // the field is not const.
    const CSSM_DATA data{static_cast<uint32_t>(der.size()), reinterpret_cast<uint8_t*>(const_cast<char*>(der.data()))};
    EXPECT_EQ(T_CertNamesHost(AxToolkitContext(), &data, c.host), c.want) << c.subject << " " << c.san << " " << c.host;
  }
}

}  // namespace
