// The names of the file-signing pair (which paths a page may name at all
// is page_boundary_test.cpp's).
#include <gtest/gtest.h>

#include "control/cms/signature_path.h"

namespace {

// Checks that the signature name and the content name are derived from each other within one
// folder or into another.
TEST(CmsSignaturePath, SignatureAndContentNames) {
  EXPECT_EQ(AxSignatureFileFor("C:\\docs\\a.txt", ""), "C:\\docs\\a.txt.sig");
  EXPECT_EQ(AxSignatureFileFor("C:\\docs\\a.txt", "D:\\out\\"), "D:\\out\\a.txt.sig");
  // A folder without its closing backslash gets one; the line above shows that an existing one is
  // not doubled.
  EXPECT_EQ(AxSignatureFileFor("C:\\docs\\a.txt", "D:\\out"), "D:\\out\\a.txt.sig");
  EXPECT_EQ(AxContentFileFor("C:\\docs\\a.txt.sig", ""), "C:\\docs\\a.txt");
  EXPECT_EQ(AxContentFileFor("C:\\docs\\a.txt.SIG", ""), "C:\\docs\\a.txt");
  // Only the ending of the whole path counts.
  EXPECT_EQ(AxContentFileFor("C:\\x.sig.d\\a.txt.sig", ""), "C:\\x.sig.d\\a.txt");
  EXPECT_EQ(AxContentFileFor("C:\\x.sig\\a.bin", "D:\\b.bin"), "D:\\b.bin");
  EXPECT_FALSE(AxContentFileFor("C:\\x.sig\\a.bin", "")) << "never overwrite the signature";
  EXPECT_FALSE(AxContentFileFor("C:\\docs\\.sig", ""));
}

}  // namespace
