// The control's toolkit start and stop.
#include <gtest/gtest.h>

#include <string>

#include "control/errors.h"
#include "control/library_start.h"
#include "control/operations.h"
#include "control_fixture.h"
#include "env/messages.h"
#include "plat/system.h"
#include "storage/config/toolkit_start.h"
#include "storage/config/verify_context.h"
#include "storage/media/user_question.h"

namespace {

using tk_test::cp949;

TEST(ControlStart, StartsOnTheInstallationFolder) {
  TK_SKIP_WITHOUT_DRIVE_MAP();
  tk_test::ControlDrive drive;
  // The folder is made and hidden before the start, so finding it visible further down shows that
  // the start itself cleared the hidden attribute.
  ASSERT_TRUE(plat::make_dirs(drive.file("GPKI")));
  ASSERT_TRUE(plat::set_hidden(drive.file("GPKI"), true));
  ui::ScriptedUi ui;

  ASSERT_EQ(AxMOVRAInit(), 0);
  T_CONTEXT* ctx = AxToolkitContext();
  ASSERT_NE(ctx, nullptr);
  EXPECT_STREQ(ctx->toolkitFolder, "C:\\Program Files\\Travo\\TravoMOVRA-SelvaneUniv");
  EXPECT_EQ(ctx->verifyCtx->publicCaFlag, 1);
  T_FOLDER_INFO names{};
  ASSERT_EQ(T_GetFolderInfo(ctx, &names), 0);
  EXPECT_STREQ(names.names[0], "") << "no application folder";
  EXPECT_STREQ(names.names[1], "PrivateCerts");
  EXPECT_EQ(ctx->certMgrCtx->directPcsc, 1);
  EXPECT_EQ(plat::is_hidden(drive.file("GPKI")), false);
  // std::nullopt is the answer for a folder that is not there, which keeps "absent" apart from the
  // false that a visible folder gives.
  EXPECT_EQ(plat::is_hidden(drive.file("Program Files/NPKI")), std::nullopt) << "not created";
  EXPECT_STREQ(AxProductFolderName(), "Travo\\TravoMOVRA-SelvaneUniv");
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_FALSE(AxElevationWanted()) << "off unless the configuration asks";
  ui.answers.push_back(ui::kIdCancel);
  EXPECT_EQ(TI_AskQuestion("replace?", "caption", 0), ui::kIdCancel)
      << "the storage layer's questions go to the user";
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "replace?");
  ui.boxes.clear();

  EXPECT_EQ(AxMOVRATerm(), 0);
  EXPECT_EQ(AxToolkitContext(), nullptr);
  // Stopping with no context left also returns 0, so a teardown may call AxMOVRATerm without
  // knowing whether a start succeeded.
  EXPECT_EQ(AxMOVRATerm(), 0) << "nothing left to stop";
}

bool wow64() { return true; }

TEST(ControlStart, Wow64FolderOnTheSystemDrive) {
  TK_SKIP_WITHOUT_DRIVE_MAP();
  tk_test::ControlDrive drive;
  const std::string x86 = drive.file("Program Files (x86)/Travo/TravoMOVRA-SelvaneUniv");
  ASSERT_TRUE(plat::make_dirs(x86));
  // Both files are copied because a start fails when either one is missing, as
  // MissingConfigurationFailsWithoutABox shows.
  for (const char* name : {"AxMOVRA.ini", "OCSP.conf"})
    tk_test::write_bytes(x86 + "/" + name, tk_test::read_bytes(drive.toolkit_file(name)));
  plat::set_wow64_source(wow64);
  ui::ScriptedUi ui;
  const int rc = AxMOVRAInit();
  // The source is put back before the result is asserted: a failing ASSERT leaves the test at once
  // and would hand the replaced answer to later tests.
  plat::set_wow64_source(nullptr);
  ASSERT_EQ(rc, 0);
  EXPECT_STREQ(AxToolkitContext()->toolkitFolder,
               "C:\\Program Files (x86)\\Travo\\TravoMOVRA-SelvaneUniv");
}

// A failed start shows no box of its own (it runs inside the page's first
// call); the operation that called reports -2, once.
TEST(ControlStart, MissingConfigurationFailsWithoutABox) {
  TK_SKIP_WITHOUT_DRIVE_MAP();
  for (const char* missing : {"OCSP.conf", "AxMOVRA.ini"}) {
    // A new drive for each pass keeps the other file in place, so each failure comes from one
    // missing file alone.
    tk_test::ControlDrive drive;
    ASSERT_TRUE(plat::remove_file(drive.toolkit_file(missing)));
    ui::ScriptedUi ui;
    EXPECT_EQ(AxMOVRAInit(), -1) << missing;
    EXPECT_EQ(AxToolkitContext(), nullptr);
    EXPECT_TRUE(ui.boxes.empty()) << missing;
  }
}

TEST(ControlStart, ElevationSetting) {
  TK_SKIP_WITHOUT_DRIVE_MAP();
  tk_test::ControlDrive drive;
  ui::ScriptedUi ui;
  const std::string ini = drive.toolkit_file("AxMOVRA.ini");
  // The section is appended to the existing text, since the start needs the rest of the file too.
  // The blank before the 1 is deliberate input: the setting must still be read as on.
  tk_test::write_bytes(ini, tk_test::read_bytes(ini) + "\r\n[CONTROL]\r\nElevation= 1\r\n");
  ASSERT_EQ(AxMOVRAInit(), 0);
  EXPECT_TRUE(AxElevationWanted());
}

TEST(ControlStart, StartOnceRunsOnce) {
  TK_SKIP_WITHOUT_DRIVE_MAP();
  ui::ScriptedUi ui;
  {
    // This drive lives only in the inner block, so the second call below runs on a complete one.
    // That call still returns null, which shows that the first outcome is kept and the drive is
    // not looked at again.
    tk_test::ControlDrive empty(false);
    EXPECT_EQ(AxStartOnce(), nullptr);
    EXPECT_TRUE(ui.boxes.empty());
  }
  tk_test::ControlDrive drive;
  EXPECT_EQ(AxStartOnce(), nullptr) << "a failed start is not tried again";
  EXPECT_TRUE(ui.boxes.empty());
  AxControl c;
  // The operation reports the failed start both as its result and in the control's lastError.
  EXPECT_EQ(AxValidCert_hVID(&c, "cn=x", "AAAA"), AXERR_NOT_INITIALIZED);
  EXPECT_EQ(c.lastError, AXERR_NOT_INITIALIZED);
}

}  // namespace
