// The control's cryptographic methods and the channel's texts and session
// key over a started toolkit: symmetric keys and their key texts, digests
// and HMAC against published values, the workers' key rules, the file pair,
// the trial methods, and the operations with the user's own set.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "control/channel/channel_cipher.h"
#include "control/channel/kex_text.h"
#include "control/crypto/crypto_settings.h"
#include "control/crypto/symmetric_ops.h"
#include "control/errors.h"
#include "control/operations.h"
#include "control/select/dialog_seam.h"
#include "control_fixture.h"
#include "crypto_texts.h"
#include "env/alloc.h"
#include "foundation/text/base64.h"
#include "pki_drive.h"

namespace {

using crypto_test::base64;
using crypto_test::take;
using crypto_test::unbase64;

// Takes two digits at a time, so "a999" becomes the bytes A9 99. An odd last digit is dropped and
// an empty string gives an empty result; std::stoi throws on a pair that does not start with a hex
// digit.
std::string hex_bytes(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Stands in for the person at the dialogs: password prompts are answered from a queue, the other
// two dialogs always cancel. The object installs its own address, so it must stay alive while the
// control may ask, and it cannot be copied. Its destructor installs null rather than an earlier
// handler, so two of them must not overlap.
class PasswordScript final : public AxDialogs {
 public:
  PasswordScript() { AxInstallDialogs(this); }
  ~PasswordScript() override { AxInstallDialogs(nullptr); }
  PasswordScript(const PasswordScript&) = delete;
  PasswordScript& operator=(const PasswordScript&) = delete;
  int cert_select(AxControl*, AxCertSelectRun&) override { return AX_END_CANCEL; }
  // Each call is counted, also one that ends in a cancel, so a test can tell "asked and cancelled"
  // from "never asked". An answer is used once; a test queues one for each prompt it expects to
  // pass.
  int password(AxPasswordRun& run) override {
    ++prompts;
    if (typed.empty()) return AX_END_CANCEL;
    // std::string::copy writes no terminator. A longer answer is cut to leave the last byte
    // untouched, so the text ends properly only in a buffer that arrives filled with zeros.
    typed.front().copy(run.text, sizeof run.text - 1);
    typed.pop_front();
    return AX_END_OK;
  }
  int change_password(AxChangePasswordRun&) override { return AX_END_CANCEL; }
  std::deque<std::string> typed;
  int prompts = 0;
};

// A test first calls configure() if it needs settings, then start(), then the methods on c_.
// Members are destroyed in reverse order, so the control goes before the scripted user interface
// and the drive it works on.
class ControlCrypto : public ::testing::Test {
 protected:
  void SetUp() override { TK_SKIP_WITHOUT_DRIVE_MAP(); }
  // Lines for "AxMOVRA.ini" (before the start).
  void configure(const std::string& lines) {
    // The file is rewritten with the new lines at its end, so its earlier settings stay and the
    // calls add up. Each line must bring its own "\r\n", or the next call would continue it.
    const std::string ini = drive_.toolkit_file("AxMOVRA.ini");
    tk_test::write_bytes(ini, tk_test::read_bytes(ini) + lines);
  }
  // The reload makes the settings follow the lines just written; a configure() after the start
  // needs another reload to take effect. A failed ASSERT_EQ leaves only this helper, not the test
  // that called it.
  void start() {
    ASSERT_EQ(AxMOVRAInit(), 0);
    AxReloadCryptoConfig();
  }
  tk_test::ControlDrive drive_;
  ui::ScriptedUi ui_;
  AxControl c_;
};

TEST(KexText, UrlEncodingKeepsOnlyTheSafeBytes) {
  // Escapes are lower-case hex: "+" is 2b, "=" is 3d and a blank is %20, not "+". The "/" stays as
  // it is.
  EXPECT_EQ(take(AxUrlEncode("a+b/c=d e")), "a%2bb/c%3dd%20e");
  EXPECT_EQ(take(AxUrlEncode("AZaz09@./\\-_:")), "AZaz09@./\\-_:");
  // Bytes above 7f are escaped one by one, with no regard to the character they form together. "%"
  // is escaped too, so that the text can be decoded without doubt.
  EXPECT_EQ(take(AxUrlEncode("\xc7\xd1&?#%")), "%c7%d1%26%3f%23%25");
  EXPECT_EQ(AxUrlEncode(nullptr), nullptr);
}

TEST(KexText, AnswerFieldsAreKnownByTheirKeys) {
  AxControl c;
  EXPECT_EQ(AxParseKexResponse(&c, "TRAVO_KEX_RES=1&STATUS=0&ALGO=SEED&CERT=MIIB...Ag=="), 0);
  EXPECT_STREQ(c.channelAlg, "SEED");
  // The "==" at the end of the CERT field is not kept: the stored text stops at the last character
  // before the padding.
  EXPECT_STREQ(c.serverCertText, "MIIB...Ag");

  AxControl first;  // the part before the first "&" is not read
  AxParseKexResponse(&first, "ALGO=SEED&STATUS=0");
  EXPECT_STREQ(first.channelAlg, "");

  // The last of several counts; a long name is cut to the field; a
  // certificate that holds another key's name is still the certificate.
  AxControl c2;
  AxParseKexResponse(&c2, "R&ALGO=DES&ALGO=VERYLONGCIPHERNAME&CERT=ABSTATUSALGO");
  // The 18 characters of the name are cut to 11. The leading "R" in the input only fills the first
  // part, which is not read.
  EXPECT_STREQ(c2.channelAlg, "VERYLONGCIP");
  EXPECT_STREQ(c2.serverCertText, "ABSTATUSALGO");

  AxControl c3;
  EXPECT_EQ(AxParseKexResponse(&c3, ""), 1);
  EXPECT_EQ(AxParseKexResponse(&c3, nullptr), 1);
  EXPECT_EQ(c3.serverCertText, nullptr);
}

TEST_F(ControlCrypto, KeyTextsHoldKeyThenIvOfTheCipher) {
  start();
  // Sizes are key plus IV: 16 + 16 for SEED, 24 + 8 for triple DES, 5 + 8 for RC2 and 8 + 8 for
  // DES. The mixed spelling also shows that the names are matched without regard to case.
  const struct {
    const char* name;
    std::size_t bytes;
  } cases[] = {{"seed", 32}, {"3DES", 32}, {"RC2", 13}, {"des", 16}};
  for (const auto& k : cases) {
    const std::string text = take(AxGenSymmetricKey(&c_, k.name));
    EXPECT_EQ(c_.lastError, 0) << k.name;
    EXPECT_EQ(unbase64(text).size(), k.bytes) << k.name;
    // The key round-trips a text, also as the worker publishes it.
    const std::string sealed = take(AxSymmEncrypt(&c_, k.name, text.c_str(), "round trip", 1));
    EXPECT_EQ(take(AxSymmDecrypt(&c_, k.name, text.c_str(), sealed.c_str(), 1)), "round trip") << k.name;
  }
  // 32 bytes make eleven Base64 groups, the last one padded: 11 * 4 = 44 characters, with no line
  // break among them.
  EXPECT_EQ(take(AxGenSymmetricKey(&c_, "seed")).size(), 44u);
  EXPECT_EQ(AxGenSymmetricKey(&c_, "AES"), nullptr);
  EXPECT_EQ(c_.lastError, 30008);
}

TEST_F(ControlCrypto, SymmetricFailuresNameTheirCause) {
  start();
  const std::string seedKey = base64(std::string(32, '\x11'));
  EXPECT_EQ(AxSymmEncrypt(&c_, "AES", seedKey.c_str(), "x", 1), nullptr);
  EXPECT_EQ(c_.lastError, 30008);
  // Triple DES needs 24 key bytes and 8 IV bytes.
  EXPECT_EQ(AxSymmEncrypt(&c_, "3DES", base64(std::string(31, 'k')).c_str(), "x", 1), nullptr);
  // 31 bytes are one short of the 32 needed, and the short key is refused rather than filled up.
  EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT);
  EXPECT_EQ(AxSymmDecrypt(&c_, "SEED", seedKey.c_str(), "", 1), nullptr);
  // An empty ciphertext gets the same code as text that is not Base64, not the one for invalid
  // input.
  EXPECT_EQ(c_.lastError, 20010);
  const std::string sealed = take(AxSymmEncrypt(&c_, "SEED", seedKey.c_str(), "secret", 1));
  EXPECT_EQ(AxSymmDecrypt(&c_, "SEED", base64(std::string(32, '\x22')).c_str(), sealed.c_str(), 1), nullptr);
  // Key, IV and text are all fixed here, so the wrong key fails in the same way on every run.
  EXPECT_EQ(c_.lastError, 30033);
  // A plain key text: its first 32 characters are key and IV.
  const std::string plain = take(AxSymmEncrypt(&c_, "SEED", "0123456789abcdefFEDCBA9876543210extra", "p", 0));
  // The last argument tells how to read the key text: 0 as plain characters, 1 as Base64. "extra"
  // lies beyond the first 32 and has no effect. The two results can be compared because the IV
  // comes from the key text, so equal input gives equal ciphertext.
  EXPECT_EQ(plain, take(AxSymmEncrypt(&c_, "SEED", base64("0123456789abcdefFEDCBA9876543210").c_str(), "p", 1)));
}

TEST_F(ControlCrypto, DigestsMatchPublishedValues) {
  start();
  const struct {
    const char* name;
    const char* hex;
  } cases[] = {
      {"md5", "900150983cd24fb0d6963f7d28e17f72"},
      {"SHA1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"sha256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"HAS160", "975e810488cf2a3d49838478124afce4b1c78804"},
      {"RIPEMD160", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
  };
  for (const auto& d : cases) {
    // The method returns Base64, so the published hex is turned into bytes and encoded before the
    // comparison. The three arguments after the name are the text, the input file and the output
    // file.
    EXPECT_EQ(take(AxMsgDigest(&c_, d.name, "abc", nullptr, nullptr)), base64(hex_bytes(d.hex))) << d.name;
  }
  EXPECT_EQ(AxMsgDigest(&c_, "SHA3", "abc", nullptr, nullptr), nullptr);
  EXPECT_EQ(c_.lastError, 60003);
  // SHA-1 is defined for an empty message, but here an empty text counts as missing input and is
  // refused.
  EXPECT_EQ(AxMsgDigest(&c_, "SHA1", "", nullptr, nullptr), nullptr);
  EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT);
}

TEST_F(ControlCrypto, DigestVerificationComparesTextsExactlyAndFilesByBytes) {
  start();
  const std::string digest = take(AxMsgDigest(&c_, "SHA1", "abc", nullptr, nullptr));  // 28 chars, one "="
  EXPECT_EQ(AxVerifyMsgDigest(&c_, "sha1", digest.c_str(), nullptr, "abc", nullptr), 0);
  const std::string unpadded = digest.substr(0, digest.size() - 1);
  // The 27 characters stand for the same 20 bytes, yet they do not match: the given text must
  // equal the computed one character for character, padding included.
  EXPECT_EQ(AxVerifyMsgDigest(&c_, "sha1", unpadded.c_str(), nullptr, "abc", nullptr), AXERR_HASH_MISMATCH);
  EXPECT_EQ(AxVerifyMsgDigest(&c_, "sha1", digest.c_str(), nullptr, "abd", nullptr), AXERR_HASH_MISMATCH);

  const std::string data = drive_.file("data.bin"), out = drive_.file("digest.bin");
  // The explicit length keeps the zero byte and what follows it; without it the string would end
  // after "a".
  tk_test::write_bytes(data, std::string("a\0bc", 4));
  const std::string fromFile = take(AxMsgDigest(&c_, "SHA256", nullptr, data.c_str(), out.c_str()));
  // The same digest leaves in two forms: Base64 as the result, raw bytes in the output file. The
  // verification below reads the raw form through its last argument.
  EXPECT_EQ(unbase64(fromFile), tk_test::read_bytes(out));
  EXPECT_EQ(AxVerifyMsgDigest(&c_, "SHA256", nullptr, data.c_str(), nullptr, out.c_str()), 0);
  tk_test::write_bytes(data, "abc");
  EXPECT_EQ(AxVerifyMsgDigest(&c_, "SHA256", nullptr, data.c_str(), nullptr, out.c_str()), AXERR_HASH_MISMATCH);
  // There is data but no expected digest, neither as text nor as a file. That is invalid input and
  // not a mismatch.
  EXPECT_EQ(AxVerifyMsgDigest(&c_, "SHA256", nullptr, nullptr, "abc", nullptr), AXERR_INVALID_INPUT);
}

// Text from the page that is not Base64 is refused with 20010 before it
// is used: "!!!!" would otherwise decode to the key 00 00 00.
TEST_F(ControlCrypto, TextThatIsNotBase64IsRefused) {
  start();
  const std::string key = base64("Jefe");
  const std::string seedKey = base64(std::string(32, '\x11'));
  const std::string mac = take(AxGenHMACsha1(&c_, "data", key.c_str()));
  const std::string sealed = take(AxSymmEncrypt(&c_, "seed", seedKey.c_str(), "data", 1));
  // Some operations return a text and others a code. Wrapping each in a function that says only
  // whether it refused lets one loop check them all.
  struct Case {
    const char* name;
    std::function<bool()> refused;  // true when the operation gave no result
  };
  // Looks at the pointer before freeing it, so a text returned against expectation fails the check
  // without leaking.
  const auto none = [](char* text) {
    const bool empty = text == nullptr;
    T_Free(nullptr, text);
    return empty;
  };
  // Several entries are near misses. "SmVm\nZQ==" is the valid key with one line break inside, the
  // SEED key keeps its length with one character changed, and "Zm9v=Zm9v" has padding in the
  // middle. A decoder that skips what it does not know would accept such texts.
  const Case cases[] = {
      {"GenHMACsha1 key", [&] { return none(AxGenHMACsha1(&c_, "data", "!!!!")); }},
      {"GenHMACsha1 key with a line break",
       [&] { return none(AxGenHMACsha1(&c_, "data", "SmVm\nZQ==")); }},
      {"VerifyHMACsha1 key", [&] { return AxVerifyHMACsha1(&c_, "data", "!!!!", mac.c_str()) != 0; }},
      {"VerifyHMACsha1 MAC", [&] { return AxVerifyHMACsha1(&c_, "data", key.c_str(), "!!!!") != 0; }},
      {"SymmEncrypt key",
       [&] { return none(AxSymmEncrypt(&c_, "seed", ("!" + seedKey.substr(1)).c_str(), "x", 1)); }},
      {"SymmDecrypt data", [&] { return none(AxSymmDecrypt(&c_, "seed", seedKey.c_str(), "!!!!", 1)); }},
      {"SymmDecrypt data with a blank",
       [&] { return none(AxSymmDecrypt(&c_, "seed", seedKey.c_str(), (" " + sealed).c_str(), 1)); }},
      {"Base64Decode", [&] { return none(AxBase64DecodeText(&c_, "Zm9v=Zm9v")); }},
      {"VerifySignedData message",
       [&] { return none(AxVerifySignedData(&c_, "MII!", nullptr, nullptr, nullptr, nullptr, 0)); }},
      {"ValidCert_VID R", [&] { return AxValidCert_VID(&c_, "cn=x", "!!!!", "1234") != 0; }},
      {"ValidCert_hVID", [&] { return AxValidCert_hVID(&c_, "cn=x", "!!!!") != 0; }},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a code left by the one before cannot pass for this one's.
    c_.lastError = 0;
    EXPECT_TRUE(c.refused()) << c.name;
    EXPECT_EQ(c_.lastError, 20010) << c.name;
  }
  // The same keys, MAC and ciphertext work when left unchanged, so the refusals above come from
  // the altered text alone.
  EXPECT_EQ(take(AxSymmDecrypt(&c_, "seed", seedKey.c_str(), sealed.c_str(), 1)), "data");
  EXPECT_EQ(AxVerifyHMACsha1(&c_, "data", key.c_str(), mac.c_str()), 0);
  EXPECT_EQ(take(AxBase64DecodeText(&c_, "Zm9v")), "foo");
}

TEST_F(ControlCrypto, HmacSha1MatchesRfc2202) {
  start();
  const std::string key = base64("Jefe");
  const std::string mac = take(AxGenHMACsha1(&c_, "what do ya want for nothing?", key.c_str()));
  EXPECT_EQ(mac, base64(hex_bytes("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79")));
  EXPECT_EQ(AxVerifyHMACsha1(&c_, "what do ya want for nothing?", key.c_str(), mac.c_str()), 0);
  // Only the last character of the data differs. A MAC that does not match has its own code, while
  // the empty MAC below counts as missing input.
  EXPECT_EQ(AxVerifyHMACsha1(&c_, "what do ya want for nothing!", key.c_str(), mac.c_str()), 60023);
  EXPECT_EQ(AxVerifyHMACsha1(&c_, "data", key.c_str(), ""), AXERR_INVALID_INPUT);
  EXPECT_EQ(AxGenHMACsha1(&c_, "", key.c_str()), nullptr);
  EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT);
}

