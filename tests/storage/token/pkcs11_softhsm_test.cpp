// The PKCS#11 module binding against SoftHSM2 with a fresh token in a
// temporary folder; signatures are checked with OpenSSL and stored objects
// with pkcs11-tool, independently of the binding.
#include <gtest/gtest.h>
#include <openssl/rsa.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "command.h"
#include "env/alloc.h"
#include "plat/dynlib.h"
#include "softhsm_token.h"
#include "storage/token/pkcs11_binding.h"
#include "support/openssl_keys.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"

namespace {

using softhsm::kModule;
using softhsm::kPin;
using softhsm::softhsm_token;
using tk_test::Bytes;

// A 2048-bit RSA key of OpenSSL's, with its numbers as token attributes.
struct RsaKey {
  tk_test::Pkey key;
  // put_key_pair picks these by position, k[0] for the modulus up to k[7] for the coefficient, so
  // their order must stay that of the name list in the constructor.
  std::vector<Bytes> numbers;  // n, e, d, p, q, dp, dq, qinv

  RsaKey() : key(EVP_RSA_gen(2048)) {
    for (const char* name :
         {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_D,
          OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2, OSSL_PKEY_PARAM_RSA_EXPONENT1,
          OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1}) {
      // OpenSSL allocates a new BIGNUM only because the pointer starts as null; each round then
      // owns one and frees it below.
      BIGNUM* bn = nullptr;
      EXPECT_EQ(EVP_PKEY_get_bn_param(key.get(), name, &bn), 1);
      // BN_num_bytes gives the shortest length, so the big-endian bytes have no leading zero: an
      // exponent of 65537 becomes the three bytes 01 00 01.
      Bytes b(BN_num_bytes(bn));
      BN_bn2bin(bn, b.data());
      BN_free(bn);
      numbers.push_back(std::move(b));
    }
  }
};

// The attribute borrows the pointer, so the value must outlive the token call. The const is cast
// away because CK_ATTRIBUTE holds a plain void*, also for templates that are only read.
CK_ATTRIBUTE attr(CK_ATTRIBUTE_TYPE type, const void* p, std::size_t n) {
  return CK_ATTRIBUTE{type, const_cast<void*>(p), static_cast<CK_ULONG>(n)};
}
CK_ATTRIBUTE attr(CK_ATTRIBUTE_TYPE type, Bytes& b) { return attr(type, b.data(), b.size()); }

// Templates need the address of a value, so these constants are named objects rather than
// literals.
const CK_BBOOL kTrue = CK_TRUE;
const CK_KEY_TYPE kRsa = CKK_RSA;

class Pkcs11 : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves ctx_ null, which is how TearDown knows that there is nothing to close.
    if (!softhsm_token()) GTEST_SKIP() << "SoftHSM2 is not installed here";
    ctx_ = tk_test::new_context();
    // Each step feeds the next: the function list finds the slot, and the slot opens the session.
    ASSERT_EQ(T_LoadPkcs11Module(ctx_.get(), &list_, &module_, kModule), 0);
    ASSERT_EQ(T_FindPkcs11Slot(ctx_.get(), list_, &state_.slot), 0);
    ASSERT_EQ(T_OpenPkcs11Session(ctx_.get(), list_, state_.slot, &state_.session), 0);
  }
  void TearDown() override {
    if (ctx_ == nullptr) return;
    // The session goes first, because the functions in list_ live in the module that the next call
    // unloads.
    EXPECT_EQ(T_ClosePkcs11Session(ctx_.get(), list_, &state_.session, nullptr), 0);
    EXPECT_EQ(T_UnloadPkcs11Module(ctx_.get(), &list_, &module_), 0);
    EXPECT_EQ(list_, nullptr);
    EXPECT_EQ(module_, nullptr);
  }
  int login(const char* pin) {
    return T_LoginPkcs11(ctx_.get(), list_, state_.session, &state_.kmPinLocked,
                         &state_.signPinLocked, pin, 1);
  }
  CK_OBJECT_HANDLE create(std::vector<CK_ATTRIBUTE> templ) {
    // Zero is CK_INVALID_HANDLE. A failed creation is recorded without ending the test, so later
    // calls then run with whatever handle is left here.
    CK_OBJECT_HANDLE object = 0;
    EXPECT_EQ(TI_CreatePkcs11Object(ctx_.get(), list_, state_.session, templ.data(),
                                    static_cast<int>(templ.size()), &object),
              0);
    return object;
  }
  // The private and public key objects of key, under id.
  std::pair<CK_OBJECT_HANDLE, CK_OBJECT_HANDLE> put_key_pair(RsaKey& key, Bytes& id) {
    // Both classes are locals whose addresses go into the templates; that is enough, as each
    // create call ends before they do.
    const CK_OBJECT_CLASS priv = CKO_PRIVATE_KEY, pub = CKO_PUBLIC_KEY;
    auto& k = key.numbers;
    // With CKA_PRIVATE set, the token takes this object only in a logged-in session, so callers
    // log in first. CKA_SIGN is the one use granted to it.
    const CK_OBJECT_HANDLE p = create(
        {attr(CKA_CLASS, &priv, sizeof priv), attr(CKA_KEY_TYPE, &kRsa, sizeof kRsa),
         attr(CKA_TOKEN, &kTrue, 1), attr(CKA_PRIVATE, &kTrue, 1), attr(CKA_SIGN, &kTrue, 1),
         attr(CKA_ID, id), attr(CKA_MODULUS, k[0]), attr(CKA_PUBLIC_EXPONENT, k[1]),
         attr(CKA_PRIVATE_EXPONENT, k[2]), attr(CKA_PRIME_1, k[3]), attr(CKA_PRIME_2, k[4]),
         attr(CKA_EXPONENT_1, k[5]), attr(CKA_EXPONENT_2, k[6]), attr(CKA_COEFFICIENT, k[7])});
    // The public half carries the same CKA_ID as the private one, so only the class tells the two
    // apart in a search.
    const CK_OBJECT_HANDLE q =
        create({attr(CKA_CLASS, &pub, sizeof pub), attr(CKA_KEY_TYPE, &kRsa, sizeof kRsa),
                attr(CKA_TOKEN, &kTrue, 1), attr(CKA_VERIFY, &kTrue, 1), attr(CKA_ID, id),
                attr(CKA_MODULUS, k[0]), attr(CKA_PUBLIC_EXPONENT, k[1])});
    return {p, q};
  }

  tk_test::ContextPtr ctx_;
  CK_FUNCTION_LIST* list_ = nullptr;
  void* module_ = nullptr;
  T_TOKEN_STATE state_{};
};

