// The CryptoAPI medium (kind 5) and T_SignDataWithCSP under Wine. The
// provider name the toolkit opens ("Fujitsu Smart Card CSP v2.0") is
// registered in the test prefix, first as Wine's own provider (rsaenh.dll),
// then as a stand-in that forwards every call to rsaenh but keeps the
// certificate of a key (csp_provider_standin.cpp), which rsaenh cannot. A
// key container holds user03's signing key (an RSA key with a SHA-1
// certificate). What the toolkit signs goes to the folder TK_CSP_OUT, where
// tests/storage/card/with_openssl_checks.sh has OpenSSL check it after the
// program ends.
#include <windows.h>
#include <gtest/gtest.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pkcs_keys.h"
#include "foundation/facade/signature.h"
#include "plat/file.h"
#include "plat/message_box.h"
#include "services/cms/cms_options.h"
#include "services/cms/signed_data.h"
#include "storage/config/cm_context.h"
#include "storage/media/media_fixture.h"
#include "storage/media/media_items.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kProvider = "Fujitsu Smart Card CSP v2.0";
const std::string kProviderKey =
    std::string("Software\\Microsoft\\Cryptography\\Defaults\\Provider\\") + kProvider;
const Bytes kData = {'s', 'i', 'g', 'n', 'e', 'd', ' ', 'b',
                     'y', ' ', 'a', ' ', 'c', 'a', 'r', 'd'};

struct RsaPrivateKey {
  asn1::Integer version, n, e, d, p, q, dp, dq, qinv;
  bool operator==(const RsaPrivateKey&) const = default;
  static constexpr auto asn1_schema() {
    using T = RsaPrivateKey;
    return asn1::sequence<T>("RSAPrivateKey", asn1::field("version", &T::version),
                             asn1::field("n", &T::n), asn1::field("e", &T::e),
                             asn1::field("d", &T::d), asn1::field("p", &T::p),
                             asn1::field("q", &T::q), asn1::field("dp", &T::dp),
                             asn1::field("dq", &T::dq), asn1::field("qinv", &T::qinv));
  }
};

Bytes read(const std::string& path) {
  Bytes b;
  EXPECT_EQ(plat::read_file(path, b), plat::FileStatus::ok) << path;
  return b;
}

// A big-endian integer as CryptoAPI keeps it: little-endian, `size` bytes.
void put_le(const asn1::Integer& v, std::size_t size, Bytes* out) {
  Bytes b(v.bytes);
  while (b.size() > size && b.front() == 0) b.erase(b.begin());
  std::reverse(b.begin(), b.end());
  b.resize(size, 0);
  out->insert(out->end(), b.begin(), b.end());
}

// user03's signing key as a PRIVATEKEYBLOB of a signature key.
Bytes signing_key_blob() {
  const Bytes p8 = read(tk_test::data_path("pki/keys/user03-sign.p8"));
  const auto info = asn1::decode<asn1::PrivateKeyInfo>(p8, "PrivateKeyInfo");
  EXPECT_TRUE(info);
  if (!info) return {};
  const auto key = asn1::decode<RsaPrivateKey>(
      Bytes(info->privateKey.begin(), info->privateKey.end()), "RSAPrivateKey");
  EXPECT_TRUE(key);
  if (!key) return {};
  Bytes n(key->n.bytes);
  while (!n.empty() && n.front() == 0) n.erase(n.begin());
  const DWORD bits = static_cast<DWORD>(n.size() * 8);
  BLOBHEADER header{PRIVATEKEYBLOB, CUR_BLOB_VERSION, 0, CALG_RSA_SIGN};
  RSAPUBKEY rsa{0x32415352 /* "RSA2" */, bits, 0};
  for (const uint8_t b : key->e.bytes) rsa.pubexp = rsa.pubexp << 8 | b;
  Bytes blob(reinterpret_cast<const uint8_t*>(&header),
             reinterpret_cast<const uint8_t*>(&header) + sizeof header);
  blob.insert(blob.end(), reinterpret_cast<const uint8_t*>(&rsa),
              reinterpret_cast<const uint8_t*>(&rsa) + sizeof rsa);
  put_le(key->n, bits / 8, &blob);
  for (const asn1::Integer* v : {&key->p, &key->q, &key->dp, &key->dq, &key->qinv})
    put_le(*v, bits / 16, &blob);
  put_le(key->d, bits / 8, &blob);
  return blob;
}

