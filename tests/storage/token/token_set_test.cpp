// A certificate set on a PKCS#11 token through the media items: the objects
// written, read, listed and removed (only this system's), and signed data
// made and checked on the token. Against the in-memory module in every
// build and against SoftHSM2 natively, where pkcs11-tool and openssl check
// the results independently.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "foundation/asn1/cms_signed.h"
#include "foundation/asn1/codec.h"
#include "services/cms/cms_options.h"
#include "services/cms/signed_data.h"
#include "services/cms/signed_data_token.h"
#include "storage/media/cert_node.h"
#include "storage/media/media_items.h"
#include "storage/token/pkcs11_media.h"
#include "storage/token/token_deletes.h"
#include "storage/token/token_objects.h"
#include "storage/token/token_vid_random.h"
#include "token_set_fixture.h"
#ifndef _WIN32
#include "command.h"
#include "softhsm_token.h"
#endif

namespace token_test {

// Defined here and not in the fixture header, so that the header does without softhsm_token.h,
// which is included only off Windows.
bool TokenSet::softhsm_ready() {
#ifdef _WIN32
  return false;
#else
  return softhsm::softhsm_token();
#endif
}

namespace {

// Templates take the address of a class value, so each class used needs a named object.
const CK_OBJECT_CLASS kCert = CKO_CERTIFICATE, kPub = CKO_PUBLIC_KEY, kPriv = CKO_PRIVATE_KEY,
                      kData = CKO_DATA;
const CK_BBOOL kTrue = CK_TRUE;

// The attribute only borrows p; whatever it points to must live until the token call returns.
CK_ATTRIBUTE attr(CK_ATTRIBUTE_TYPE t, const void* p, std::size_t n) {
  return CK_ATTRIBUTE{t, const_cast<void*>(p), static_cast<CK_ULONG>(n)};
}
// Literal texts only: the attribute points into them.
CK_ATTRIBUTE label(const char* s) { return attr(CKA_LABEL, s, std::strlen(s)); }

// How many objects of the class and label the bound session sees.
int count(CK_OBJECT_CLASS klass, const std::string& text, const Bytes* id = nullptr) {
  T_TOKEN_STATE& s = TI_TokenState();
  // The id entry is always built but counts only when an id is given: the search gets a length of
  // 3 with it and 2 without, so the null third entry is never read.
  CK_ATTRIBUTE t[] = {attr(CKA_CLASS, &klass, sizeof klass), label(text.c_str()),
                      attr(CKA_ID, id ? id->data() : nullptr, id ? id->size() : 0)};
  EXPECT_EQ(s.functions->C_FindObjectsInit(s.session, t, id ? 3 : 2), CKR_OK);
  // One call fetches at most 16 handles, so the answer is capped there; the tests expect 0 or 1.
  CK_OBJECT_HANDLE h[16];
  CK_ULONG n = 0;
  EXPECT_EQ(s.functions->C_FindObjects(s.session, h, 16, &n), CKR_OK);
  // A search left open would make the next C_FindObjectsInit in this session fail with
  // CKR_OPERATION_ACTIVE.
  s.functions->C_FindObjectsFinal(s.session);
  return static_cast<int>(n);
}

// The name ends each test's name, as in Modules/TokenSet.ListsTheTokensCertificates/memory, so it
// has to be unique within the list of modules.
std::string module_name(const ::testing::TestParamInfo<Module>& p) { return p.param.name; }

// A copy, so the id can still be compared after the record has changed or been freed.
Bytes token_object(const T_MEDIA_INFO& mi) {
  return Bytes(mi.tokenObject.data, mi.tokenObject.data + mi.tokenObject.length);
}

TEST_P(TokenSet, WritesTheSetAsThisSystemsObjects) {
  write_signing_set();
  // Writing the set has filled the record with the raw 20-byte key identifier, by which the later
  // reads and removals find the objects.
  EXPECT_EQ(token_object(mi_), kSignId);
  // Private objects are invisible to a session that is not logged in, and count would report the
  // signing key as missing.
  ASSERT_EQ(T_LoginPkcs11Token(ctx(), kPin), 0);
  EXPECT_EQ(count(kCert, "SignCert", &kSignId), 1);
  EXPECT_EQ(count(kPub, "SignPub", &kSignId), 1);
  EXPECT_EQ(count(kPriv, "SignPri.Key", &kSignId), 1);
  // The label ends in the key identifier as lower-case hex, so the 20 bytes EE A1 D7 ... become
  // the 40 digits eea1d7...
  EXPECT_EQ(count(kData, "R4VID=eea1d7e9f85eecd8fd66342356f7d1a63ad14330"), 1);

  // Read back: the certificate as written; the key is found but stays.
  CSSM_DATA out{0, nullptr};
  ASSERT_EQ(T_ReadMediaItem(ctx(), &mi_, T_ITEM_SIGN_CERT, T_CLASS_OWN, &out), 0);
  // take frees the block and sets out back to null, which lets the same variable serve the next
  // read and gives the null check after it a meaning.
  EXPECT_EQ(take(out), data("pki/certs/user01-sign.der"));
  EXPECT_EQ(T_ReadMediaItem(ctx(), &mi_, T_ITEM_SIGN_KEY, T_CLASS_OWN, &out), 0);
  EXPECT_EQ(out.Data, nullptr);

  // The VID random travelled with the key.
  const std::string idText = "eea1d7e9f85eecd8fd66342356f7d1a63ad14330";
  // This call takes the identifier as its 40 characters of hex text, not as the 20 raw bytes.
  CSSM_DATA text{static_cast<uint32_t>(idText.size()),
                 reinterpret_cast<uint8_t*>(const_cast<char*>(idText.data()))};
  ASSERT_EQ(T_ReadPkcs11VidRandom(ctx(), kPin, nullptr, &text, &out), 0);
  EXPECT_EQ(take(out), tk_test::from_hex("6c639312b2603f33f6e9c3858f5fa0b3ade235b1"));

  // A set chosen from a list names its objects by the id's hex text.
  T_MEDIA_INFO chosen = mi_;
  // Only the copy points at idText. mi_ keeps the block the toolkit allocated, which TearDown
  // frees; the copy's pointer belongs to the string and must not be freed.
  chosen.tokenObject = T_MEDIA_BYTES{static_cast<int>(idText.size()),
                                     reinterpret_cast<uint8_t*>(const_cast<char*>(idText.data()))};
  ASSERT_EQ(T_ReadMediaItem(ctx(), &chosen, T_ITEM_SIGN_CERT, T_CLASS_OWN, &out), 0);
  EXPECT_EQ(take(out), data("pki/certs/user01-sign.der"));
  EXPECT_EQ(T_ReadMediaItem(ctx(), &chosen, T_ITEM_SIGN_KEY, T_CLASS_OWN, &out), 0);
}

TEST_P(TokenSet, WrongPinAndUnusableInput) {
  const Bytes cert = data("pki/certs/user01-sign.der");
  CSSM_DATA c = view(cert), out{0, nullptr};
  // The copy differs from mi_ in its PIN alone, so the code below can have no other cause.
  T_MEDIA_INFO wrong = mi_;
  std::strcpy(wrong.pin, "9999");
  // Through the media items a wrong PIN has this one code for writing and reading, whereas the
  // direct token calls return CKR_PIN_INCORRECT itself.
  EXPECT_EQ(T_WriteMediaItem(ctx(), &wrong, T_ITEM_SIGN_CERT, T_CLASS_OWN, &c), 130007);
  EXPECT_EQ(T_ReadMediaItem(ctx(), &wrong, T_ITEM_SIGN_KEY, T_CLASS_OWN, &out), 130007);
  // The PIN is right here, so the refusal is about the kind of item.
  EXPECT_EQ(T_WriteMediaItem(ctx(), &mi_, T_ITEM_CA_CERTS, T_CLASS_OWN, &c), 40003);

  // A certificate without a subject key identifier leaves nothing behind.
  const Bytes root = data("pki/certs/npki-root.der");
  CSSM_DATA id{0, nullptr}, r = view(root);
  // Either outcome is accepted for the root certificate; only when the call answers -1 must id
  // have stayed empty.
  const int rc = TI_WritePkcs11CertObject(cm(), 3, kPin, kDn, &id, &r);
  if (rc == -1) {
    EXPECT_EQ(id.Data, nullptr);
  }
  T_Free(ctx(), id.Data);
  id = CSSM_DATA{0, nullptr};
  const Bytes junk = {0x30, 0x03, 0x02, 0x01, 0x01};
  CSSM_DATA j = view(junk);
  // Bytes that are no certificate get a decoding code of their own, while the next call has a good
  // certificate with an unusable DN and gets -1.
  EXPECT_EQ(TI_WritePkcs11CertObject(cm(), 3, kPin, kDn, &id, &j), 50002);
  EXPECT_EQ(TI_WritePkcs11CertObject(cm(), 3, kPin, "nothing", &id, &c), -1);
  T_Free(ctx(), id.Data);
  // Nothing of a set without its id is found.
  EXPECT_EQ(T_ReadMediaItem(ctx(), &mi_, T_ITEM_SIGN_CERT, T_CLASS_OWN, &out), 40002);
}

TEST_P(TokenSet, RemovalsTouchOnlyTheRightObjects) {
  write_signing_set();
  T_MEDIA_INFO km{};
  // The record is copied from mi_ with its tokenObject cleared, so the two sets get separate ids
  // and neither record frees the other's block.
  write_km_set(&km);
  const Bytes kmId = token_object(km);

  // The signing key goes, the key-management key of the same subject stays.
  ASSERT_EQ(T_DeleteMediaItem(ctx(), &mi_, T_ITEM_SIGN_KEY, T_CLASS_OWN), 0);
  CSSM_DATA out{0, nullptr};
  EXPECT_EQ(T_ReadMediaItem(ctx(), &mi_, T_ITEM_SIGN_KEY, T_CLASS_OWN, &out), 40002);
  EXPECT_EQ(T_ReadMediaItem(ctx(), &km, T_ITEM_KM_KEY, T_CLASS_OWN, &out), 0);
  // The signing certificate goes with its public key, not the other "SignPub".
  ASSERT_EQ(T_DeleteMediaItem(ctx(), &mi_, T_ITEM_SIGN_CERT, T_CLASS_OWN), 0);
  ASSERT_EQ(T_LoginPkcs11Token(ctx(), kPin), 0);
  // Both public keys are labelled "SignPub", so the label alone would count them together; the ids
  // show which one went.
  EXPECT_EQ(count(kPub, "SignPub", &kSignId), 0);
  EXPECT_EQ(count(kPub, "SignPub", &kmId), 1);
  EXPECT_EQ(count(kCert, "KmCert", &kmId), 1);
  EXPECT_EQ(T_DeleteMediaItem(ctx(), &mi_, T_ITEM_SIGN_CERT, T_CLASS_OWN), 40002);

  // Objects of other applications with the same subject survive the
  // token-wide removals; this system's are gone.
  T_TOKEN_STATE& s = TI_TokenState();
  const Bytes value = data("pki/certs/user01-km.der");
  // With a null pValue the first C_GetAttributeValue only reports the length. The second call,
  // with a buffer of that size, fetches the bytes.
  CK_ATTRIBUTE subject{CKA_SUBJECT, nullptr, 0};
  CK_OBJECT_HANDLE kmCert = 0;
  CK_ATTRIBUTE find[] = {attr(CKA_CLASS, &kCert, sizeof kCert), label("KmCert")};
  ASSERT_EQ(T_FindPkcs11Object(ctx(), s.functions, &s, &kmCert, find, 2), 0);
  ASSERT_EQ(s.functions->C_GetAttributeValue(s.session, kmCert, &subject, 1), CKR_OK);
  Bytes name(subject.ulValueLen);
  subject.pValue = name.data();
  ASSERT_EQ(s.functions->C_GetAttributeValue(s.session, kmCert, &subject, 1), CKR_OK);
  const CK_ULONG x509 = CKC_X_509;
  const std::string app = "Other Application";
  // Its subject is copied from the stored certificate byte for byte, so a removal going by subject
  // alone would take this one as well.
  CK_ATTRIBUTE foreignCert[] = {attr(CKA_CLASS, &kCert, sizeof kCert),
                                attr(CKA_CERTIFICATE_TYPE, &x509, sizeof x509),
                                attr(CKA_TOKEN, &kTrue, 1), label("Other"),
                                attr(CKA_SUBJECT, name.data(), name.size()),
                                attr(CKA_VALUE, value.data(), value.size())};
  // The label starts with R4VID= like this system's data objects, but the application name
  // differs. A removal by label prefix alone would destroy it.
  CK_ATTRIBUTE foreignData[] = {attr(CKA_CLASS, &kData, sizeof kData), attr(CKA_TOKEN, &kTrue, 1),
                                attr(CKA_PRIVATE, &kTrue, 1), label("R4VID=00"),
                                attr(CKA_APPLICATION, app.data(), app.size()),
                                attr(CKA_VALUE, value.data(), 4)};
  CK_OBJECT_HANDLE h = 0;
  // Both creations write to the same h, since the objects are looked up by label afterwards.
  ASSERT_EQ(s.functions->C_CreateObject(s.session, foreignCert, 6, &h), CKR_OK);
  ASSERT_EQ(s.functions->C_CreateObject(s.session, foreignData, 6, &h), CKR_OK);

  EXPECT_EQ(T_DeletePkcs11PublicKey(ctx(), kDn), 0);
  EXPECT_EQ(T_DeletePkcs11Cert(ctx(), kDn, kPin), 0);
  EXPECT_EQ(T_DeletePkcs11PrivateKey(ctx(), kDn), 0);
  EXPECT_EQ(T_DeletePkcs11DataObjects(ctx()), 0);
  EXPECT_EQ(T_DeletePkcs11Cert(ctx(), "nothing", kPin), -1);
  // The direct call passes on the module's own code for a wrong PIN, not the 130007 of the media
  // items.
  EXPECT_EQ(T_DeletePkcs11Cert(ctx(), kDn, "9999"), int(CKR_PIN_INCORRECT));
  // The wrong PIN just tried may have left the session logged out. The foreign data object is
  // private, so without a new login it would be counted as gone.
  ASSERT_EQ(T_LoginPkcs11Token(ctx(), kPin), 0);
  // The signing set was already removed above, so what these counts show as gone is the
  // key-management set.
  EXPECT_EQ(count(kPub, "SignPub"), 0);
  EXPECT_EQ(count(kCert, "KmCert"), 0);
  EXPECT_EQ(count(kPriv, "EncPri.Key"), 0);
  EXPECT_EQ(count(kData, "R4VID=eea1d7e9f85eecd8fd66342356f7d1a63ad14330"), 0);
  EXPECT_EQ(count(kCert, "Other"), 1);
  EXPECT_EQ(count(kData, "R4VID=00"), 1);
  // TearDown frees only the block of mi_, so the second record's block is released here.
  if (km.tokenObject.data != nullptr) T_Free(ctx(), km.tokenObject.data);
}

TEST_P(TokenSet, ListsTheTokensCertificates) {
  write_signing_set();
  T_CERT_NODE* list = nullptr;
  T_MEDIA_INFO rec{};
  // The kind of medium is all that the listing is told; PIN and DN stay empty.
  rec.mediaKind = T_MEDIA_PKCS11;
  ASSERT_EQ(TI_ReadPkcs11CertList(ctx(), nullptr, &rec, T_CLASS_OWN, 3, nullptr, &list), 0);
  ASSERT_NE(list, nullptr);
  // This hex text is the form in which a set chosen from a list names its objects, as the first
  // test does with its chosen record.
  EXPECT_STREQ(list->keyId, "eea1d7e9f85eecd8fd66342356f7d1a63ad14330");
  // SetUp empties the token, so the one certificate just written has to be the whole list.
  EXPECT_EQ(list->next, nullptr);
  T_FreeCertList(cm(), list);
}

class TokenSigning : public TokenSet {
 protected:
  void SetUp() override {
    TokenSet::SetUp();
    // A skip or a failed ASSERT in the base SetUp only returns from that function. Without this
    // check, writing would go on with no token bound.
    if (IsSkipped() || HasFatalFailure()) return;
    write_signing_set();
    ASSERT_EQ(T_SetCMSOptions(ctx(), 0, 0, 2, 1, 1), 0);
  }
  int sign(const Bytes& content, Bytes* message) {
    const Bytes cert = data("pki/certs/user01-sign.der");
    // The views only point into these buffers, so the id needs a named variable that lasts through
    // the signing call.
    const Bytes idBytes = token_object(mi_);
    CSSM_DATA id = view(idBytes), c = view(cert), body = view(content), out{0, nullptr};
    const int rc = T_GenSignedData(ctx(), kDn, kPin, T_MEDIA_PKCS11, &id, &c, nullptr, &body, &out);
    *message = take(out);
    return rc;
  }
  // The peer test hashes the same text through printf, so the two have to be changed together.
  const Bytes content_ = {'t', 'o', 'k', 'e', 'n', ' ', 's', 'i', 'g', 'n', 'e', 'd'};
};

TEST_P(TokenSigning, SignsOnTheTokenAndReleasesIt) {
  Bytes message;
  ASSERT_EQ(sign(content_, &message), 0);
  EXPECT_EQ(TI_TokenState().functions, nullptr);  // released after the signature
  CSSM_DATA m = view(message);
  // No token is needed for this: the check is done in software with the certificate in the
  // message.
  EXPECT_EQ(T_VerifySignedData(ctx(), &m, nullptr, nullptr), 0);
  // The next signature binds the token again.
  Bytes again;
  ASSERT_EQ(sign(content_, &again), 0);
  // The equality also needs a message without anything that varies from run to run, such as a
  // signing time.
  EXPECT_EQ(again, message);  // PKCS#1 v1.5 signatures are deterministic

  // The token's own check, over the DigestInfo with the public-key object,
  // binds the first configured driver's module (nothing is bound now).
  ASSERT_EQ(TI_TokenState().functions, nullptr);
  // The context only borrows driver_, a member of the fixture. It is unlinked at the end of the
  // test, and TearDown does so too when an ASSERT leaves early.
  cm()->pkcs11Drivers = &driver_;
  // The message is decoded in two layers, the outer ContentInfo and then the SignedData in its
  // content. The lambda returns a value that does not depend on the local info.
  const asn1::SignedData sd = [&] {
    auto info = asn1::decode<asn1::ContentInfo>(message, nullptr);
    return *asn1::decode<asn1::SignedData>(info->content->encoding, nullptr);
  }();
  // An own copy, because one bit of it is flipped further down.
  Bytes signature(sd.signerInfos.front().signature);
  CSSM_DATA body = view(content_), sig = view(signature);
  EXPECT_EQ(TI_VerifyByToken(ctx(), kPin, kDn, 6, &body, &sig), 0);  // SHA-256
  // The same content and signature under another algorithm number must not pass, as the signature
  // covers a DigestInfo that names the hash.
  EXPECT_NE(TI_VerifyByToken(ctx(), kPin, kDn, 2, &body, &sig), 0);
  signature.back() ^= 1;
  sig = view(signature);
  EXPECT_NE(TI_VerifyByToken(ctx(), kPin, kDn, 6, &body, &sig), 0);
  EXPECT_EQ(TI_VerifyByToken(ctx(), "9999", kDn, 6, &body, &sig), int(CKR_PIN_INCORRECT));
  EXPECT_EQ(T_VerifySignedDataByToken(ctx(), kPin, kDn, &m, nullptr, nullptr), 0);
  EXPECT_EQ(TI_TokenState().functions, nullptr);
  cm()->pkcs11Drivers = nullptr;
}

TEST_P(TokenSigning, FailuresOfTheTokenRoad) {
  // A signer DN without a key on the token fails, after one retry.
  const Bytes cert = data("pki/certs/user01-sign.der");
  const Bytes idBytes = token_object(mi_);
  CSSM_DATA id = view(idBytes), c = view(cert), body = view(content_), out{0, nullptr};
  // Id and certificate are both good, so the DN alone decides that no key is found.
  EXPECT_EQ(T_GenSignedData(ctx(), "cn=Nobody,o=yessign,c=KR", kPin, T_MEDIA_PKCS11, &id, &c,
                            nullptr, &body, &out),
            -1);
  EXPECT_EQ(out.Data, nullptr);
  EXPECT_EQ(T_GenSignedData(ctx(), kDn, "9999", T_MEDIA_PKCS11, &id, &c, nullptr, &body, &out),
            int(CKR_PIN_INCORRECT));
  CSSM_DATA empty{0, nullptr};
  // DN and PIN are good again; the missing key id is reported with its own code before anything is
  // signed.
  EXPECT_EQ(T_GenSignedData(ctx(), kDn, kPin, T_MEDIA_PKCS11, &empty, &c, nullptr, &body, &out),
            60001);
  // This low-level call is made directly and not through T_GenSignedData, so the test binds the
  // token for it.
  open();
  CSSM_DATA sig{0, nullptr};
  EXPECT_EQ(TI_SignDigestInfoByToken(ctx(), 0, kDn, kPin, &id, nullptr, &body, &sig), 60003);
  // A broken message stays broken whatever the token says.
  open();
  Bytes message;
  ASSERT_EQ(sign(content_, &message), 0);
  // The flipped bit lies near the end, within the last signer's data, and the length of the
  // message stays as it was.
  message[message.size() - 3] ^= 0x40;
  CSSM_DATA m = view(message);
  const int software = T_VerifySignedData(ctx(), &m, nullptr, nullptr);
  EXPECT_NE(software, 0);
  // Compared with the software result instead of a fixed number: the token's check may not hide or
  // replace the code for a broken message.
  EXPECT_EQ(T_VerifySignedDataByToken(ctx(), kPin, kDn, &m, nullptr, nullptr), software);
}

#ifndef _WIN32
// The peers' view of the SoftHSM2 token.
class SoftHsmPeer : public TokenSigning {};

TEST_P(SoftHsmPeer, PeersReadAndCheckWhatWasWritten) {
  // The in-memory token exists only within this process, and the tool runs as another one.
  if (!GetParam().softhsm) GTEST_SKIP() << "pkcs11-tool sees only SoftHSM2's token";
  tk_test::TempDir dir;
  const std::string module = GetParam().path;
  const auto list = peers_test::run(
      {"pkcs11-tool", "--module", module, "--login", "--pin", kPin, "--list-objects"});
  ASSERT_EQ(list.status, 0) << list.output;
  // The last text is just the start of the label, enough to find the data object in the output.
  for (const char* l : {"SignCert", "SignPub", "SignPri.Key", "R4VID=eea1d7e9"})
    EXPECT_NE(list.output.find(l), std::string::npos) << l << "\n" << list.output;
  // No login is given here: a certificate is a public object, and the peer must be able to read it
  // without the PIN.
  const auto read = peers_test::run({"pkcs11-tool", "--module", module, "--read-object", "--type",
                                     "cert", "--id", "eea1d7e9f85eecd8fd66342356f7d1a63ad14330",
                                     "--output-file", dir.file("cert.der")});
  ASSERT_EQ(read.status, 0) << read.output;
  std::ifstream in(dir.file("cert.der"), std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), data("pki/certs/user01-sign.der"));

