// Wycheproof's DSA files with the signature in DER (dsa_*_test.json, not
// the p1363 ones): every case whose hash the library offers ends as the
// file says ("acceptable" either way). The library has no SHA-224, so the
// one file over that digest runs no case; the other three run them all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pubkey/dsa/dl_keys.h"
#include "pubkey/rsa/pkcs1.h"
#include "support/json.h"
#include "support/test_paths.h"

namespace {

using tk_test::Bytes;
using tk_test::DlKey;
using tk_test::VectorCase;

std::vector<std::string> der_files() {
  std::vector<std::string> names;
  const std::filesystem::path folder(tk_test::vector_path("wycheproof"));
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("dsa_", 0) == 0 && name.find("p1363") == std::string::npos && name.size() > 10 &&
        name.compare(name.size() - 10, 10, "_test.json") == 0) {
      names.push_back(name);
    }
  }
  return names;
}

// The group's public key: "publicKey" in the files' v1 form, "key" before.
void load_public_key(DSA_KEY* key, const VectorCase& c) {
  const std::string prefix = c.has("publicKey.y") ? "publicKey." : "key.";
  for (const auto& [name, member] : {std::pair{"p", &key->p}, std::pair{"q", &key->q},
                                     std::pair{"g", &key->g}, std::pair{"y", &key->y}}) {
    ASSERT_TRUE(tk_test::load(member, c.bytes(prefix + name))) << name;
  }
}

// The digest by the file's name for it; empty for one the library lacks.
Bytes digest_of(const std::string& sha, const Bytes& message) {
  const PK_HASH_ID id = sha == "SHA-1" ? PK_HASH_SHA1 : sha == "SHA-256" ? PK_HASH_SHA256 : 0;
  if (id == 0) return {};
  Bytes digest(64);
  const int32_t n = PK_HashById(id, message.data(), static_cast<int32_t>(message.size()),
                                digest.data(), static_cast<int32_t>(digest.size()));
  digest.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return digest;
}

TEST(DsaWycheproof, DerSignatureFiles) {
  const std::vector<std::string> files = der_files();
  ASSERT_EQ(files.size(), 4u) << "the four dsa_*_test.json files of the vectors";
  int total = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    int run = 0;
    for (const VectorCase& c : tk_test::load_wycheproof("wycheproof/" + file)) {
      const Bytes digest = digest_of(c.text("sha"), c.bytes("msg"));
      if (digest.empty()) continue;  // SHA-224: not a digest of the library
      SCOPED_TRACE("tcId " + c.text("tcId") + ": " + c.text("comment"));
      DlKey key;
      load_public_key(key, c);
      const int rc = tk_test::dsa_verify(digest, c.bytes("sig"), key);
      const std::string& result = c.text("result");
      if (result == "valid") {
        EXPECT_EQ(rc, 1);
      } else if (result == "invalid") {
        EXPECT_EQ(rc, 0);
      }
      ++run;
    }
    RecordProperty(file, run);
    if (file.find("_sha224_") == std::string::npos) {
      EXPECT_GT(run, 0);
    }
    total += run;
  }
  EXPECT_EQ(total, 364 + 366 + 366);
}

}  // namespace
