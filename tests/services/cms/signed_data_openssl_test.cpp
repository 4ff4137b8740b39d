// Signed messages between the toolkit and the OpenSSL command line, both
// ways: OpenSSL verifies our RSA messages under every digest it knows,
// attached and detached; we verify what `openssl cms -sign` writes, with
// and without signed attributes, signers named by key identifier, and
// certificates left out. Native only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cms_fixture.h"
#include "command.h"
#include "foundation/asn1/pdu_value.h"

namespace cms_test {
namespace {

// Each exchange passes through files in a temporary directory: one side writes a message, the
// other reads it, and the exit status or return code is compared with what the case expects. Our
// messages come from build() or gen() and go to the command line; OpenSSL's come from
// openssl_sign() and go to the toolkit's verify(). Altered content is tried as well, so that a
// verifier accepting everything would fail. The options must be set before one of our messages is
// built, since they decide which certificates and content it carries.
const Bytes kContent = tk_test::bytes_of("content that OpenSSL signs and checks\r\nline two\n");

class OpensslCms : public SignedDataTest {
 protected:
  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.file(name);
    EXPECT_EQ(plat::write_file(path, bytes), plat::FileStatus::ok);
    return path;
  }

  // The key file is handed to OpenSSL as DER through -keyform, but the signer's certificate is
  // converted to PEM first.
  std::string pem_cert(const std::string& id) {
    const std::string pem = dir_.file(id + ".pem");
    const auto r = peers_test::run({"openssl", "x509", "-inform", "DER", "-in",
                                    tk_test::data_path("pki/certs/" + id + ".der"), "-out", pem});
    EXPECT_EQ(r.status, 0) << r.output;
    return pem;
  }

  // A message by user01 under explicit codes, straight from the builder.
  Bytes build(int pkAlg, int hashAlg) {
    const Bytes key = private_key(kUser01);
    const auto cert = asn1::decode<asn1::Certificate>(sign_cert(kUser01), nullptr);
    tk::WorkingWorld world(ctx());
    T_CMS_CERT_SET* set = nullptr;
    // The null argument is the CA list: the set holds the signer's certificate alone, which is
    // enough for options(2, ...).
    EXPECT_EQ(T_MakeSignedDataCertSet(ctx()->verifyCtx, world.get(), nullptr, cert.get(), &set), 0);
    CSSM_DATA k = data_of(key), body = data_of(kContent), out{0, nullptr};
    EXPECT_EQ(T_EncodeSignedData(ctx()->verifyCtx, &k, set, nullptr, pkAlg, hashAlg, -1, nullptr,
                                 &body, &out),
              0);
    // The encoder reads the set, so it is released only after encoding, and with the same world it
    // was made in.
    TI_FreeCmsCertSet(ctx(), world.get(), set);
    return take(out);
  }

  // -noverify skips the check of the signer's certificate chain, so the exit status speaks for the
  // signature and content only. The result is returned unjudged because one caller expects a
  // failure.
  peers_test::CommandResult openssl_verify(const Bytes& message, const Bytes* detached) {
    std::vector<std::string> argv{"openssl",
                                  "cms",
                                  "-verify",
                                  "-inform",
                                  "DER",
                                  "-binary",
                                  "-noverify",
                                  "-in",
                                  write("ours.p7", message),
                                  "-out",
                                  dir_.file("out.bin")};
    // Without -content OpenSSL has to find the content inside the message.
    if (detached != nullptr) {
      argv.push_back("-content");
      argv.push_back(write("content.bin", *detached));
    }
    return peers_test::run(argv);
  }

  Bytes openssl_sign(const std::vector<std::string>& flags) {
    // -binary keeps the content as it is. kContent ends in a bare line feed, which text conversion
    // would turn into CR LF, and the digest would then no longer fit kContent.
    std::vector<std::string> argv{"openssl",  "cms",
                                  "-sign",    "-binary",
                                  "-outform", "DER",
                                  "-in",      write("content.bin", kContent),
                                  "-signer",  pem_cert("user01-sign"),
                                  "-keyform", "DER",
                                  "-inkey",   tk_test::data_path("pki/keys/user01-sign.p8"),
                                  "-out",     dir_.file("theirs.p7")};
    // With no flags OpenSSL would write a detached message with signed attributes and the signer's
    // certificate; the flags switch these defaults.
    argv.insert(argv.end(), flags.begin(), flags.end());
    const auto r = peers_test::run(argv);
    EXPECT_EQ(r.status, 0) << r.output;
    Bytes out;
    EXPECT_EQ(plat::read_file(dir_.file("theirs.p7"), out), plat::FileStatus::ok);
    return out;
  }