// Two page objects in one process: each has its own keys, neither reads
// nor plants the other's, and without one of its own a method refuses.
TEST_F(ControlCrypto, SymmetricMethodsUseOnlyTheirOwnObjectsKey) {
  // This key has the right length for SEED, so the refusal below shows that the setting is not
  // used, not that the key was unfit.
  configure("ChannelDefaultKey=" + base64(std::string(32, '\x5a')) + "\r\n");
  start();
  AxControl first, second;
  EXPECT_EQ(AxChannelSymmEncrypt(&first, "SEED", "", "hello"), nullptr);
  EXPECT_EQ(first.lastError, AXERR_INVALID_INPUT) << "no key of its own, and no configured one";

  // Generating a key also stores it in the object. The channel methods use that key when their key
  // argument is empty or null, and the returned text lets the test check which key was used.
  const std::string key = take(AxGenSymmetricKey(&first, "SEED"));
  const std::string sealed = take(AxChannelSymmEncrypt(&first, "SEED", "", "first's text"));
  EXPECT_EQ(take(AxSymmDecrypt(&first, "SEED", key.c_str(), sealed.c_str(), 1)), "first's text");
  EXPECT_EQ(AxChannelSymmDecrypt(&second, "SEED", "", sealed.c_str()), nullptr);
  EXPECT_EQ(second.lastError, AXERR_INVALID_INPUT) << "the other object reads nothing";

  // The second one's own key changes nothing for the first.
  const std::string planted = take(AxGenSymmetricKey(&second, "SEED"));
  // Were the two keys equal, the checks that follow could not tell whose key was used, so the test
  // stops here.
  ASSERT_NE(planted, key);
  const std::string again = take(AxChannelSymmEncrypt(&first, "SEED", nullptr, "still first's"));
  EXPECT_EQ(take(AxSymmDecrypt(&first, "SEED", key.c_str(), again.c_str(), 1)), "still first's");
  EXPECT_EQ(AxSymmDecrypt(&second, "SEED", planted.c_str(), again.c_str(), 1), nullptr);
  // A key in the argument goes before the object's own: the second object holds a different key
  // and still reads the text.
  EXPECT_EQ(take(AxChannelSymmDecrypt(&second, "SEED", key.c_str(), again.c_str())), "still first's")
      << "a key given by the page serves any object";
}