// A SHA-256 DigestInfo, what the toolkit hands the token to sign.
Bytes digest_info() {
  Bytes d = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
             0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  // The digest is a fixed pattern and no real hash: 0, 7, 14 up to 31 * 7 = 217, which still fits
  // a byte. With the 19 bytes above, the result has 51.
  for (int i = 0; i < 32; ++i) d.push_back(static_cast<uint8_t>(i * 7));
  return d;
}

TEST_F(Pkcs11, SignsWithTheTokenKeyAndOpensslAgrees) {
  ASSERT_EQ(login(kPin), 0);
  RsaKey key;
  // TearDown destroys no token objects, so they stay for later tests of the program. An id that no
  // other test uses keeps the search below from finding a foreign key.
  Bytes id = {0x51, 0x52, 0x53};
  auto [priv, pub] = put_key_pair(key, id);

  // The private key is found again by class and id.
  const CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
  // The id alone would match both halves of the pair; the class narrows the search to the private
  // key.
  CK_ATTRIBUTE find[] = {attr(CKA_CLASS, &cls, sizeof cls), attr(CKA_ID, id)};
  CK_OBJECT_HANDLE found = 0;
  ASSERT_EQ(T_FindPkcs11Object(ctx_.get(), list_, &state_, &found, find, 2), 0);
  EXPECT_EQ(found, priv);

  Bytes tbs = digest_info();
  CSSM_DATA data{static_cast<uint32_t>(tbs.size()), tbs.data()};
  CSSM_DATA sig{0, nullptr};
  ASSERT_EQ(T_SignPkcs11(ctx_.get(), list_, state_.session, found, &data, &sig), 0);
  ASSERT_EQ(sig.Length, 2048u);  // in bits
  // The signing call counts in bits, so 2048 / 8 = 256 bytes are copied before the toolkit's block
  // is freed.
  Bytes signature(sig.Data, sig.Data + sig.Length / 8);
  T_Free(ctx_.get(), sig.Data);

  tk_test::PkeyCtx v(EVP_PKEY_CTX_new(key.key.get(), nullptr));
  ASSERT_EQ(EVP_PKEY_verify_init(v.get()), 1);
  // No digest is set on this context, so OpenSSL compares the unpadded block with tbs as it
  // stands. With a digest set it would expect the bare 32-byte hash instead.
  ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(v.get(), RSA_PKCS1_PADDING), 1);
  EXPECT_EQ(EVP_PKEY_verify(v.get(), signature.data(), signature.size(), tbs.data(), tbs.size()),
            1);

  // Here Length is in bytes, 256, unlike the bit count that signing returned. The view points into
  // signature, so the bit flips below reach it without rebuilding it.
  CSSM_DATA s{static_cast<uint32_t>(signature.size()), signature.data()};
  EXPECT_EQ(T_VerifyPkcs11(ctx_.get(), list_, state_.session, pub, &data, &s), 0);
  signature[100] ^= 1;
  EXPECT_EQ(T_VerifyPkcs11(ctx_.get(), list_, state_.session, pub, &data, &s), -1);
  // The private key has no verifying use: the module refuses, and so do we.
  signature[100] ^= 1;
  // Flipping the same bit twice has restored the signature, so this refusal can come only from the
  // key handle.
  EXPECT_EQ(T_VerifyPkcs11(ctx_.get(), list_, state_.session, priv, &data, &s), -1);
}

