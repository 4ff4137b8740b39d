/*
 * Checks the expansion of %NAME% macros in configured paths, which exists twice: once on the
 * certificate manager and once on the toolkit context, with a smaller set of macros and drives.
 * Small helpers run either version and take over the allocated result. Expected values are built
 * from what plat reports about the machine, while environment variables and drives are replaced
 * for the length of a test. Those replacements are process-wide and have to be undone.
 */
#include "storage/config/path_macro.h"

#include <gtest/gtest.h>

#include <string>

#include "config_fixture.h"
#include "env/alloc.h"
#include "plat/path.h"
#include "plat/system.h"

namespace {

using tk_test::BareCertMgr;

// The result is allocated by the toolkit, so it is copied and freed here. The floppy flag defaults
// to 0, under which the floppy macro expands to nothing.
std::string expand(BareCertMgr& b, const char* text, int floppy = 0) {
  char* out = nullptr;
  EXPECT_EQ(T_ExpandPathMacro(&b.cm, text, 0, floppy, &out), 0) << text;
  const std::string s = out != nullptr ? out : "";
  T_Free(nullptr, out);
  return s;
}

std::string expand_ctx(T_CONTEXT* ctx, const char* text, int floppy = 0) {
  char* out = nullptr;
  EXPECT_EQ(T_ExpandPathMacroCtx(ctx, text, 0, floppy, &out), 0) << text;
  const std::string s = out != nullptr ? out : "";
  T_Free(nullptr, out);
  return s;
}

// Sets an environment variable for one test and puts the old value back.
class EnvOverride {
 public:
  // The old value has to be read before the new one is set. had_ keeps an unset variable apart
  // from one that is set but empty, which old_ alone could not. The name is held as a pointer and
  // must outlive the object, as the literals in these tests do.
  EnvOverride(const char* name, const char* value) : name_(name) {
    if (const auto old = plat::env_var(name)) old_ = *old;
    had_ = plat::env_var(name).has_value();
    tk_test::set_env(name, value);
  }
  // A null value removes the variable, so one that did not exist before is unset again and not
  // left empty.
  ~EnvOverride() { tk_test::set_env(name_, had_ ? old_.c_str() : nullptr); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(PathMacro, SystemFolders) {
  BareCertMgr b;
  const std::string win = plat::windows_dir();
  // The first two characters are the drive, for example "C:" out of "C:\Windows".
  const std::string drive = win.substr(0, 2);
  EXPECT_EQ(expand(b, "%ProgramFiles%\\NPKI"), drive + "\\Program Files\\NPKI");
  EXPECT_EQ(expand(b, "%SYSTEMDRIVE%\\GPKI"), drive + "\\GPKI");
  EXPECT_EQ(expand(b, "x%SystemRoot%\\x"), "x" + win + "\\x") << "found without regard to case";
  EXPECT_EQ(expand(b, "%SYSTEMDIRECTORY%\\npki_pkcs11.cnf"),
            plat::system_dir() + "\\npki_pkcs11.cnf");
  EXPECT_EQ(expand(b, "a%FLOPPYDRIVE%b"), "ab") << "floppy flag 0";
  // An unknown macro stays in the text with its percent signs.
  EXPECT_EQ(expand(b, "no macro %HERE%"), "no macro %HERE%");
  // Two macros side by side are both replaced, so the search has to go on after the first one.
  EXPECT_EQ(expand(b, "%SYSTEMDRIVE%%SYSTEMDRIVE%"), drive + drive);
}

TEST(PathMacro, EnvironmentMacros) {
  BareCertMgr b;
  {
    // The inner blocks end the overrides early, so the second block starts from the machine's own
    // values.
    EnvOverride profile("USERPROFILE", "C:\\Users\\hong");
    EnvOverride x86("ProgramFiles(x86)", nullptr);
    EXPECT_EQ(expand(b, "%USERPROFILE%\\NPKI"), "C:\\Users\\hong\\NPKI");
    EXPECT_EQ(expand(b, "%PROGRAMFILES(X86)%\\a"), "\\a") << "32-bit Windows has none";
  }
  {
    EnvOverride x86("ProgramFiles(x86)", "C:\\Program Files (x86)");
    EXPECT_EQ(expand(b, "%PROGRAMFILES(X86)%\\a"), "C:\\Program Files (x86)\\a");
  }
}

TEST(PathMacro, ExpansionsAreNotSearchedAgain) {
  BareCertMgr b;
  {
    // An unset variable once made the expansion run for ever.
    EnvOverride profile("USERPROFILE", nullptr);
    EXPECT_EQ(expand(b, "%USERPROFILE%\\NPKI"), "\\NPKI");
  }
  {
    // The value contains its own macro name. A search that started over on the result would find
    // %USERPROFILE% again without end, so inserted text must be skipped, and %SYSTEMDRIVE% inside
    // it stays unexpanded too.
    EnvOverride profile("USERPROFILE", "%USERPROFILE%\\%SYSTEMDRIVE%");
    EXPECT_EQ(expand(b, "%USERPROFILE%"), "%USERPROFILE%\\%SYSTEMDRIVE%");
  }
}

TEST(PathMacro, OnTheToolkitContext) {
  auto ctx = tk_test::open_context();
  const std::string drive = plat::windows_dir().substr(0, 2);
  EXPECT_EQ(expand_ctx(ctx.get(), "%ProgramFiles%\\Travo"), drive + "\\Program Files\\Travo");
  EXPECT_EQ(expand_ctx(ctx.get(), "%PROGRAMFILES(X86)%\\a"), "%PROGRAMFILES(X86)%\\a")
      << "not a macro of the context's twin";
}

#ifndef _WIN32
// Drives are simulated through plat, which is why this test is left out on Windows. A: is unmapped
// before D: is mapped, so that D: becomes the first drive found. The certificate manager's version
// accepts it, while the context's version gives an empty text.
TEST(PathMacro, FloppyDrive) {
  BareCertMgr b;
  auto ctx = tk_test::open_context();
  tk_test::TempDir a_drive;
  plat::map_drive('A', a_drive.path(), plat::DriveType::removable);
  EXPECT_EQ(expand(b, "%FLOPPYDRIVE%\\NPKI", 1), "A:\\NPKI");
  EXPECT_EQ(expand_ctx(ctx.get(), "%FLOPPYDRIVE%\\NPKI", 1), "A:\\NPKI");
  plat::unmap_drive('A');
  tk_test::TempDir d_drive;
  plat::map_drive('D', d_drive.path(), plat::DriveType::cdrom);
  EXPECT_EQ(expand(b, "%FLOPPYDRIVE%\\NPKI", 1), "D:\\NPKI") << "the first drive that holds files";
  EXPECT_EQ(expand_ctx(ctx.get(), "%FLOPPYDRIVE%\\NPKI", 1), "\\NPKI") << "only A: or B:";
  plat::unmap_drive('D');
}
#endif

TEST(PathMacro, BadArguments) {
  BareCertMgr b;
  char* out = nullptr;
  EXPECT_EQ(T_ExpandPathMacro(&b.cm, "", 0, 0, &out), 70001);
  EXPECT_EQ(T_ExpandPathMacro(&b.cm, "x", 0, 0, nullptr), 70001);
  // Without a context there is nowhere to store an error, so the result is -1. The last check
  // still sees the 70001 of the earlier calls.
  EXPECT_EQ(T_ExpandPathMacro(nullptr, "x", 0, 0, &out), -1);
  EXPECT_EQ(T_ExpandPathMacroCtx(nullptr, "x", 0, 0, &out), -1);
  EXPECT_EQ(b.ctx->lastError, 70001);
}

}  // namespace