TEST(ChannelCipher, OnlyThe128BitCiphersCarryAChannel) {
  for (const char* name : {"SEED", "seed", "NEAT"}) EXPECT_TRUE(AxChannelCipherAccepted(name)) << name;
  // Triple DES, RC2 and DES are refused here although the symmetric methods accept them. The name
  // must match as a whole, so "SEED " with its trailing blank fails.
  for (const char* name : {"3DES", "RC2", "DES", "AES", "", "SEED "})
    EXPECT_FALSE(AxChannelCipherAccepted(name)) << name;
  EXPECT_FALSE(AxChannelCipherAccepted(nullptr));
}

TEST_F(ControlCrypto, FilePairEncryptsWithAFreshIvAndReverses) {
  start();
  const std::string key = base64(std::string(24, 'K') + std::string(8, 'I'));
  const std::string path = drive_.file("doc.txt");
  const char* page = "C:\\doc.txt";  // the page's name for it
  const std::string content(70000, 'x');
  tk_test::write_bytes(path, content);
  // Null is the result of a success as well as of a failure in the file methods, so the error code
  // is what tells them apart.
  EXPECT_EQ(AxFileEncipher(&c_, "3DES", key.c_str(), page), nullptr);
  ASSERT_EQ(c_.lastError, 0);
  ASSERT_EQ(ui_.boxes.size(), 1u) << "the person is asked with both files shown";
  EXPECT_NE(ui_.boxes[0].text.find("C:\\doc.txt.enc"), std::string::npos);
  // One wait was shown, and none is still open once the method has returned.
  EXPECT_EQ(ui_.waits.size(), 1u);
  EXPECT_EQ(ui_.open_waits, 0);
  const std::string sealed = tk_test::read_bytes(path + ".enc");
  // 70000 is a multiple of the 8-byte block, so the padding adds a whole block: 8 + 70000 + 8 =
  // 70016 bytes.
  ASSERT_EQ(sealed.size(), 8u + 70000u + 8u);  // IV, then the padded ciphertext
  EXPECT_EQ(sealed.find(std::string(64, 'x')), std::string::npos);
  // Two runs draw two IVs.
  AxFileEncipher(&c_, "3DES", key.c_str(), page);
  // The key text is the same in both runs, including its last 8 bytes, so the IV at the head of
  // the file does not come from there.
  EXPECT_NE(tk_test::read_bytes(path + ".enc").substr(0, 8), sealed.substr(0, 8));

  // With the original gone, the content found after the decryption can only have been written by
  // it. The target's name is the source's without ".enc".
  std::remove(path.c_str());
  EXPECT_EQ(AxFileDecipher(&c_, "3DES", key.c_str(), "C:\\doc.txt.enc"), nullptr);
  ASSERT_EQ(c_.lastError, 0);
  EXPECT_EQ(tk_test::read_bytes(path), content);
  // The wrong key is refused and writes nothing.
  tk_test::write_bytes(drive_.file("other.enc"), tk_test::read_bytes(path + ".enc"));
  AxFileDecipher(&c_, "3DES", base64(std::string(32, 'z')).c_str(), "C:\\other.enc");
  EXPECT_EQ(c_.lastError, 30033);
  EXPECT_EQ(tk_test::read_bytes(drive_.file("other")), "");
  // No key and no session key: refused, not a copy under a built-in key.
  AxFileEncipher(&c_, "SEED", "", page);
  EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT);

  // The person's no leaves both files as they were; a place that is never
  // a page's is refused before anyone is asked.
  ui_.boxes.clear();
  ui_.answers = {ui::kIdCancel};
  tk_test::write_bytes(path + ".enc", "older");
  AxFileEncipher(&c_, "3DES", key.c_str(), page);
  EXPECT_EQ(c_.lastError, AXERR_USER_CANCEL);
  EXPECT_EQ(tk_test::read_bytes(path + ".enc"), "older");
  ui_.boxes.clear();
  // The first name reaches the Windows directory through a trailing dot, which Windows drops from
  // a directory name. "doc.txt" has no full path, and the last entry is the toolkit's own settings
  // file.
  for (const char* refused : {"C:\\windows.\\win.ini", "C:\\Windows\\win.ini", "doc.txt",
                              "C:\\Program Files\\Travo\\TravoMOVRA-SelvaneUniv\\AxMOVRA.ini"}) {
    AxFileEncipher(&c_, "3DES", key.c_str(), refused);
    EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT) << refused;
    AxFileDecipher(&c_, "3DES", key.c_str(), refused);
    EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT) << refused;
  }
  EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(ControlCrypto, TrialSignaturesVerifyFromTheirKeyFiles) {
  configure("TrialRsaPublicKeyFile=C:\\rsa.key\r\nTrialKcdsaPublicKeyFile=C:\\kcdsa.key\r\n"
            "TrialKcdsaParamFile=C:\\kcdsa.par\r\nTrialKcdsaSignatureFile=C:\\kcdsa.sig\r\n");
  start();
  for (const char* digest : {"SHA1", "HAS160"}) {
    // Signing makes a new key and leaves its public part in the configured file. Verification gets
    // no key as an argument, so each check must come before the next signing of the same kind.
    const std::string rsa = take(AxRSASignGen(&c_, 1024, digest, "signed text"));
    EXPECT_EQ(take(AxRSAVerifyGen(&c_, digest, rsa.c_str(), "signed text")), "signed text") << digest;
    EXPECT_EQ(AxRSAVerifyGen(&c_, digest, rsa.c_str(), "other text"), nullptr) << digest;
    const std::string kcdsa = take(AxKCDSASignGen(&c_, 1024, digest, "signed text"));
    EXPECT_EQ(take(AxKCDSAVerify(&c_, digest, kcdsa.c_str(), "signed text")), "signed text") << digest;
    EXPECT_EQ(AxKCDSAVerify(&c_, digest, kcdsa.c_str(), "other text"), nullptr) << digest;
    // The signature file holds the raw bytes of the signature that the method returns as Base64.
    EXPECT_EQ(base64(tk_test::read_bytes(drive_.file("kcdsa.sig"))), kcdsa);
  }
  // "SHA1" is compared exactly: "sha1" signs with HAS-160.
  const std::string lower = take(AxRSASignGen(&c_, 1024, "sha1", "t"));
  EXPECT_EQ(AxRSAVerifyGen(&c_, "SHA1", lower.c_str(), "t"), nullptr);
  // The same signature passes under the other digest, so the refusal before it came from the
  // digest name. This success must also leave the error code at 0, whatever the refusal set.
  EXPECT_EQ(take(AxRSAVerifyGen(&c_, "HAS160", lower.c_str(), "t")), "t");
  EXPECT_EQ(c_.lastError, 0);
}

