// The test PKI (tests/data/pki) as the storage tests use it: its manifest,
// its names in the system code page the toolkit's paths are spelt in, and
// certificate sets copied into a drive-mapped store folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "env/alloc.h"
#include "foundation/text/cp949.h"
#include "plat/file.h"
#include "support/json.h"
#include "support/test_paths.h"
#include "support/vector_file.h"

namespace tk_test {

inline const Json& pki_manifest() {
  static const Json manifest = [] {
    Bytes text;
    EXPECT_EQ(plat::read_file(data_path("pki/manifest.json"), text), plat::FileStatus::ok);
    return Json::parse(std::string(text.begin(), text.end()));
  }();
  return manifest;
}

inline const Json& pki_user(const std::string& name) { return pki_manifest()["users"][name]; }

// A manifest text (UTF-8) as the toolkit spells it: code page 949 under
// Windows, unchanged natively (where file names are bytes).
inline std::string system_text(T_CONTEXT* ctx, const std::string& utf8) {
#ifdef _WIN32
  std::string copy = utf8;
  CSSM_DATA in{static_cast<uint32_t>(copy.size()), reinterpret_cast<uint8_t*>(copy.data())};
  char* cp949 = nullptr;
  EXPECT_EQ(T_Utf8ToCp949(ctx, &in, &cp949), 0);
  std::string out = cp949 != nullptr ? cp949 : "";
  T_Free(nullptr, cp949);
  return out;
#else
  (void)ctx;
  return utf8;
#endif
}

// A file of the test PKI named as in the manifest.
inline Bytes pki_bytes(T_CONTEXT* ctx, const std::string& relative_utf8) {
  Bytes out;
  EXPECT_EQ(plat::read_file(data_path("pki/" + system_text(ctx, relative_utf8)), out),
            plat::FileStatus::ok)
      << relative_utf8;
  return out;
}

// Writes bytes to a toolkit path, creating its folders.
inline void put_file(const std::string& path, const Bytes& bytes) {
  const auto slash = path.rfind('\\');
  ASSERT_NE(slash, std::string::npos) << path;
  ASSERT_TRUE(plat::make_dirs(path.substr(0, slash))) << path;
  ASSERT_EQ(plat::write_file(path, bytes), plat::FileStatus::ok) << path;
}

// The base name of a manifest path.
inline std::string base_name(const std::string& relative) {
  return relative.substr(relative.rfind('/') + 1);
}

// Copies a user's files (certificates, keys, CaPubs) of the given halves
// ("sign", "km") into a toolkit folder, keeping their names.
inline void copy_user_set(T_CONTEXT* ctx, const std::string& user, const std::string& folder,
                          std::initializer_list<const char*> halves = {"sign", "km"},
                          bool withKeys = true) {
  const Json& u = pki_user(user);
  for (const char* half : halves) {
    if (u.members().count(half) == 0) continue;
    for (const char* item : {"cert", "key"}) {
      if (!withKeys && std::string(item) == "key") continue;
      const std::string rel = u[half][item].text();
      put_file(folder + "\\" + base_name(rel), pki_bytes(ctx, rel));
    }
  }
  if (u.members().count("ca_pubs") != 0)
    put_file(folder + "\\CaPubs", pki_bytes(ctx, u["ca_pubs"].text()));
}

}  // namespace tk_test
