/*
 * Loads stub GPKI libraries from given folders and checks what ends up in the environment's
 * binding: either the module with its function pointers, or nothing at all. The load calls return
 * 0 in both cases, so success has to be read from the module pointer. The last test takes the same
 * path through opening and closing a session.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "env/env.h"
#include "env/gpki_api.h"
#include "support/test_paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

bool library_is_loaded(const std::string& path) {
#ifdef _WIN32
  return GetModuleHandleA(path.c_str()) != nullptr;
#else
  // RTLD_NOLOAD gives a handle only if the library is already loaded, but it also adds a
  // reference, which dlclose must give back.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h != nullptr) dlclose(h);
  return h != nullptr;
#endif
}

std::string library_in(const std::string& folder) {
#ifdef _WIN32
  return folder + "\\gpkiapi.dll";
#else
  return folder + "/gpkiapi.dll";
#endif
}

class GpkiLoad : public ::testing::Test {
 protected:
  // Also runs after tests that have unloaded already or loaded nothing, so unloading has to be
  // repeatable.
  void TearDown() override { TI_UnloadGpkiApi(&env_); }
  T_ENV env_{};
};

TEST_F(GpkiLoad, CompleteLibraryIsBoundFromTheToolkitFolder) {
  const std::string folder = tk_test::native_path(GPKI_STUB_FULL_DIR);
  ASSERT_EQ(TI_LoadGpkiApi(&env_, folder.c_str()), 0);
  ASSERT_NE(env_.gpki.module, nullptr);
  EXPECT_NE(env_.gpki.GPKI_API_Init, nullptr);
  EXPECT_NE(env_.gpki.GPKI_CRYPT_Decrypt, nullptr);
  void* handle = nullptr;
  EXPECT_EQ(env_.gpki.GPKI_API_Init(&handle, folder.c_str()), 0);
  EXPECT_EQ(env_.gpki.GPKI_API_Finish(&handle), 0);

  TI_UnloadGpkiApi(&env_);
  EXPECT_EQ(env_.gpki.module, nullptr);
  EXPECT_EQ(env_.gpki.GPKI_API_Init, nullptr);
}

TEST_F(GpkiLoad, IncompleteLibraryIsNotKept) {
  const std::string folder = tk_test::native_path(GPKI_STUB_PARTIAL_DIR);
  // Makes sure the folder ends in a backslash, so that form is covered too.
  ASSERT_EQ(TI_LoadGpkiApi(&env_, (folder + (folder.back() == '\\' ? "" : "\\")).c_str()), 0);
  EXPECT_EQ(env_.gpki.module, nullptr);
  EXPECT_EQ(env_.gpki.GPKI_API_Init, nullptr);  // no half-bound pointers either
  EXPECT_FALSE(library_is_loaded(library_in(folder)));
}

TEST_F(GpkiLoad, NoFolderMeansNoSearchByBareName) {
  // Even with a complete library in the current folder, nothing is loaded.
  EXPECT_EQ(TI_LoadGpkiApi(&env_, ""), 0);
  EXPECT_EQ(env_.gpki.module, nullptr);
  EXPECT_EQ(TI_LoadGpkiApi(&env_, nullptr), 0);
  EXPECT_EQ(env_.gpki.module, nullptr);
  EXPECT_EQ(TI_LoadGpkiApi(&env_, "relative\\folder"), 0);
  EXPECT_EQ(env_.gpki.module, nullptr);
}

TEST_F(GpkiLoad, MissingLibraryOrOverlongPathIsNotAnError) {
  tk_test::TempDir empty;
  EXPECT_EQ(TI_LoadGpkiApi(&env_, empty.path().c_str()), 0);
  EXPECT_EQ(env_.gpki.module, nullptr);
  // The folder itself holds a complete library, so the 1100 extra separators make the length the
  // reason not to load.
  const std::string longFolder = tk_test::native_path(GPKI_STUB_FULL_DIR) + std::string(1100, '\\');
  EXPECT_EQ(TI_LoadGpkiApi(&env_, longFolder.c_str()), 0);
  EXPECT_EQ(env_.gpki.module, nullptr);
}

TEST(GpkiSession, TheStartBindsFromTheContextsFolder) {
  T_CONTEXT ctx{};
  const std::string folder = tk_test::native_path(GPKI_STUB_FULL_DIR);
  // ctx starts zeroed and the last byte is left out of the copy, so the folder text stays
  // terminated.
  std::strncpy(ctx.toolkitFolder, folder.c_str(), sizeof ctx.toolkitFolder - 1);
  ASSERT_EQ(T_OpenAsn1Session(&ctx), 0);
  ASSERT_NE(T_GetGpkiApi(&ctx), nullptr);
  EXPECT_NE(T_GetGpkiApi(&ctx)->module, nullptr);
  T_CloseAsn1Session(&ctx);
  EXPECT_EQ(ctx.env, nullptr);
}

}  // namespace
