// Signed-and-enveloped data between parties of the test PKI: our messages
// open in an independent model (pyasn1-modules and cryptography) and its
// messages open here; the layout, the fresh key per message, the sender's
// certificate from the message or the caller.
#include <gtest/gtest.h>

#include "cms_fixture.h"
#include "command.h"
#include "foundation/asn1/cms_enveloped.h"
#include "plat/file.h"
#include "services/cms/cms_options.h"
#include "services/cms/signed_enveloped.h"

namespace cms_test {
namespace {

// The plaintext that make() seals. A successful open() has to hand it back byte for byte.
const Bytes kContent = bytes_of("signed and enveloped content of the test PKI");

// Decodes in two steps: the outer ContentInfo names the type by its OID, then its content is
// decoded again as the inner structure. A function that returns a value cannot use ASSERT macros,
// so a failed inner decode is recorded with EXPECT and an empty structure is returned.
asn1::SignedAndEnvelopedData sed_of(const Bytes& message) {
  auto info = asn1::decode<asn1::ContentInfo>(message, "ContentInfo");
  EXPECT_TRUE(info && info->contentType == asn1::oids::kSignedAndEnvelopedData);
  auto sed = asn1::decode<asn1::SignedAndEnvelopedData>(info->content->encoding, "SED");
  EXPECT_NE(sed, nullptr);
  return sed ? *sed : asn1::SignedAndEnvelopedData{};
}

// Round trips run through make() and open(), which share the fixture's context. Options set with
// T_SetCMSOptions apply to the messages made after them, and session_key() reads back the content
// key that the latest make() or open() left in that context, so the order of calls matters.
class SignedEnveloped : public CmsTest {
 protected:
  // The sender's key goes in encrypted, together with its password; the recipients contribute only
  // their certificates. The toolkit's return code is passed on unchecked, so each caller has to
  // assert it.
  int make(const Party& from, const std::vector<const Party*>& to, Bytes& out) {
    Recipients list(ctx());
    for (const Party* p : to) list.add(p->cert);
    const CSSM_DATA key = data_of(from.key), cert = data_of(from.cert), content = data_of(kContent);
    OwnedData message;
    const int rc = T_GenSignedAndEnvelopedData(ctx(), from.password.c_str(), &key, &cert, nullptr,
                                               list.head(), &content, &message);
    out = message.bytes();
    return rc;
  }
  // A null senderCert means that the signer's certificate has to come from the message itself. The
  // content is overwritten on failure too, which lets a test check that a refused message hands
  // out no plaintext.
  int open(const Party& recipient, const Bytes& message, const Bytes* senderCert, Bytes& content) {
    const CSSM_DATA m = data_of(message), key = data_of(recipient.key),
                    cert = data_of(recipient.cert);
    // A named variable, because the call below takes its address. The empty value only fills the
    // null case and is not passed on.
    const CSSM_DATA s = senderCert ? data_of(*senderCert) : CSSM_DATA{0, nullptr};
    OwnedData out;
    const int rc = T_VerifySignedAndEnvelopedData(ctx(), &m, recipient.password.c_str(), &key,
                                                  &cert, senderCert ? &s : nullptr, &out);
    content = out.bytes();
    return rc;
  }
  Bytes session_key() {
    OwnedData key;
    EXPECT_EQ(T_GetSessionKey(ctx(), &key, nullptr), 0);
    return key.bytes();
  }

