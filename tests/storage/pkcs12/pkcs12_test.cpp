// PKCS#12 files written here and read back, and files of other products
// (tests/data/storage/pkcs12, written by the OpenSSL command line) read
// here: keys, R, certificates and CA certificates, the MAC, and the codes
// that tell a wrong password from a file this toolkit cannot open.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "env/result.h"
#include "foundation/asn1/cms_enveloped.h"
#include "foundation/asn1/pkcs12.h"
#include "p12_fixture.h"
#include "storage/config/verify_context.h"
#include "storage/keys/p12_keys.h"
#include "storage/keys/pbe_params_internal.h"
#include "storage/pkcs12/p12_bags.h"
#include "storage/pkcs12/pkcs12.h"

namespace tk_test {
namespace {

// Exercises T_MakePkcs12, T_ReadPkcs12 and T_ParsePkcs12 through the wrappers make, read and
// parse, which turn byte vectors into arguments and gather the outputs in a ReadSet. Some tests
// read back what was written; others decode the DER, change or rebuild a part, and feed it in
// again. The return code is the main evidence of how far a reader got: 60011 is a MAC that does
// not match, 30033 a failed decryption, 10002 a damaged file or excessive iteration count, 60001 a
// missing argument and -1 an unknown type.
const char* const kPassword = kP12Password;

// The key and certificate constants are loaded anew for each test, since GoogleTest builds a fresh
// fixture object per test.
class Pkcs12 : public ::testing::Test {
 protected:
  T_CONTEXT* ctx() { return toolkit_.get(); }

  // An empty R is passed as a null pointer, whereas an empty CA list goes in as a descriptor of
  // length zero; the writer accepts both as absent.
  Bytes make(const Bytes& key, const Bytes& random, const Bytes& cert, const Bytes& ca,
             const char* password = kPassword) {
    // These descriptors hold a length and a pointer into the vectors, so the vectors must stay
    // alive and unchanged until the call returns.
    CSSM_DATA k = data_of(key), r = data_of(random), c = data_of(cert), a = data_of(ca);
    OwnedData out;
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a failure
    // the caller goes on with whatever out holds.
    EXPECT_EQ(T_MakePkcs12(ctx(), password, &k, random.empty() ? nullptr : &r, &c, &a, &out), 0);
    return out.bytes();
  }

  // Copies the outputs into the ReadSet before the OwnedData objects go out of scope. On a refusal
  // the fields are expected to be empty, which tests check alongside rc.
  ReadSet read(const Bytes& pfx, const char* password = kPassword) {
    CSSM_DATA in = data_of(pfx);
    OwnedData key, random, cert, ca;
    ReadSet s;
    s.rc = T_ReadPkcs12(ctx(), password, &in, &key, &random, &cert, &ca);
    s.key = key.bytes(), s.random = random.bytes(), s.cert = cert.bytes(), s.ca = ca.bytes();
    return s;
  }

  // Same as read, but through the two-set reader, whose second key, R and certificate come before
  // the CA list in the argument order. Tests run both to hold the two readers to the same codes.
  ReadSet parse(const Bytes& pfx, const char* password = kPassword) {
    CSSM_DATA in = data_of(pfx);
    OwnedData key, random, cert, key2, random2, cert2, ca;
    ReadSet s;
    s.rc = T_ParsePkcs12(ctx(), password, &in, &key, &random, &cert, &key2, &random2, &cert2, &ca);
    s.key = key.bytes(), s.random = random.bytes(), s.cert = cert.bytes();
    s.key2 = key2.bytes(), s.random2 = random2.bytes(), s.cert2 = cert2.bytes();
    s.ca = ca.bytes();
    return s;
  }