TEST_F(Pkcs11, LoginAnswers) {
  struct Case {
    const char* pin;
    int rc;
  };
  // A second good login finds the session logged in and logs in again.
  for (const Case& c : {Case{kPin, 0}, Case{kPin, 0}, Case{"9999", int(CKR_PIN_INCORRECT)}}) {
    // A wrong PIN comes back as the module's own CK_RV (0xA0, so 160), not as the -1 of other
    // failures.
    EXPECT_EQ(login(c.pin), c.rc) << c.pin;
  }
  EXPECT_EQ(state_.kmPinLocked, 0);
}

TEST_F(Pkcs11, DataObjectValueRoundTripAndPeerReadsIt) {
  ASSERT_EQ(login(kPin), 0);
  const CK_OBJECT_CLASS cls = CKO_DATA;
  std::string label = "binding-data";
  Bytes value(1500);
  // The pattern repeats every 251 bytes, so a piece moved by 256 bytes would not match.
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(i % 251);
  const CK_OBJECT_HANDLE object =
      create({attr(CKA_CLASS, &cls, sizeof cls), attr(CKA_TOKEN, &kTrue, 1),
              attr(CKA_LABEL, label.data(), label.size()), attr(CKA_VALUE, value)});

  CSSM_DATA out{0, nullptr};
  ASSERT_EQ(TI_GetPkcs11Value(ctx_.get(), list_, &state_, object, &out), 0);
  EXPECT_EQ(Bytes(out.Data, out.Data + out.Length), value);
  // A buffer already given is never overwritten.
  EXPECT_EQ(TI_GetPkcs11Value(ctx_.get(), list_, &state_, object, &out), -1);
  T_Free(ctx_.get(), out.Data);

  tk_test::TempDir dir;
  // The tool is another process: it finds the token through the SOFTHSM2_CONF variable it
  // inherits, and sees the object only because CKA_TOKEN made it outlive the session.
  const auto r = peers_test::run({"pkcs11-tool", "--module", kModule, "--login", "--pin", kPin,
                                  "--read-object", "--type", "data", "--label", label,
                                  "--output-file", dir.file("v")});
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream in(dir.file("v"), std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), value);
}