// A failure is the page's to read; a size no key is made in is refused,
// never replaced by another.
TEST_F(ControlCrypto, TrialFailuresReachTheErrorCode) {
  configure("TrialRsaPublicKeyFile=C:\\rsa.key\r\nTrialKcdsaPublicKeyFile=C:\\kcdsa.key\r\n"
            "TrialKcdsaParamFile=C:\\kcdsa.par\r\nTrialKcdsaSignatureFile=C:\\kcdsa.sig\r\n");
  start();
  for (int bits : {-5, 0, 1000, 1000000}) {
    EXPECT_EQ(AxRSASignGen(&c_, bits, "SHA1", "t"), nullptr) << bits;
    EXPECT_NE(c_.lastError, 0) << bits;
    // Cleared so that the KCDSA call has to report its own failure and not the one RSA left
    // behind.
    c_.lastError = 0;
    EXPECT_EQ(AxKCDSASignGen(&c_, bits, "SHA1", "t"), nullptr) << bits;
    EXPECT_NE(c_.lastError, 0) << bits;
  }
  // None of the refused sizes got as far as leaving a signature in the file.
  EXPECT_EQ(tk_test::read_bytes(drive_.file("kcdsa.sig")), "");
  EXPECT_EQ(AxRSAVerifyGen(&c_, "SHA1", "not base64 at all!", "t"), nullptr);
  EXPECT_NE(c_.lastError, 0);
}

