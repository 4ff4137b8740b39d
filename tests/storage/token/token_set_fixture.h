// A started toolkit bound to a PKCS#11 token that starts empty: the
// in-memory module (every build) or SoftHSM2 (native), and user01's
// certificate set of the test PKI to put on it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "plat/dynlib.h"
#include "plat/file.h"
#include "storage/config/ca_list.h"
#include "storage/media/media_fixture.h"
#include "storage/media/media_info.h"
#include "storage/token/pkcs11_binding.h"
#include "storage/token/token_handling.h"
#include "support/test_paths.h"
#include "support/vector_file.h"

namespace token_test {

using tk_test::Bytes;

inline constexpr const char* kPin = "1234";
inline constexpr const char* kDn =
    "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
inline constexpr const char* kPassword = "Npki#Test01";
// user01's subject key identifiers.
inline const Bytes kSignId = {0xEE, 0xA1, 0xD7, 0xE9, 0xF8, 0x5E, 0xEC, 0xD8, 0xFD, 0x66,
                              0x34, 0x23, 0x56, 0xF7, 0xD1, 0xA6, 0x3A, 0xD1, 0x43, 0x30};

inline Bytes data(const std::string& relative) {
  Bytes out;
  EXPECT_EQ(plat::read_file(tk_test::data_path(relative), out), plat::FileStatus::ok) << relative;
  return out;
}
inline Bytes user_file(const char* name) {
  return data(std::string("pki/NPKI/yessign/USER/") + kDn + "/" + name);
}
inline CSSM_DATA view(const Bytes& b) {
  return CSSM_DATA{static_cast<uint32_t>(b.size()), const_cast<uint8_t*>(b.data())};
}
inline Bytes take(CSSM_DATA& d) {
  Bytes out = d.Data != nullptr ? Bytes(d.Data, d.Data + d.Length) : Bytes();
  T_Free(nullptr, d.Data);
  d = CSSM_DATA{0, nullptr};
  return out;
}

struct Module {
  const char* name;
  std::string path;
  bool softhsm;
};

// Destroys every object the logged-in bound session sees.
inline void empty_token(T_CONTEXT* ctx) {
  T_TOKEN_STATE& s = TI_TokenState();
  ASSERT_EQ(T_LoginPkcs11Token(ctx, kPin), 0);
  ASSERT_EQ(s.functions->C_FindObjectsInit(s.session, nullptr, 0), CKR_OK);
  std::vector<CK_OBJECT_HANDLE> all;
  CK_OBJECT_HANDLE h = 0;
  CK_ULONG n = 0;
  while (s.functions->C_FindObjects(s.session, &h, 1, &n) == CKR_OK && n == 1) all.push_back(h);
  s.functions->C_FindObjectsFinal(s.session);
  for (CK_OBJECT_HANDLE o : all) s.functions->C_DestroyObject(s.session, o);
}

// The toolkit, the token bound through a driver, and a record of the token
// medium for user01.
class TokenSet : public ::testing::TestWithParam<Module> {
 protected:
  void SetUp() override {
    if (GetParam().softhsm && !softhsm_ready()) GTEST_SKIP() << "SoftHSM2 is not installed here";
    if (!GetParam().softhsm) {
      // The test keeps the module loaded, so the token outlives the
      // toolkit's unloading, as a real token does.
      memory_ = plat::library_open(GetParam().path.c_str());
      ASSERT_NE(memory_, nullptr) << GetParam().path;
      reinterpret_cast<void (*)()>(plat::library_symbol(memory_, "memtoken_reset"))();
    }
    driver_ = T_PKCS11_DRIVER{nullptr, nullptr, const_cast<char*>(GetParam().path.c_str()),
                              nullptr};
    ASSERT_NE(ctx(), nullptr);
    open();
    empty_token(ctx());
    mi_.mediaKind = T_MEDIA_PKCS11;
    std::strcpy(mi_.userFolder, kDn);
    std::strcpy(mi_.pin, kPin);
    std::strcpy(mi_.password, kPassword);
  }
  void TearDown() override {
    if (tk_.get() != nullptr) {
      // A test may have configured this driver; it is not the toolkit's to free.
      if (cm()->pkcs11Drivers == &driver_) cm()->pkcs11Drivers = nullptr;
      T_ClosePkcs11Token(ctx());
      T_Free(ctx(), mi_.tokenObject.data);
    }
    if (memory_ != nullptr) plat::library_close(memory_);
  }
  static bool softhsm_ready();

  void open() {
    int opened = 0;
    ASSERT_EQ(T_OpenPkcs11Token(ctx(), &opened, &driver_), 0);
    ASSERT_EQ(opened, 1);
  }
  T_CONTEXT* ctx() const { return tk_.get(); }
  T_CERTMGR_CONTEXT* cm() const { return tk_.cm(); }

  // user01's signing set (certificate, key with its VID random) on the token.
  void write_signing_set() {
    const Bytes cert = data("pki/certs/user01-sign.der"), key = user_file("signPri.key");
    CSSM_DATA c = view(cert), k = view(key);
    ASSERT_EQ(T_WriteMediaItem(ctx(), &mi_, T_ITEM_SIGN_CERT, T_CLASS_OWN, &c), 0);
    ASSERT_EQ(T_WriteMediaItem(ctx(), &mi_, T_ITEM_SIGN_KEY, T_CLASS_OWN, &k), 0);
  }
  void write_km_set(T_MEDIA_INFO* km) {
    *km = mi_;
    km->tokenObject = T_MEDIA_BYTES{0, nullptr};
    const Bytes cert = data("pki/certs/user01-km.der"), key = user_file("kmPri.key");
    CSSM_DATA c = view(cert), k = view(key);
    ASSERT_EQ(T_WriteMediaItem(ctx(), km, T_ITEM_KM_CERT, T_CLASS_OWN, &c), 0);
    ASSERT_EQ(T_WriteMediaItem(ctx(), km, T_ITEM_KM_KEY, T_CLASS_OWN, &k), 0);
  }

  tk_test::StartedToolkit tk_;
  T_PKCS11_DRIVER driver_{};
  T_MEDIA_INFO mi_{};
  void* memory_ = nullptr;
};

// Both modules where both can run.
inline std::vector<Module> modules() {
  std::vector<Module> list = {{"memory", tk_test::native_path(MEMTOKEN_PATH), false}};
#ifndef _WIN32
  list.push_back({"softhsm", "/usr/lib/softhsm/libsofthsm2.so", true});
#endif
  return list;
}

}  // namespace token_test
