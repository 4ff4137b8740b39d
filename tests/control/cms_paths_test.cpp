// Which paths a page may name for the file operations, and the names of
// the file-signing pair.
#include <gtest/gtest.h>

#include "control/cms/file_policy.h"
#include "control/cms/signature_path.h"

namespace {

TEST(CmsFilePolicy, PathsAPageMayName) {
  const struct {
    const char* path;
    bool allowed;
  } cases[] = {
      {"C:\\Users\\kim\\Documents\\contract.pdf", true},
      {"D:\\out\\a.sig", true},
      {"report.txt", true},
      {"C:\\Users\\kim\\nul", false},
      {"C:\\Users\\kim\\COM1.txt", false},
      {"C:\\Users\\kim\\con .txt", false},
      {"\\\\server\\share\\a.txt", false},
      {"//server/share/a.txt", false},
      {"\\\\.\\PhysicalDrive0", false},
      {"\\\\?\\C:\\a.txt", false},
      {"C:\\Users\\kim\\a.txt:hidden", false},
      {"C:\\Windows\\win.ini", false},
      {"c:/windows/system32/drivers/etc/hosts", false},
      {"C:\\Users\\..\\Windows\\x.dll", false},
      {"C:\\WindowsApps\\a.txt", true},
      {"D:\\Windows\\a.txt", true},
      {"C:\\..\\a.txt", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AxFilePathAllowed(c.path, "C:\\Windows", "C:\\Windows\\System32"), c.allowed)
        << c.path;
  EXPECT_FALSE(AxFilePathAllowed(nullptr, "C:\\Windows", ""));
}

TEST(CmsSignaturePath, SignatureAndContentNames) {
  EXPECT_EQ(AxSignatureFileFor("C:\\docs\\a.txt", ""), "C:\\docs\\a.txt.sig");
  EXPECT_EQ(AxSignatureFileFor("C:\\docs\\a.txt", "D:\\out\\"), "D:\\out\\a.txt.sig");
  EXPECT_EQ(AxSignatureFileFor("C:\\docs\\a.txt", "D:\\out"), "D:\\out\\a.txt.sig");
  EXPECT_EQ(AxContentFileFor("C:\\docs\\a.txt.sig", ""), "C:\\docs\\a.txt");
  EXPECT_EQ(AxContentFileFor("C:\\docs\\a.txt.SIG", ""), "C:\\docs\\a.txt");
  EXPECT_EQ(AxContentFileFor("C:\\x.sig.d\\a.txt.sig", ""), "C:\\x.sig.d\\a.txt");
  EXPECT_EQ(AxContentFileFor("C:\\x.sig\\a.bin", "D:\\b.bin"), "D:\\b.bin");
  EXPECT_FALSE(AxContentFileFor("C:\\x.sig\\a.bin", "")) << "never overwrite the signature";
  EXPECT_FALSE(AxContentFileFor("C:\\docs\\.sig", ""));
}

}  // namespace
