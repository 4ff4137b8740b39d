// The POSIX drive map: Windows paths of the toolkit land in host folders.
#include <gtest/gtest.h>

#include <cstdlib>

#include "plat/file.h"
#include "plat/path.h"
#include "support/test_paths.h"

namespace {

class DriveMap : public ::testing::Test {
 protected:
  // The map outlives a test, so both letters are cleared here even when an assertion ends the test
  // early. A letter the test never mapped is unmapped as well.
  void TearDown() override {
    plat::unmap_drive('C');
    plat::unmap_drive('A');
  }
  tk_test::TempDir c_root;
};

TEST_F(DriveMap, DrivePathsMapBelowTheirRoot) {
  plat::map_drive('C', c_root.path());
  EXPECT_EQ(plat::host_path("C:\\Program Files\\NPKI\\signCert.der"),
            c_root.path() + "/Program Files/NPKI/signCert.der");
  // Letter case and the kind of slash do not matter. A path relative to the drive, such as
  // "C:rel", starts at the mapped root, as there is no current folder per drive.
  EXPECT_EQ(plat::host_path("c:/GPKI"), c_root.path() + "/GPKI");
  EXPECT_EQ(plat::host_path("C:"), c_root.path());
  EXPECT_EQ(plat::host_path("C:rel"), c_root.path() + "/rel");
  EXPECT_EQ(plat::host_path("Q:\\x"), std::nullopt);
  EXPECT_EQ(plat::host_path("\\\\server\\share"), std::nullopt);
  // Without a drive letter the path stays relative and only its separators change.
  EXPECT_EQ(plat::host_path("LOG\\MOVRA.log"), "LOG/MOVRA.log");
  EXPECT_EQ(plat::host_path(""), std::nullopt);
}

TEST_F(DriveMap, DriveTypesComeFromTheMapOrTheEnvironment) {
  EXPECT_EQ(plat::drive_type('A'), plat::DriveType::none);
  plat::map_drive('A', c_root.path(), plat::DriveType::removable);
  EXPECT_EQ(plat::drive_type('a'), plat::DriveType::removable);
  ::setenv("TK_DRIVE_R", c_root.path().c_str(), 1);
  // No map_drive call names R: the variable alone supplies the root, and the type is then fixed.
  // Once it is unset the drive is gone again, so the variable's earlier value is not kept.
  EXPECT_EQ(plat::drive_type('R'), plat::DriveType::fixed);
  EXPECT_EQ(plat::host_path("R:\\x"), c_root.path() + "/x");
  ::unsetenv("TK_DRIVE_R");
  EXPECT_EQ(plat::drive_type('R'), plat::DriveType::none);
}

TEST_F(DriveMap, FilesOnAMappedDriveAreHostFiles) {
  plat::map_drive('C', c_root.path());
  ASSERT_TRUE(plat::make_dirs("C:\\Program Files\\NPKI\\TestCA\\USER"));
  const std::vector<uint8_t> der = {0x30, 0x00};
  ASSERT_EQ(plat::write_file("C:\\Program Files\\NPKI\\TestCA\\USER\\signCert.der", der),
            plat::FileStatus::ok);
  std::vector<uint8_t> back;
  // Reads back by the host path rather than the drive path, which proves where the bytes landed.
  ASSERT_EQ(plat::read_file(c_root.path() + "/Program Files/NPKI/TestCA/USER/signCert.der", back),
            plat::FileStatus::ok);
  EXPECT_EQ(back, der);
  EXPECT_EQ(plat::write_file("Q:\\x", der), plat::FileStatus::bad_path);
}

}  // namespace
