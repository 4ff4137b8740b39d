#include "storage/media/media_setup.h"

#include <gtest/gtest.h>

#include <string>

#include "media_fixture.h"
#include "plat/file.h"
#include "storage/card/sc_library.h"
#include "storage/config/ca_list.h"
#include "storage/token/token_library.h"

namespace {

using tk_test::StartedToolkit;

TEST(MediaSetup, HardDiskOfTheMediaList) {
  StartedToolkit ctx;
  const T_MEDIA_NODE* disk =
      T_FindMediaNode(ctx.get(), nullptr, T_MEDIA_FILE, 14, 3, T_GetMediaList(ctx.get()));
  ASSERT_NE(disk, nullptr);
  T_MEDIA_INFO mi{};
  ASSERT_EQ(T_SetHardDiskMedia(ctx.cm(), &mi), 0);
  EXPECT_EQ(mi.mediaKind, 1);
  EXPECT_EQ(mi.folderScheme, 0);
  EXPECT_STREQ(mi.rootPath, disk->path);
  EXPECT_EQ(std::string(mi.rootPath).find('%'), std::string::npos);

  T_MEDIA_INFO gpki{};
  gpki.gpkiFlag = 1;
  ASSERT_EQ(T_SetHardDiskMedia(ctx.cm(), &gpki), 0);
  EXPECT_EQ(gpki.folderScheme, 4);
  EXPECT_STREQ(gpki.rootPath, "C:\\GPKI");

  EXPECT_EQ(T_SetHardDiskMedia(ctx.cm(), nullptr), 70001);
  EXPECT_EQ(T_SetHardDiskMedia(nullptr, &mi), 70000);
}

TEST(MediaSetup, NoHardDiskInTheList) {
  StartedToolkit ctx;
  T_MEDIA_NODE* list = T_GetMediaList(ctx.get());
  ASSERT_NE(list, nullptr);
  const int kind = list->kind;
  list->kind = 3;  // the hard disk is the first node of the shipped list
  T_MEDIA_INFO mi{};
  EXPECT_EQ(T_SetHardDiskMedia(ctx.cm(), &mi), 70011);
  list->kind = kind;
  T_MEDIA_NODE* saved = ctx.cm()->caInfo->mediaList;
  ctx.cm()->caInfo->mediaList = nullptr;
  EXPECT_EQ(T_SetHardDiskMedia(ctx.cm(), &mi), 70010);
  ctx.cm()->caInfo->mediaList = saved;
}

TEST(MediaSetup, LibrariesLoadOnlyFromTheToolkitFolder) {
  StartedToolkit ctx;
  EXPECT_EQ(T_LoadMediaDlls(ctx.get(), "NoSuchCard.dll", "NoSuchKey.dll"), 0);
  EXPECT_EQ(TI_SmartCardLibrary().module(), nullptr);
  EXPECT_EQ(TI_TokenLibrary().module(), nullptr);
  EXPECT_EQ(T_LoadMediaDlls(ctx.get(), "C:\\elsewhere\\SmartCard.dll", nullptr), 0);
  EXPECT_EQ(TI_SmartCardLibrary().module(), nullptr);
  tk_test::ContextPtr bare = tk_test::open_context();
  EXPECT_EQ(T_LoadMediaDlls(bare.get(), "SmartCard.dll", nullptr), 40000);
  EXPECT_EQ(T_LoadMediaDlls(nullptr, nullptr, nullptr), 40000);
}

#ifndef _WIN32
// Any shared library stands in for the card and token libraries here.
TEST(MediaSetup, LibrariesReplaceTheLoadedOnes) {
  StartedToolkit ctx;
  const std::string folder = ctx.get()->toolkitFolder;
  const tk_test::Bytes lib = tk_test::file_bytes("/lib/x86_64-linux-gnu/libz.so.1");
  if (lib.empty()) GTEST_SKIP() << "no libz here";
  for (const char* name : {"SmartCard.dll", "TravoSKey.dll"})
    ASSERT_EQ(plat::write_file(folder + "/" + name, lib), plat::FileStatus::ok);
  ASSERT_EQ(T_LoadMediaDlls(ctx.get(), "SmartCard.dll", "TravoSKey.dll"), 0);
  EXPECT_NE(TI_SmartCardLibrary().module(), nullptr);
  EXPECT_NE(TI_TokenLibrary().module(), nullptr);
  // Naming only one kind leaves the other loaded.
  ASSERT_EQ(T_LoadMediaDlls(ctx.get(), "Missing.dll", nullptr), 0);
  EXPECT_EQ(TI_SmartCardLibrary().module(), nullptr);
  EXPECT_NE(TI_TokenLibrary().module(), nullptr);
  TI_UnloadTokenLibrary();
}
#endif

}  // namespace