TEST_F(Pkcs11, UnreadableValuesAndMissingObjectsFail) {
  ASSERT_EQ(login(kPin), 0);
  RsaKey key;
  Bytes id = {0x61};
  auto [priv, pub] = put_key_pair(key, id);
  // An RSA key has no CKA_VALUE: no length, no block.
  for (CK_OBJECT_HANDLE object : {priv, pub}) {
    CSSM_DATA out{0, nullptr};
    EXPECT_EQ(TI_GetPkcs11Value(ctx_.get(), list_, &state_, object, &out), -1);
    EXPECT_EQ(out.Data, nullptr);
  }
  Bytes other = {0x62};
  CK_ATTRIBUTE find[] = {attr(CKA_ID, other)};
  CK_OBJECT_HANDLE found = 0;
  // The pair was stored under 0x61, so a search for 0x62 must fail rather than return the nearest
  // object.
  EXPECT_EQ(T_FindPkcs11Object(ctx_.get(), list_, &state_, &found, find, 1), -1);
  // Signing with the public key is refused.
  Bytes tbs = digest_info();
  CSSM_DATA data{static_cast<uint32_t>(tbs.size()), tbs.data()};
  CSSM_DATA sig{0, nullptr};
  EXPECT_EQ(T_SignPkcs11(ctx_.get(), list_, state_.session, pub, &data, &sig), -1);
  EXPECT_EQ(sig.Data, nullptr);
}

TEST_F(Pkcs11, SecondBindingOfAnInitialisedModule) {
  // Already bound: the same list at once.
  CK_FUNCTION_LIST* same = list_;
  void* module = module_;
  // The path names no file, so success shows that a list already set is kept without loading
  // anything.
  EXPECT_EQ(T_LoadPkcs11Module(ctx_.get(), &same, &module, "/nonexistent.so"), 0);
  EXPECT_EQ(same, list_);
  // Another user in the process binds the module already initialised.
  CK_FUNCTION_LIST* other = nullptr;
  void* otherModule = nullptr;
  EXPECT_EQ(T_LoadPkcs11Module(ctx_.get(), &other, &otherModule, kModule), 0);
  EXPECT_NE(other, nullptr);
  // Only the extra library reference is dropped; list_ and its session must still work in
  // TearDown.
  plat::library_close(otherModule);
}

TEST(Pkcs11Load, RefusesWhatIsNotAModuleByFullPath) {
  auto ctx = tk_test::new_context();
  // Three different refusals: a bare file name, a full path to no file, and a path to something
  // that is no library.
  for (const char* path : {"libsofthsm2.so", "/nonexistent/module.so", "/etc/hostname"}) {
    CK_FUNCTION_LIST* list = nullptr;
    void* module = nullptr;
    EXPECT_EQ(T_LoadPkcs11Module(ctx.get(), &list, &module, path), -1) << path;
    EXPECT_EQ(list, nullptr);
    plat::library_close(module);
  }
  CK_FUNCTION_LIST* list = nullptr;
  void* module = nullptr;
  // The missing context has its own code, apart from the -1 for a bad path. This test has no skip,
  // so the answer may not depend on SoftHSM2 being installed.
  EXPECT_EQ(T_LoadPkcs11Module(nullptr, &list, &module, kModule), 40000);
}

}  // namespace