  StartedToolkit toolkit_;
  const Bytes key_ = pki_key("user01-sign");
  const Bytes cert_ = pki_cert("user01-sign");
  const Bytes ca_ = pki_cert("yessign-ca");
  const Bytes root_ = pki_cert("npki-root");
  // A fixed value of 20 octets made up for these tests, so finding it again shows that R travelled
  // through the file.
  const Bytes random_ = from_hex("0123456789abcdef0123456789abcdef01234567");
};

TEST_F(Pkcs12, WhatIsWrittenReadsBack) {
  struct Case {
    bool withRandom;
    bool withCa;
  };
  for (const Case c :
       {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << "R " << c.withRandom << ", CA " << c.withCa);
    // Empty when no CA certificates are wanted, which is also what the reader must then return, so
    // one comparison serves both cases.
    const Bytes cas = c.withCa ? ca_pubs({ca_, root_}) : Bytes();
    const Bytes pfx = make(key_, c.withRandom ? random_ : Bytes(), cert_, cas);
    const ReadSet s = read(pfx);
    ASSERT_EQ(s.rc, 0);
    EXPECT_EQ(s.key, key_);
    EXPECT_EQ(s.random, c.withRandom ? random_ : Bytes());
    EXPECT_EQ(s.cert, cert_);
    EXPECT_EQ(s.ca, cas);
  }
}

// The file's form, which peers read: the key shrouded under triple DES
// (2000 iterations) in plain data with localKeyId 01 00 00 00; the
// certificates under 40-bit RC2 (1024 iterations); a PrivateKeyInfo with
// randomNum (when R is given) and keyUsage; an HMAC-SHA1 MAC (8 salt
// octets, 2048 iterations) over the authenticated safe.
TEST_F(Pkcs12, LayoutOfTheExportFormat) {
  for (const bool withRandom : {true, false}) {
    // Both forms are examined because R changes the number of key attributes but must leave the
    // rest of the layout alone.
    const Bytes pfxDer = make(key_, withRandom ? random_ : Bytes(), cert_, ca_pubs({ca_}));
    auto pfx = asn1::decode<asn1::PFX>(pfxDer, nullptr);
    ASSERT_NE(pfx, nullptr);
    EXPECT_EQ(pfx->version.to_int64(), 3);
    ASSERT_TRUE(pfx->macData.has_value());
    const asn1::MacData& md = *pfx->macData;
    EXPECT_TRUE(md.mac.digestAlgorithm.algorithm == asn1::Oid(asn1::oid_literal("1.3.14.3.2.26")));
    // The digest algorithm carries an explicit NULL instead of leaving its parameters out.
    EXPECT_EQ(md.mac.digestAlgorithm.parameters, asn1::Any::of_null());
    EXPECT_EQ(md.mac.digest.size(), 20u);
    EXPECT_EQ(md.macSalt.size(), 8u);
    // The field is optional in the format and stands for 1 when absent, so its presence is checked
    // before its value.
    ASSERT_TRUE(md.iterations.has_value());
    EXPECT_EQ(md.iterations->to_int64(), 2048);
    // The safe is wrapped twice: the content is an OCTET STRING, and its octets are in turn the
    // DER of the AuthenticatedSafe. The plain key content below is unwrapped the same way.
    auto octets = asn1::decode<asn1::OctetString>(pfx->authSafe.content->encoding, nullptr);
    auto safe = asn1::decode<asn1::AuthenticatedSafe>(*octets, nullptr);
    // The order is fixed: the key comes first and the certificates second. Later tests count on it
    // when they look for the key in element 0.
    ASSERT_EQ(safe->size(), 2u);
    EXPECT_TRUE((*safe)[0].contentType == asn1::oids::kData);
    EXPECT_TRUE((*safe)[1].contentType == asn1::oids::kEncryptedData);

    auto keyOctets = asn1::decode<asn1::OctetString>((*safe)[0].content->encoding, nullptr);
    auto keyBags = asn1::decode<asn1::SafeContents>(*keyOctets, nullptr);
    ASSERT_EQ(keyBags->size(), 1u);
    const asn1::SafeBag& bag = keyBags->front();
    EXPECT_TRUE(bag.bagId == asn1::oids::kPkcs8ShroudedKeyBag);
    ASSERT_EQ(bag.bagAttributes->size(), 1u);
    EXPECT_TRUE(bag.bagAttributes->front().type == asn1::oids::kAttrLocalKeyId);
    // 04 04 is the OCTET STRING tag and its length of four; the identifier 01 00 00 00 follows.
    EXPECT_EQ(bag.bagAttributes->front().values.front().encoding, from_hex("040401000000"));
    auto epki = asn1::decode<asn1::EncryptedPrivateKeyInfo>(bag.bagValue.encoding, nullptr);
    EXPECT_TRUE(epki->encryptionAlgorithm.algorithm == asn1::oids::kPbeSha3Des);
    auto keyParams =
        asn1::decode<asn1::PBEParameter>(epki->encryptionAlgorithm.parameters->encoding, nullptr);
    EXPECT_EQ(keyParams->iterationCount.to_int64(), T_P12_KEY_ITERATIONS);
    EXPECT_EQ(keyParams->salt.size(), 8u);

    // R and the key usage are attributes inside the encrypted PrivateKeyInfo, so the bag has to be
    // opened before they can be counted.
    CSSM_DATA shrouded = data_of(bag.bagValue.encoding);
    OwnedData plain;
    ASSERT_EQ(T_P12_DecryptPrivateKey(ctx(), kPassword, &shrouded, &plain), 0);
    auto info = asn1::decode<asn1::PrivateKeyInfo>(plain.bytes(), nullptr);
    ASSERT_NE(info, nullptr);
    const auto& attrs = *info->attributes;
    // Two attributes with R, one without. The key usage comes last either way, which is why back()
    // finds it in both rounds.
    ASSERT_EQ(attrs.size(), withRandom ? 2u : 1u);
    EXPECT_TRUE(attrs.back().type == asn1::oids::kKeyUsage);
    // A BIT STRING (03) of two octets (02): no unused bits (00), then the value 10.
    EXPECT_EQ(attrs.back().values.front().encoding, from_hex("03020010"));

    // Unlike the key content, this one has no OCTET STRING around it: the EncryptedData structure
    // is decoded directly. It is not decrypted here, just its algorithm and parameters are
    // examined.
    auto ed = asn1::decode<asn1::EncryptedData>((*safe)[1].content->encoding, nullptr);
    ASSERT_NE(ed, nullptr);
    const auto& alg = ed->encryptedContentInfo.contentEncryptionAlgorithm;
    EXPECT_TRUE(alg.algorithm == asn1::oids::kPbeSha40BitRc2);
    auto certParams = asn1::decode<asn1::PBEParameter>(alg.parameters->encoding, nullptr);
    EXPECT_EQ(certParams->iterationCount.to_int64(), T_P12_CONTENTS_ITERATIONS);
  }
}

// One set in the file: the two-set reader gives no second certificate and
// keeps every CA certificate in the CA list.
TEST_F(Pkcs12, TwoSetReaderOnOneSetFile) {
  const Bytes cas = ca_pubs({ca_, root_});
  // The certificate must be matched to the key rather than taken by position or count; otherwise
  // one of the two CA certificates could turn up as cert2.
  const ReadSet s = parse(make(key_, random_, cert_, cas));
  ASSERT_EQ(s.rc, 0);
  EXPECT_EQ(s.key, key_);
  EXPECT_EQ(s.random, random_);
  EXPECT_EQ(s.cert, cert_);
  EXPECT_TRUE(s.key2.empty());
  EXPECT_TRUE(s.cert2.empty());
  EXPECT_EQ(s.ca, cas);
}

TEST_F(Pkcs12, WrongPasswordWithoutMacLeavesOutputsAlone) {
  auto decoded = asn1::decode<asn1::PFX>(make(key_, random_, cert_, ca_pubs({ca_})), nullptr);
  ASSERT_NE(decoded, nullptr);
  // With the MAC gone, a wrong password can show itself only when something is decrypted, hence
  // 30033 here instead of 60011.
  decoded->macData.reset();
  Bytes pfx;
  asn1::encode(*decoded, pfx, true);
  CSSM_DATA in = data_of(pfx);
  uint8_t mark = 0;
  // Both outputs point at a local byte. If the pointers are the same afterwards, the failed call
  // neither replaced nor cleared them.
  CSSM_DATA key{1, &mark}, cert{1, &mark};
  // The password differs from the right one in its last character. R and the CA list are passed as
  // null, which the reader allows for outputs the caller does not want.
  EXPECT_EQ(T_ReadPkcs12(ctx(), "Npki#P13", &in, &key, nullptr, &cert, nullptr), 30033);
  EXPECT_EQ(ctx()->lastError, 30033);
  EXPECT_EQ(key.Data, &mark);
  EXPECT_EQ(cert.Data, &mark);
}

TEST_F(Pkcs12, MissingArguments) {
  const Bytes pfx = make(key_, {}, cert_, {});
  CSSM_DATA in = data_of(pfx), empty{0, nullptr}, k = data_of(key_), c = data_of(cert_);
  OwnedData out;
  EXPECT_EQ(T_ReadPkcs12(ctx(), nullptr, &in, &out, nullptr, nullptr, nullptr), 60001);
  // An input of length zero is treated like a missing one and is not reported as a damaged file.
  EXPECT_EQ(T_ReadPkcs12(ctx(), kPassword, &empty, &out, nullptr, nullptr, nullptr), 60001);
  EXPECT_EQ(T_MakePkcs12(ctx(), kPassword, &empty, nullptr, &c, nullptr, &out), 60001);
  // The writer needs the certificate as well as the key; R and the CA list may be null.
  EXPECT_EQ(T_MakePkcs12(ctx(), kPassword, &k, nullptr, &empty, nullptr, &out), 60001);
  EXPECT_EQ(T_MakePkcs12(ctx(), nullptr, &k, nullptr, &c, nullptr, &out), 60001);
  // A missing context has its own code, 60000, even though the other arguments are good.
  EXPECT_EQ(T_MakePkcs12(nullptr, kPassword, &k, nullptr, &c, nullptr, &out), 60000);
  // The same out went through each refused call above, so its being empty shows that none of them
  // wrote to it.
  EXPECT_EQ(out.bytes(), Bytes());
}

// Files of another product: what opens, and what each refusal says.
TEST_F(Pkcs12, FilesOfOpenssl) {
  struct Case {
    const char* file;
    const char* password;
    int rc;
  };
  // The wrong password "npki#P12" differs just in the case of one letter. It gives 60011 where the
  // file has a MAC and 30033 where it has none.
  const Case cases[] = {
      {"legacy-mac.p12", kPassword, 0},
      {"3des-both.p12", kPassword, 0},
      {"plain-certs-nomac.p12", kPassword, 0},  // the certificate sits in plain data
      {"korean-password.p12", kKoreanPassword, 0},
      {"legacy-mac.p12", "npki#P12", 60011},
      // The same Korean text in UTF-8 is another password.
      {"korean-password.p12",
       "\xec\x9d\xb8\xec\xa6\x9d\xec\x84\x9c\xec\x95\x94\xed\x98\xb8"
       "1",
       60011},
      {"plain-certs-nomac.p12", "npki#P12", 30033},
      // OpenSSL 3's default: PBES2 with AES-256 and PBKDF2-HMAC-SHA256, a
      // SHA-256 MAC.
      {"pbes2-sha256mac.p12", kPassword, 0},
      {"pbes2-sha256mac.p12", "npki#P12", 60011},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " / " + c.password);
    const Bytes pfx = file_bytes(data_path(std::string("storage/pkcs12/") + c.file));
    // Without this check a missing or empty data file would look like a fault in the reader.
    ASSERT_FALSE(pfx.empty());
    // Set to another value before each row, because an earlier successful row leaves 7 behind and
    // would hide a reader that records nothing.
    ctx()->verifyCtx->privateKeyAlg = 12;
    for (const ReadSet& s : {read(pfx, c.password), parse(pfx, c.password)}) {
      EXPECT_EQ(s.rc, c.rc);
      // For refused files just the code is compared.
      if (c.rc != 0) continue;
      EXPECT_EQ(ctx()->verifyCtx->privateKeyAlg, 7);  // the key's algorithm, recorded
      EXPECT_EQ(s.key, key_);
      EXPECT_EQ(s.cert, cert_);
      EXPECT_TRUE(s.cert2.empty());
      // Compared as one DER block, so the order counts too: yessign-ca first, then npki-root.
      EXPECT_EQ(s.ca, ca_pubs({ca_, root_}));
    }
  }
}

// A changed authenticated safe is refused by its MAC before any bag is read.
TEST_F(Pkcs12, ChangedSafeFailsTheMac) {
  Bytes pfx = file_bytes(data_path("storage/pkcs12/legacy-mac.p12"));
  auto decoded = asn1::decode<asn1::PFX>(pfx, nullptr);
  ASSERT_NE(decoded, nullptr);
  auto octets = asn1::decode<asn1::OctetString>(decoded->authSafe.content->encoding, nullptr);
  // The last octet of the authenticated safe lies in encrypted bytes.
  const auto at = std::search(pfx.begin(), pfx.end(), octets->begin(), octets->end());
  // The octets are located in the original file and altered there, which keeps the lengths and the
  // DER around them intact. Decoding and encoding again is not needed.
  ASSERT_NE(at, pfx.end());
  *(at + static_cast<std::ptrdiff_t>(octets->size()) - 1) ^= 0x01;
  EXPECT_EQ(read(pfx).rc, 60011);
}

// A file of ours with one octet of its authenticated safe changed, in the
// shrouded key, the encrypted certificates or the MAC itself, or read with
// another password, is refused by the MAC before any key is decrypted:
// 60011 and nothing handed out, where a decryption would answer 30033.
TEST_F(Pkcs12, OurMacGuardsEveryOctet) {
  const Bytes good = make(key_, random_, cert_, ca_pubs({ca_}));
  auto pfx = asn1::decode<asn1::PFX>(good, nullptr);
  ASSERT_TRUE(pfx != nullptr && pfx->macData.has_value());
  auto octets = asn1::decode<asn1::OctetString>(pfx->authSafe.content->encoding, nullptr);
  const auto safeAt = std::search(good.begin(), good.end(), octets->begin(), octets->end());
  // The digest is stored outside the authenticated safe, so it has to be found separately.
  const auto macAt = std::search(good.begin(), good.end(), pfx->macData->mac.digest.begin(),
                                 pfx->macData->mac.digest.end());
  ASSERT_TRUE(safeAt != good.end() && macAt != good.end());
  const auto first = static_cast<std::size_t>(safeAt - good.begin());
  struct Case {
    const char* where;
    std::size_t at;
  };
  // The key bag comes first in the safe and the encrypted certificates last, so an offset of 80
  // falls in the former and the final octet in the latter.
  const Case cases[] = {
      {"the key bag", first + 80},
      {"the encrypted certificates", first + octets->size() - 1},
      {"the MAC", static_cast<std::size_t>(macAt - good.begin())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // Starts from the good file each time, so that exactly one octet differs.
    Bytes changed = good;
    // Flipping the lowest bit changes the octet whatever its value; writing a constant might not.
    changed[c.at] ^= 0x01;
    for (const ReadSet& s : {read(changed), parse(changed)}) {
      EXPECT_EQ(s.rc, 60011);
      EXPECT_TRUE(s.key.empty() && s.cert.empty() && s.ca.empty());
    }
  }
  const ReadSet other = read(good, "another password");
  EXPECT_EQ(other.rc, 60011);
  EXPECT_TRUE(other.key.empty());
  // The untouched file still opens, so the refusals above come from the changes and not from the
  // file or the context.
  EXPECT_EQ(read(good).rc, 0);
}

// Unknown content and bag types are refused as such; envelopedData and CRL
// bags are passed over.
TEST_F(Pkcs12, UnknownTypes) {
  // Builds the smallest PFX with one content and one bag, from the inside out, as each layer needs
  // the finished DER of the one below. It has no macData, so the readers get as far as the types
  // instead of stopping at a MAC.
  auto file_of = [](const asn1::Oid& contentType, const asn1::Oid& bagId) {
    asn1::SafeContents bags(1);
    bags[0].bagId = bagId;
    // An ASN.1 NULL, which is no valid certificate, key or CRL. A result of 0 therefore means that
    // the value was not parsed.
    bags[0].bagValue.encoding = {0x05, 0x00};
    Bytes bagsDer, octets, safeDer, pfxDer;
    asn1::encode(bags, bagsDer, true);
    asn1::encode(asn1::OctetString(bagsDer), octets, true);
    asn1::AuthenticatedSafe safe(1);
    safe[0].contentType = contentType;
    // The content is optional and must be created before its encoding can be set.
    safe[0].content.emplace();
    safe[0].content->encoding = octets;
    asn1::encode(safe, safeDer, true);
    asn1::PFX pfx;
    pfx.version = asn1::Integer::from_int64(3);
    pfx.authSafe.contentType = asn1::oids::kData;
    pfx.authSafe.content.emplace();
    asn1::encode(asn1::OctetString(safeDer), pfx.authSafe.content->encoding, true);
    asn1::encode(pfx, pfxDer, true);
    return pfxDer;
  };
  const asn1::Oid unknown(asn1::oid_literal("1.2.3.4"));
  EXPECT_EQ(read(file_of(unknown, asn1::Oid(asn1::oids::kCertBag))).rc, -1);
  EXPECT_EQ(read(file_of(asn1::Oid(asn1::oids::kData), unknown)).rc, -1);
  const ReadSet crl = read(file_of(asn1::Oid(asn1::oids::kData), asn1::Oid(asn1::oids::kCrlBag)));
  // Success with nothing found. A caller that needs a key has to test for an empty one as well as
  // for the return code.
  EXPECT_EQ(crl.rc, 0);
  EXPECT_TRUE(crl.key.empty());
  // The bag type inside is unknown and would give -1 if looked at, so 0 shows that the envelope is
  // skipped without being opened.
  EXPECT_EQ(read(file_of(asn1::Oid(asn1::oids::kEnvelopedData), unknown)).rc, 0);
  const Bytes whole = file_bytes(data_path("storage/pkcs12/legacy-mac.p12"));
  // Cut off after 1000 octets, the file is shorter than its outer length says. That counts as
  // damaged, 10002, and is not mistaken for an unknown type or a wrong password.
  EXPECT_EQ(read(Bytes(whole.begin(), whole.begin() + 1000)).rc, 10002);
}

// A stored iteration count above kMaxStoredIterations is refused before
// anything is derived, in the MAC and in a shrouded key's parameters alike:
// a hostile file cannot keep the reader hashing for minutes.
TEST_F(Pkcs12, IterationCountsAboveTheBoundAreRefused) {
  using tk::keys::kMaxStoredIterations;
  struct Case {
    int64_t count;
    bool taken;
  };
  // The bound itself is still accepted and one more is not; zero is accepted, negative counts are
  // not. The value 1 << 40 has 32 zero low bits, so narrowing it to 32 bits before the comparison
  // would turn it into an acceptable 0.
  for (const Case c : {Case{0, true}, Case{2048, true}, Case{kMaxStoredIterations, true},
                       Case{kMaxStoredIterations + 1, false}, Case{INT_MAX, false},
                       Case{int64_t{1} << 40, false}, Case{-1, false}}) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(tk::keys::stored_iterations(asn1::Integer::from_int64(c.count)).has_value(), c.taken);
  }

  const Bytes withMac = file_bytes(data_path("storage/pkcs12/legacy-mac.p12"));
  auto pfx = asn1::decode<asn1::PFX>(withMac, nullptr);
  ASSERT_TRUE(pfx != nullptr && pfx->macData.has_value());
  // The password is right, but the stored digest no longer fits the new count. Getting 10002 and
  // not 60011 shows that the count is judged before any digest is compared.
  pfx->macData->iterations = asn1::Integer::from_int64(kMaxStoredIterations + 1);
  Bytes hostile;
  ASSERT_TRUE(asn1::encode(*pfx, hostile, true));
  EXPECT_EQ(read(hostile).rc, 10002);
  EXPECT_EQ(parse(hostile).rc, 10002);

  // The second half applies the same bound to the key's own parameters, which means unwrapping the
  // layers down to the PBEParameter and encoding them again on the way back.
  const Bytes made = make(key_, random_, cert_, Bytes());
  pfx = asn1::decode<asn1::PFX>(made, nullptr);
  ASSERT_NE(pfx, nullptr);
  auto octets = asn1::decode<asn1::OctetString>(pfx->authSafe.content->encoding, nullptr);
  auto safe = asn1::decode<asn1::AuthenticatedSafe>(*octets, nullptr);
  auto keyOctets = asn1::decode<asn1::OctetString>((*safe)[0].content->encoding, nullptr);
  auto keyBags = asn1::decode<asn1::SafeContents>(*keyOctets, nullptr);
  ASSERT_TRUE(keyBags != nullptr && !keyBags->empty());
  auto epki = asn1::decode<asn1::EncryptedPrivateKeyInfo>(keyBags->front().bagValue.encoding, nullptr);
  ASSERT_NE(epki, nullptr);
  // A reference, so that the new parameters end up in epki, which is encoded again below.
  auto& params = epki->encryptionAlgorithm.parameters;
  auto pbe = asn1::decode<asn1::PBEParameter>(params->encoding, nullptr);
  ASSERT_NE(pbe, nullptr);
  pbe->iterationCount = asn1::Integer::from_int64(kMaxStoredIterations + 1);
  // Emptied first, so that nothing of the old parameters remains in the buffer the new ones are
  // written to.
  params->encoding.clear();
  ASSERT_TRUE(asn1::encode(*pbe, params->encoding, true));
  Bytes shrouded;
  ASSERT_TRUE(asn1::encode(*epki, shrouded, true));
  // The bag goes straight to the key decryption. Put back into the whole file, the change would
  // already be stopped by the MAC and the count in the key would not be reached.
  CSSM_DATA in = data_of(shrouded);
  OwnedData plain;
  // 10002 rather than 30033: the refusal comes from the parameters, not from a decryption that
  // went wrong under the right password.
  EXPECT_EQ(T_P12_DecryptPrivateKey(ctx(), kPassword, &in, &plain), 10002);
  EXPECT_TRUE(plain.bytes().empty());
}

}  // namespace
}  // namespace tk_test
