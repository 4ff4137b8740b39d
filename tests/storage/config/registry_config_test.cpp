/*
 * Checks the registry form of the configuration record, both as a whole and value by value. The
 * fixture redirects plat's registry to a temporary folder, picks a random key and starts a
 * toolkit. Tests then save or write through the toolkit and look at the key directly through plat
 * or load it again. Whole-record calls take the base key and work in its "Configuration" subkey,
 * while single-value calls take the full key.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "config_fixture.h"
#include "env/alloc.h"
#include "plat/registry.h"
#include "storage/config/config_common.h"
#include "storage/config/config_store.h"

namespace {

// A started toolkit and a registry key of the test's own.
class RegistryConfig : public ::testing::Test {
 protected:
  // The registry folder is set before the start, so that any registry access of the start goes
  // there too. The random number keeps runs apart where the keys are shared.
  void SetUp() override {
    plat::set_registry_dir(store_.path());
    std::random_device rd;
    base_ = "Software\\TkConfigTest\\" + std::to_string(rd());
    key_ = base_ + "\\Configuration";
    int rc = -1;
    ctx_ = tk_test::start_toolkit(folder_.path(), &rc);
    ASSERT_EQ(rc, 0);
  }
  // The inner key goes before its parent, since Windows does not delete a key with RegDeleteKey
  // while it has subkeys. Resetting the folder keeps the redirection out of later tests.
  void TearDown() override {
    plat::reg_delete_key(plat::RegRoot::current_user, key_);
    plat::reg_delete_key(plat::RegRoot::current_user, base_);
    plat::set_registry_dir("");
  }
  // Members are destroyed in reverse order, so the context is released while both folders still
  // exist. Moving ctx_ up would remove the folders first.
  tk_test::TempDir store_;
  tk_test::ToolkitFolder folder_;
  tk_test::StartedContext ctx_;
  std::string base_;
  std::string key_;
};

// Starts from a copy of the loaded record and changes fields of both types, including two edge
// cases: a negative number and an empty text. Kind 2 selects the registry.
TEST_F(RegistryConfig, SeventeenValuesRoundTrip) {
  T_CONFIG_COMMON out = *T_GetConfigInfo(ctx_.get());
  std::strcpy(out.CMP_CAIP, "ca.example");
  out.CMP_CMPPORT = 4830;
  out.CV_VALIDATIONMETHOD = 1;
  out.CM_PRIKEY_ENCALG = 23;
  out.CV_CRL_CHECKOP = -1;
  std::strcpy(out.CV_POLICIES, "");
  ASSERT_EQ(T_SaveConfigInfo(ctx_.get(), base_.c_str(), 2, &out), 0);

  std::string text;
  // Reads through plat and not through T_LoadConfigInfo, as a wrong value name shared by save and
  // load would otherwise cancel out.
  ASSERT_EQ(plat::reg_get_string(plat::RegRoot::current_user, key_, "CaIp", text),
            plat::RegStatus::ok);
  EXPECT_EQ(text, "ca.example");
  uint32_t n = 0;
  ASSERT_EQ(plat::reg_get_dword(plat::RegRoot::current_user, key_, "nCrlCheckType", n),
            plat::RegStatus::ok);
  EXPECT_EQ(n, 1u);
  std::vector<std::string> names;
  ASSERT_EQ(plat::reg_value_names(plat::RegRoot::current_user, key_, names), plat::RegStatus::ok);
  // The exact count catches a value that is written without being expected, not just a missing
  // one.
  EXPECT_EQ(names.size(), 17u);

  T_CONFIG_COMMON in{};
  std::strcpy(in.CMP_KMCERTDN, "kept");  // no registry value: untouched
  ASSERT_EQ(T_LoadConfigInfo(ctx_.get(), base_.c_str(), 2, &in), 0);
  EXPECT_STREQ(in.CMP_CAIP, "ca.example");
  EXPECT_EQ(in.CMP_CMPPORT, 4830);
  EXPECT_EQ(in.CV_VALIDATIONMETHOD, 1);
  EXPECT_EQ(in.CM_PRIKEY_ENCALG, 23);
  EXPECT_EQ(in.CV_CRL_CHECKOP, -1);
  // The record was zeroed before loading, so this 1 must have come from the registry.
  EXPECT_EQ(in.PKCS_SIGN_ISCONTENTINC, 1);
  EXPECT_STREQ(in.CV_POLICIES, "");
  EXPECT_STREQ(in.CMP_KMCERTDN, "kept");
}

// A single value, number 1, is written, so the load meets one readable port and otherwise missing
// values. Fields keep what they held before, except the key algorithm, which goes from 0 to 7.
TEST_F(RegistryConfig, UnreadableValuesLeaveTheirFields) {
  ASSERT_EQ(T_WriteRegistryConfigValue(ctx_.get(), key_.c_str(), "4829", 1), 0);
  T_CONFIG_COMMON in{};
  in.COMMON_ISNTCA = 5;             // "bNTCA" is missing: stays 5, not 0
  std::strcpy(in.CMP_CAIP, "old");  // "CaIp" is missing
  ASSERT_EQ(T_LoadConfigInfo(ctx_.get(), base_.c_str(), 2, &in), 0);
  EXPECT_EQ(in.CMP_CMPPORT, 4829);
  EXPECT_EQ(in.COMMON_ISNTCA, 5);
  EXPECT_STREQ(in.CMP_CAIP, "old");
  EXPECT_EQ(in.CM_PRIKEY_ENCALG, 7) << "no algorithm read: the default";

  char* text = nullptr;
  // A missing value gives 40016 and an empty key name 40001, so callers can tell "not configured"
  // from a bad call.
  EXPECT_EQ(T_ReadRegistryConfigValue(ctx_.get(), key_.c_str(), &text, 2), 40016);
  EXPECT_EQ(T_ReadRegistryConfigValue(ctx_.get(), "", &text, 1), 40001);
  ASSERT_EQ(T_ReadRegistryConfigValue(ctx_.get(), key_.c_str(), &text, 1), 0);
  EXPECT_STREQ(text, "4829");
  T_Free(nullptr, text);
}

TEST_F(RegistryConfig, WriterArguments) {
  // Number 17 names no value. The call still reports success, so the key's absence is what shows
  // that it did nothing.
  EXPECT_EQ(T_WriteRegistryConfigValue(ctx_.get(), key_.c_str(), "1", 17), 0);
  EXPECT_FALSE(plat::reg_key_exists(plat::RegRoot::current_user, key_)) << "nothing written";
  EXPECT_EQ(T_WriteRegistryConfigValue(ctx_.get(), "", "1", 1), 40001);
  EXPECT_EQ(T_WriteRegistryConfigValue(nullptr, key_.c_str(), "1", 1), -1);
  // Kind 1 is a file and 2 the registry. Kind 3 is refused with 40002, before the record is
  // touched or not is left to the caller's own check.
  EXPECT_EQ(T_LoadConfigInfo(ctx_.get(), base_.c_str(), 3, T_GetConfigInfo(ctx_.get())), 40002);
  EXPECT_EQ(T_LoadConfigInfo(ctx_.get(), "", 2, T_GetConfigInfo(ctx_.get())), 70001);
}

}  // namespace