  // Our message: openssl accepts it, and its signature is what the token
  // gives pkcs11-tool for the same DigestInfo.
  Bytes message;
  ASSERT_EQ(sign(content_, &message), 0);
  { std::ofstream(dir.file("m.p7"), std::ios::binary).write(reinterpret_cast<const char*>(message.data()), static_cast<std::streamsize>(message.size())); }
  // The -noverify option skips only the check of the signer's certificate chain; the signature is
  // still verified. With -binary the content is not converted as text.
  const auto verify = peers_test::run({"openssl", "cms", "-verify", "-inform", "DER", "-binary",
                                       "-noverify", "-in", dir.file("m.p7"), "-out",
                                       dir.file("out.bin")});
  EXPECT_EQ(verify.status, 0) << verify.output;
  const Bytes digestInfoPrefix = tk_test::from_hex("3031300d060960864801650304020105000420");
  // printf adds no newline, so exactly the 12 bytes of content_ are hashed. The raw digest comes
  // back through the output of cat.
  const auto sha = peers_test::run({"sh", "-c", "printf 'token signed' | openssl dgst -sha256 -binary > " + dir.file("d") + " && cat " + dir.file("d")});
  ASSERT_EQ(sha.status, 0);
  Bytes input = digestInfoPrefix;
  // The 19 bytes of prefix and the 32 of digest give 51 bytes of input.
  input.insert(input.end(), sha.output.begin(), sha.output.end());
  { std::ofstream(dir.file("in"), std::ios::binary).write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size())); }
  // RSA-PKCS pads its input but does not hash it, so the tool must be given the finished
  // DigestInfo.
  const auto signed_ = peers_test::run({"pkcs11-tool", "--module", module, "--login", "--pin", kPin,
                                        "--sign", "--mechanism", "RSA-PKCS", "--id",
                                        "eea1d7e9f85eecd8fd66342356f7d1a63ad14330", "--input-file",
                                        dir.file("in"), "--output-file", dir.file("sig")});
  ASSERT_EQ(signed_.status, 0) << signed_.output;
  std::ifstream s(dir.file("sig"), std::ios::binary);
  const Bytes peerSignature(std::istreambuf_iterator<char>(s), {});
  auto info = asn1::decode<asn1::ContentInfo>(message, nullptr);
  auto sd = asn1::decode<asn1::SignedData>(info->content->encoding, nullptr);
  // Equal only when our signature covers the content's digest directly; signed attributes in the
  // message would put another digest under it.
  EXPECT_EQ(sd->signerInfos.front().signature, peerSignature);
}

// The list is the same as for the other suites, so the memory case is skipped in the test body.
INSTANTIATE_TEST_SUITE_P(Peers, SoftHsmPeer, ::testing::ValuesIn(modules()),
                         module_name);
#endif

// Tests of a base fixture are not run again for a derived class, so TokenSet and TokenSigning each
// need an instantiation.
INSTANTIATE_TEST_SUITE_P(Modules, TokenSet, ::testing::ValuesIn(modules()),
                         module_name);
INSTANTIATE_TEST_SUITE_P(Modules, TokenSigning, ::testing::ValuesIn(modules()),
                         module_name);

}  // namespace
}  // namespace token_test