  // File names are fixed, so a later write replaces an earlier one: content.bin holds kContent for
  // one call and the other content for the next.
  tk_test::TempDir dir_;
};

TEST_F(OpensslCms, OpensslVerifiesOurRsaMessages) {
  struct Case {
    int pkAlg, hashAlg;
    const char* what;
  } cases[] = {
      {1, 1, "MD5"}, {2, 2, "SHA-1"}, {8, 6, "SHA-256"}, {9, 7, "SHA-384"}, {10, 8, "SHA-512"}};
  const Bytes other = tk_test::bytes_of("other content");
  for (const Case& c : cases) {
    for (const int carried : {1, 0}) {
      SCOPED_TRACE(testing::Message() << c.what << (carried ? " attached" : " detached"));
      // Value 2 puts the signer's certificate into the message, where OpenSSL must find it, as the
      // command names no certificate file.
      options(2, carried);
      const Bytes message = build(c.pkAlg, c.hashAlg);
      const Bytes* detached = carried ? nullptr : &kContent;
      auto r = openssl_verify(message, detached);
      EXPECT_EQ(r.status, 0) << r.output;
      // Only a detached message lets the content be swapped from outside.
      if (!carried) {
        r = openssl_verify(message, &other);
        EXPECT_NE(r.status, 0) << "OpenSSL accepted other content";
      }
    }
  }
}

TEST_F(OpensslCms, OtherFamiliesParseAsAsn1) {
  // Value 1 also includes the CA certificates, and gen() refuses with 60014 if no list is given.
  options(1, 1);
  struct Case {
    const Signer* signer;
    const char* ca;
  } cases[] = {{&kUser11, "travo-ca"}, {&kUser12, "travo-ca"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signer->name);
    // The list is a DER sequence of certificates, here with a single entry.
    const Bytes cas = [&] {
      asn1::PCaPubs list{*asn1::decode<asn1::Certificate>(cert_of(c.ca), nullptr)};
      Bytes out;
      EXPECT_TRUE(asn1::encode(list, out));
      return out;
    }();
    Bytes message;
    ASSERT_EQ(gen(*c.signer, kContent, message, &cas), 0);
    const auto r = peers_test::run(
        {"openssl", "asn1parse", "-inform", "DER", "-in", write("family.p7", message)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(":pkcs7-signedData"), std::string::npos) << r.output;
    // asn1parse only walks tags and lengths; -cmsout makes OpenSSL decode the file written above
    // as a CMS structure.
    const auto p = peers_test::run(
        {"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", dir_.file("family.p7")});
    EXPECT_EQ(p.status, 0) << p.output;
  }
}

TEST_F(OpensslCms, WeVerifyOpensslMessages) {
  const Bytes cert = sign_cert(kUser01);
  const Bytes other = tk_test::bytes_of("other content");
  // attached and withCert restate what the flags do and must change with them: attached goes with
  // -nodetach, and withCert is false only for -nocerts.
  struct Case {
    std::vector<std::string> flags;
    bool attached;
    bool withCert;  // the message carries the signer's certificate
  } cases[] = {
      {{"-md", "sha256"}, false, true},
      {{"-md", "sha1"}, false, true},
      {{"-md", "sha512", "-nodetach"}, true, true},
      {{"-noattr", "-md", "sha256"}, false, true},
      {{"-noattr", "-md", "sha1", "-nodetach"}, true, true},
      {{"-keyid", "-md", "sha384"}, false, true},
      {{"-nocerts", "-md", "sha256"}, false, false},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const auto& f : c.flags) what += f + " ";
    SCOPED_TRACE(what);
    const Bytes message = openssl_sign(c.flags);
    const asn1::SignedData sd = signed_data_of(message);
    // Stops here on a wrong count, because front() is used below.
    ASSERT_EQ(sd.signerInfos.size(), 1u);
    // OpenSSL names rsaEncryption and leaves the digest to digestAlgorithm.
    EXPECT_EQ(sd.signerInfos.front().signatureAlgorithm.algorithm.text(), "1.2.840.113549.1.1.1");
    const Bytes* given = c.withCert ? nullptr : &cert;
    if (c.attached) {
      EXPECT_EQ(verify(message, nullptr, given), 0);
      CSSM_DATA m = data_of(message), out{0, nullptr};
      EXPECT_EQ(T_GetSignedDataContent(ctx(), &m, &out), 0);
      EXPECT_EQ(take(out), kContent);
    } else {
      // With the content neither in the message nor passed in, verification ends with 60017.
      EXPECT_EQ(verify(message, nullptr, given), 60017);
      EXPECT_EQ(verify(message, &kContent, given), 0);
      const int tampered = verify(message, &other, given);
      EXPECT_NE(tampered, 0);
      // Signed attributes put the signature over themselves and tie in the content by its digest,
      // so other content must give exactly 50024. For the detached -noattr message any non-zero
      // code will do.
      if (sd.signerInfos.front().signedAttrs) {
        EXPECT_EQ(tampered, 50024);
      }
    }
    // The content is supplied, so the absent certificate alone causes 60016.
    if (!c.withCert) {
      EXPECT_EQ(verify(message, &kContent, nullptr), 60016);
    }
  }
}

}  // namespace
}  // namespace cms_test