TEST_F(ControlCrypto, KeyFilesLeaveTheClearOnlyWhenConfigured) {
  const std::string keyFile = tk_test::data_path("pki") +
                              "/NPKI/yessign/USER/cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,"
                              "o=yessign,c=KR/signPri.key";
  tk_test::write_bytes(drive_.file("signPri.key"), tk_test::read_bytes(keyFile));
  configure("TrialDecryptedKeyFile=C:\\dec.key\r\nTrialVidRandomFile=C:\\r.dat\r\nTrialEncryptedKeyFile=C:\\enc.key\r\n");
  start();
  PasswordScript dialogs;
  dialogs.typed = {"Npki#Test01"};
  // All output files are configured, but AllowPlainKeyExport is not, and that alone ends the call.
  // The queued password stays unused, and the one passed as an argument does not help.
  EXPECT_EQ(AxDecryptPrikey(&c_, "C:\\signPri.key", "ignored"), 70001);
  EXPECT_EQ(dialogs.prompts, 0);
  EXPECT_TRUE(ui_.boxes.empty()) << "nothing is asked for what the configuration refuses";
  // A file that does not exist gives the same code, so the answer reveals nothing about the disk.
  EXPECT_EQ(AxDecryptPrikey(&c_, "C:\\none.key", nullptr), 70001);
  dialogs.typed = {};
  // Encrypting does not need AllowPlainKeyExport: the call gets as far as the password prompt,
  // where the empty queue cancels it.
  EXPECT_EQ(AxEncryptPrikey(&c_, "C:\\signPri.key", "PBE_ENCALGO_SHA1SEED"), AXERR_USER_CANCEL);
  EXPECT_EQ(c_.lastError, AXERR_USER_CANCEL);

  configure("AllowPlainKeyExport=1\r\n");
  AxReloadCryptoConfig();
  // The person is asked before the page's file is opened, with its full
  // name: whether a file exists is nothing a page learns alone.
  ui_.boxes.clear();
  // One refusal for each of the two calls below. The second names a file that does not exist and
  // must look the same to the page as the first.
  ui_.answers = {ui::kIdCancel, ui::kIdCancel};
  dialogs.prompts = 0;
  EXPECT_EQ(AxDecryptPrikey(&c_, "C:\\signPri.key", nullptr), AXERR_USER_CANCEL);
  EXPECT_EQ(AxDecryptPrikey(&c_, "C:\\none.key", nullptr), AXERR_USER_CANCEL);
  ASSERT_EQ(ui_.boxes.size(), 2u);
  EXPECT_NE(ui_.boxes[0].text.find("C:\\signPri.key"), std::string::npos);
  // The password prompt comes after the person's consent, so a refusal there means no password is
  // asked for.
  EXPECT_EQ(dialogs.prompts, 0);
  EXPECT_EQ(AxDecryptPrikey(&c_, "C:\\Program Files\\NPKI\\signPri.key", nullptr), 70001);
  EXPECT_EQ(AxDecryptPrikey(&c_, "\\\\server\\share\\signPri.key", nullptr), 70001);
  EXPECT_EQ(ui_.boxes.size(), 2u) << "refused places are never asked about";
  dialogs.typed = {"Npki#Test01"};
  ASSERT_EQ(AxDecryptPrikey(&c_, "C:\\signPri.key", nullptr), 0);
  const std::string plain = tk_test::read_bytes(drive_.file("dec.key"));
  EXPECT_GT(plain.size(), 100u);
  // Decrypting writes a second file beside the clear key, the 20-byte random value stored with it.
  EXPECT_EQ(tk_test::read_bytes(drive_.file("r.dat")).size(), 20u);
  // The clear key goes back under a new password and opens again.
  dialogs.typed = {"New#Pass01"};
  ASSERT_EQ(AxEncryptPrikey(&c_, "C:\\dec.key", "PBE_ENCALGO_SHA1SEED"), 0);
  // Emptied so that the comparison below can succeed only if the second decryption writes the
  // clear key again.
  tk_test::write_bytes(drive_.file("dec.key"), "");
  dialogs.typed = {"New#Pass01"};
  ASSERT_EQ(AxDecryptPrikey(&c_, "C:\\enc.key", nullptr), 0);
  EXPECT_EQ(tk_test::read_bytes(drive_.file("dec.key")), plain);
  dialogs.typed = {};
  // The algorithm name "x" does not end the call before the password prompt; the cancel there
  // decides the result.
  EXPECT_EQ(AxEncryptPrikey(&c_, "C:\\dec.key", "x"), AXERR_USER_CANCEL);
}

}  // namespace
