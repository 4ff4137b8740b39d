// Enveloped and digested data between this toolkit and the OpenSSL command
// line (native only): OpenSSL's messages open here and ours open there.
// Two departures are part of the message format: OAEP is named by
// rsaEncryption with RSAES-OAEP-params, which OpenSSL reads as PKCS#1 v1.5,
// and RC2 parameters carry no version, which OpenSSL does not read.
#include <gtest/gtest.h>

#include "cms_fixture.h"
#include "command.h"
#include "plat/file.h"
#include "services/cms/digested_data.h"
#include "services/cms/enveloped_data.h"
#include "services/cms/session_key.h"

namespace cms_test {
namespace {

// Both directions are compared with these bytes, final newline included, so a line-ending change
// on either side fails the test.
const Bytes kContent = bytes_of("content between this toolkit and OpenSSL\n");

// The two sides exchange messages as files in one temporary directory. File names are reused, so a
// step has to read its file before the next round overwrites it.
class OpensslEnveloping : public CmsTest {
 protected:
  std::string put(const std::string& name, const Bytes& b) {
    const std::string path = dir_.file(name);
    EXPECT_EQ(plat::write_file(path, b), plat::FileStatus::ok);
    return path;
  }
  // Naming a provider stops OpenSSL from loading the default one by itself, so both are named:
  // legacy for old ciphers such as single DES and RC2, default for the rest.
  peers_test::CommandResult openssl(std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    for (const char* p : {"-provider", "legacy", "-provider", "default"}) args.push_back(p);
    return peers_test::run(args);
  }
  // The DER file is written while the argument list is built, before the command runs. A failed
  // conversion is reported, but the path is still returned.
  std::string pem_cert(const Party& p) {
    const auto r = openssl(
        {"x509", "-inform", "DER", "-in", put("c.der", p.cert), "-out", dir_.file("c.pem")});
    EXPECT_EQ(r.status, 0) << r.output;
    return dir_.file("c.pem");
  }
  tk_test::TempDir dir_;
  const Party user01 = party("user01", "km");
};

TEST_F(OpensslEnveloping, OpensslMessagesOpenHere) {
  // OpenSSL's options, with the oaep value the toolkit's context gets for that message.
  const std::vector<std::pair<std::vector<std::string>, int>> cases = {
      {{"-des3"}, 0},
      {{"-seed"}, 0},
      {{"-des"}, 0},
      {{"-rc2-40"}, 0},
      {{"-des3", "-keyopt", "rsa_padding_mode:oaep"}, 1}};
  const std::string cert = pem_cert(user01);
  const std::string in = put("content", kContent);
  for (const auto& [options, oaep] : cases) {
    SCOPED_TRACE(options.front() + (oaep ? " oaep" : ""));
    // Without -binary OpenSSL would turn the newline into CR LF before encrypting.
    std::vector<std::string> args{"cms", "-encrypt", "-binary",          "-in",    in,  "-outform",
                                  "DER", "-out",     dir_.file("m.der"), "-recip", cert};
    // The options go last because -keyopt applies to the recipient named before it; ahead of
    // -recip it would have none.
    args.insert(args.end(), options.begin(), options.end());
    const auto r = openssl(args);
    ASSERT_EQ(r.status, 0) << r.output;
    vctx()->oaep = oaep;
    const Bytes message = tk_test::file_bytes(dir_.file("m.der"));
    const CSSM_DATA key = data_of(user01.key), c = data_of(user01.cert), m = data_of(message);
    OwnedData out;
    ASSERT_EQ(T_DecryptEnvelopedData(ctx(), user01.password.c_str(), &key, &c, &m, &out), 0);
    EXPECT_EQ(out.bytes(), kContent);
  }
}

TEST_F(OpensslEnveloping, OurMessagesOpenInOpenssl) {
  // The key in the clear, since the command is given no password.
  const std::string key = put("key.der", user01.clearKey);
  const std::string cert = pem_cert(user01);
  for (int cipher : {0, 1, 10}) {
    SCOPED_TRACE(cipher);
    // The context holds its session key between calls, so the previous round's key is dropped
    // before the cipher changes.
    T_ClearSessionKey(vctx());
    vctx()->contentCipher = cipher;
    Recipients list(ctx());
    const CSSM_DATA content = data_of(kContent);
    OwnedData out;
    // add() returns the list itself, so head() is read after the append has set it.
    ASSERT_EQ(T_GenEnvelopedData(ctx(), list.add(user01.cert).head(), &content, &out), 0);
    const auto r =
        openssl({"cms", "-decrypt", "-inform", "DER", "-in", put("ours.der", out.bytes()), "-inkey",
                 key, "-keyform", "DER", "-recip", cert, "-out", dir_.file("plain")});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(tk_test::file_bytes(dir_.file("plain")), kContent);
  }
}

TEST_F(OpensslEnveloping, DigestedDataBothWays) {
  const std::string in = put("content", kContent);
  // The toolkit's digest code beside OpenSSL's name for the same digest.
  for (const auto& [code, md] : {std::pair{2, "sha1"}, std::pair{6, "sha256"}}) {
    SCOPED_TRACE(md);
    auto r = openssl({"cms", "-digest_create", "-binary", "-in", in, "-md", md, "-outform", "DER",
                      "-out", dir_.file("d.der")});
    ASSERT_EQ(r.status, 0) << r.output;
    const Bytes theirs = tk_test::file_bytes(dir_.file("d.der"));
    const CSSM_DATA t = data_of(theirs);
    EXPECT_EQ(T_VerifyDigestedData(ctx(), &t, nullptr), 0);
    OwnedData content;
    ASSERT_EQ(T_GetDigestedDataContent(ctx(), &t, &content), 0);
    EXPECT_EQ(content.bytes(), kContent);

    // Set only after the reading half: in the sha256 round, OpenSSL's message was verified while
    // this still held 2 from the sha1 round.
    vctx()->digestAlg = code;
    const CSSM_DATA c = data_of(kContent);
    OwnedData ours;
    ASSERT_EQ(T_GenDigestedData(ctx(), &c, &ours), 0);
    r = openssl({"cms", "-digest_verify", "-inform", "DER", "-in", put("ours.der", ours.bytes()),
                 "-out", dir_.file("plain")});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(tk_test::file_bytes(dir_.file("plain")), kContent);
  }
}

}  // namespace
}  // namespace cms_test