// The folder the wrapper checks afterwards, as a Windows path.
std::string out_file(const std::string& name) {
  const char* out = std::getenv("TK_CSP_OUT");
  std::string path = std::string("Z:") + (out != nullptr ? out : "/tmp") + "/" + name;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

void write_out(const std::string& name, const uint8_t* data, std::size_t size) {
  ASSERT_EQ(plat::write_file(out_file(name), {data, size}), plat::FileStatus::ok);
}

std::vector<std::string> boxes;
void record_box(std::string_view text, std::string_view, plat::BoxIcon) {
  boxes.emplace_back(text);
}

class CspProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("TK_CSP_OUT") == nullptr) GTEST_SKIP() << "run through with_openssl_checks.sh";
    boxes.clear();
    plat::set_message_box_handler(record_box);
  }
  void TearDown() override {
    drop_container();
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kProviderKey.c_str());
    plat::set_message_box_handler(nullptr);
  }

  // The provider name points at the library (a Windows path, or a name
  // the loader finds).
  static void register_provider(const std::string& image) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProviderKey.c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD type = PROV_RSA_FULL, signature = 0;
    RegSetValueExA(key, "Image Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(image.c_str()),
                   static_cast<DWORD>(image.size() + 1));
    RegSetValueExA(key, "Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), sizeof type);
    RegSetValueExA(key, "SigInFile", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&signature),
                   sizeof signature);
    RegCloseKey(key);
  }

  static void drop_container() {
    HCRYPTPROV gone = 0;
    CryptAcquireContextA(&gone, nullptr, kProvider, PROV_RSA_FULL, CRYPT_DELETEKEYSET);
  }

  // The default key container with user03's signing key and, when given,
  // its certificate.
  static void make_container(const Bytes* cert) {
    drop_container();
    HCRYPTPROV prov = 0;
    ASSERT_TRUE(CryptAcquireContextA(&prov, nullptr, kProvider, PROV_RSA_FULL, CRYPT_NEWKEYSET))
        << std::hex << GetLastError();
    const Bytes blob = signing_key_blob();
    HCRYPTKEY key = 0;
    const bool imported =
        !blob.empty() &&
        CryptImportKey(prov, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &key);
    EXPECT_TRUE(imported) << std::hex << GetLastError();
    if (imported && cert != nullptr) {
      EXPECT_TRUE(CryptSetKeyParam(key, KP_CERTIFICATE, cert->data(), 0))
          << std::hex << GetLastError();
    }
    if (key != 0) CryptDestroyKey(key);
    CryptReleaseContext(prov, 0);
  }

  tk_test::StartedToolkit tk_;
};

// Wine's provider signs with the container's key; it keeps no certificate
// with a key, so the medium has nothing to read.
TEST_F(CspProvider, WinesProviderSignsUnderTheCardProvidersName) {
  register_provider("rsaenh.dll");
  make_container(nullptr);
  T_CONTEXT* ctx = tk_.get();
  const CSSM_DATA data{static_cast<uint32_t>(kData.size()), const_cast<uint8_t*>(kData.data())};
  CSSM_DATA sig{0, nullptr};
  ASSERT_EQ(T_SignDataWithCSP(ctx, 2, &data, &sig), 0);
  EXPECT_EQ(sig.Length, 128u);  // user03 has a 1024-bit key
  write_out("sign.data", kData.data(), kData.size());
  write_out("sign.sig", sig.Data, sig.Length);
  T_Free(ctx, sig.Data);
  EXPECT_EQ(T_SignDataWithCSP(ctx, 8, &data, &sig), 60004) << "SHA-1 only";

  T_MEDIA_INFO mi{};
  mi.mediaKind = 5;
  CSSM_DATA cert{0, nullptr};
  EXPECT_EQ(T_ReadMediaItem(ctx, &mi, 3, 1, &cert), 40010);
  EXPECT_EQ(boxes, std::vector<std::string>{"Fail to get certificate length."});
}

// With the certificate kept beside the key, the medium lists it, signs CMS
// messages with it on the CryptoAPI road, and takes no writes of keys.
TEST_F(CspProvider, TheMediumReadsTheCertificateAndSignsMessages) {
  const char* standin = std::getenv("TK_CSP_STANDIN");
  ASSERT_NE(standin, nullptr);
  std::string image = std::string("Z:") + standin;
  std::replace(image.begin(), image.end(), '/', '\\');
  register_provider(image);
  const Bytes cert = read(tk_test::data_path("pki/certs/user03-sign.der"));
  make_container(&cert);
  T_CONTEXT* ctx = tk_.get();

  T_MEDIA_INFO mi{};
  mi.mediaKind = 5;
  for (const int item : {1, 3, 4}) {
    CSSM_DATA read_back{0, nullptr};
    ASSERT_EQ(T_ReadMediaItem(ctx, &mi, item, 1, &read_back), 0) << item;
    EXPECT_EQ(Bytes(read_back.Data, read_back.Data + read_back.Length), cert) << item;
    T_Free(ctx, read_back.Data);
  }
  const CSSM_DATA& last = tk_.cm()->lastCspCert;
  EXPECT_EQ(Bytes(last.Data, last.Data + last.Length), cert);
  EXPECT_EQ(T_WriteMediaItem(ctx, &mi, 1, 1, &last), 0) << "the provider keeps its keys";
  EXPECT_TRUE(boxes.empty());

  ASSERT_EQ(T_SetCMSOptions(ctx, 0, 0, 2, 1, 1), 0);
  const CSSM_DATA certData{static_cast<uint32_t>(cert.size()), const_cast<uint8_t*>(cert.data())};
  const CSSM_DATA content{static_cast<uint32_t>(kData.size()), const_cast<uint8_t*>(kData.data())};
  const CSSM_DATA noKey{0, nullptr};
  CSSM_DATA message{0, nullptr};
  ASSERT_EQ(T_GenSignedData(ctx, nullptr, "", 5, &noKey, &certData, nullptr, &content, &message),
            0);
  write_out("signed.p7", message.Data, message.Length);
  write_out("signed.content", kData.data(), kData.size());
  // The toolkit's own reading agrees.
  EXPECT_EQ(T_VerifySignedData(ctx, &message, nullptr, nullptr), 0);
  T_Free(ctx, message.Data);
}

}  // namespace