  const Party sender = party("user01", "sign");
  // The recipients use their "km" pairs. The KCDSA test below takes the "sign" pair of user11, a
  // different key of the same user.
  const Party gpki02 = party("gpki02", "km");
  const Party km11 = party("user11", "km");
};

TEST_F(SignedEnveloped, LayoutAndAFreshKeyPerMessage) {
  ASSERT_EQ(T_SetCMSOptions(ctx(), 2, 1, 2, 1, 1), 0);  // SHA-1, 3DES, signer only
  Bytes first, second, content;
  ASSERT_EQ(make(sender, {&gpki02, &km11}, first), 0);
  // Copied now, because the next make() replaces the key in the context.
  const Bytes firstKey = session_key();
  ASSERT_EQ(make(sender, {&gpki02, &km11}, second), 0);
  EXPECT_NE(session_key(), firstKey);

  const asn1::SignedAndEnvelopedData sed = sed_of(second);
  EXPECT_EQ(sed.version.to_int64(), 1);
  // The inner content type repeats the signedAndEnvelopedData identifier of the outer ContentInfo;
  // it is not the plain data type, which ends in 7.1.
  EXPECT_EQ(sed.encryptedContentInfo.contentType.text(), "1.2.840.113549.1.7.4");
  EXPECT_EQ(sed.encryptedContentInfo.contentEncryptionAlgorithm.algorithm.text(),
            "1.2.840.113549.3.7");
  // Fatal on a mismatch, since the next check indexes the second recipient.
  ASSERT_EQ(sed.recipientInfos.size(), 2u);
  EXPECT_EQ(std::get<0>(sed.recipientInfos[1].value).version.to_int64(), 1);
  EXPECT_EQ(sed.digestAlgorithms.at(0).algorithm.text(), "1.3.14.3.2.26");
  EXPECT_EQ(sed.signerInfos.at(0).signatureAlgorithm.algorithm.text(), "1.2.840.113549.1.1.5");
  ASSERT_TRUE(sed.certificates.has_value());
  EXPECT_EQ(sed.certificates->size(), 1u);

  // Both recipients open it; opening keeps the message's key.
  for (const Party* r : {&gpki02, &km11}) {
    ASSERT_EQ(open(*r, first, nullptr, content), 0);
    EXPECT_EQ(content, kContent);
    // The context last held the second message's key, so finding firstKey here shows that opening
    // put the key of the opened message in its place.
    EXPECT_EQ(session_key(), firstKey);
  }
}

TEST_F(SignedEnveloped, SenderCertificateFromTheCaller) {
  ASSERT_EQ(T_SetCMSOptions(ctx(), 2, 10, 0, 1, 1), 0);  // no certificates
  Bytes message, content;
  ASSERT_EQ(make(sender, {&gpki02}, message), 0);
  EXPECT_FALSE(sed_of(message).certificates.has_value());
  // Neither the message nor the caller supplies a certificate, so the signature cannot be checked;
  // the next call differs only in supplying it.
  EXPECT_EQ(open(gpki02, message, nullptr, content), 60016);
  EXPECT_EQ(open(gpki02, message, &sender.cert, content), 0);
  EXPECT_EQ(content, kContent);
  const Party other = party("user03", "sign");
  // A valid certificate of another user does not match the signer, and the decrypted content must
  // be withheld even though the recipient's key was right.
  EXPECT_NE(open(gpki02, message, &other.cert, content), 0);
  EXPECT_TRUE(content.empty());
  // The sender's certificate is right here, but km11 is not among the recipients.
  EXPECT_EQ(open(km11, message, &sender.cert, content), 60028);
}

TEST_F(SignedEnveloped, KcdsaSenderSignsWithSha1) {
  ASSERT_EQ(T_SetCMSOptions(ctx(), 2, 10, 2, 1, 1), 0);
  const Party kcdsa = party("user11", "sign");
  Bytes message, content;
  ASSERT_EQ(make(kcdsa, {&gpki02}, message), 0);
  const asn1::SignedAndEnvelopedData sed = sed_of(message);
  // The signature algorithm names KCDSA with SHA-1 as one identifier, while the digest list names
  // SHA-1 alone; both have to agree on the hash.
  EXPECT_EQ(sed.signerInfos.at(0).signatureAlgorithm.algorithm.text(), "1.2.410.200004.1.9");
  EXPECT_EQ(sed.digestAlgorithms.at(0).algorithm.text(), "1.3.14.3.2.26");
  ASSERT_EQ(open(gpki02, message, nullptr, content), 0);
  EXPECT_EQ(content, kContent);
}

#ifndef _WIN32
// The independent model, both ways (native only: Python).
class SignedEnvelopedPeer : public SignedEnveloped {
 protected:
  // Returns the path so that a call can stand directly in the model's argument list. A repeated
  // name overwrites the earlier file.
  std::string put(const std::string& name, const Bytes& b) {
    const std::string path = dir_.file(name);
    EXPECT_EQ(plat::write_file(path, b), plat::FileStatus::ok);
    return path;
  }
  // Takes the arguments by value, since the interpreter and the script are inserted in front of
  // the caller's list.
  peers_test::CommandResult model(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/python3", TK_CMS_TEST_DIR "/sed_reference.py"});
    return peers_test::run(args);
  }
  tk_test::TempDir dir_;
};

TEST_F(SignedEnvelopedPeer, OursOpenInTheModelAndTheModelsOpenHere) {
  ASSERT_EQ(T_SetCMSOptions(ctx(), 2, 1, 2, 1, 1), 0);
  Bytes ours, content;
  ASSERT_EQ(make(sender, {&gpki02}, ours), 0);
  // The model gets the unencrypted key, as no password is passed to it. The last path is the
  // output, which the model itself creates.
  auto r = model({"open", put("ours.der", ours), put("key.der", gpki02.clearKey),
                  put("sender.der", sender.cert), dir_.file("plain")});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(tk_test::file_bytes(dir_.file("plain")), kContent);

  r = model({"make", put("sender.der", sender.cert), put("skey.der", sender.clearKey),
             put("recipient.der", km11.cert), put("content", kContent), dir_.file("theirs.der")});
  ASSERT_EQ(r.status, 0) << r.output;
  // Passing no sender certificate also requires the model's message to carry one.
  ASSERT_EQ(open(km11, tk_test::file_bytes(dir_.file("theirs.der")), nullptr, content), 0);
  EXPECT_EQ(content, kContent);
}
#endif

}  // namespace
}  // namespace cms_test
