// A started control for the tests: drive C: mapped to a temporary folder
// whose "Program Files\Travo\TravoMOVRA-SelvaneUniv" holds the shipped
// configuration, a scripted UI, and the toolkit stopped again at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/library_start.h"
#include "env/alloc.h"
#include "env/cssm_data.h"
#include "foundation/text/cp949.h"
#include "plat/file.h"
#include "plat/path.h"
#include "support/cp949_text.h"
#include "support/test_paths.h"
#include "ui/scripted_ui.h"

// The drive map redirects C: on POSIX only; under Wine the control's
// folder is the prefix's own, which the library tests (tests/control/com)
// prepare and use.
#ifdef _WIN32
#define TK_SKIP_WITHOUT_DRIVE_MAP() GTEST_SKIP() << "drive C: is the Wine prefix's own"
#else
#define TK_SKIP_WITHOUT_DRIVE_MAP() (void)0
#endif

namespace tk_test {

inline const char kToolkitFolder[] = "Program Files/Travo/TravoMOVRA-SelvaneUniv";

inline std::string read_bytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (plat::read_file(path, bytes) != plat::FileStatus::ok) return {};
  return std::string(bytes.begin(), bytes.end());
}

inline void write_bytes(const std::string& path, const std::string& text) {
  ASSERT_EQ(plat::write_file(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}),
            plat::FileStatus::ok);
}

class ControlDrive {
 public:
  explicit ControlDrive(bool with_config = true) {
    plat::map_drive('C', drive_.path());
    const std::string folder = drive_.file(kToolkitFolder);
    EXPECT_TRUE(plat::make_dirs(folder));
    if (with_config) {
      for (const char* name : {"AxMOVRA.ini", "OCSP.conf"})
        write_bytes(folder + "/" + name,
                    read_bytes(std::string(TK_CONFIG_DEFAULTS_DIR) + "/" + name));
    }
  }
  ~ControlDrive() {
    AxMOVRATerm();
    plat::unmap_drive('C');
  }
  ControlDrive(const ControlDrive&) = delete;
  ControlDrive& operator=(const ControlDrive&) = delete;

  std::string file(const std::string& name) const { return drive_.file(name); }
  std::string toolkit_file(const std::string& name) const {
    return file(std::string(kToolkitFolder) + "/" + name);
  }

 private:
  TempDir drive_;
};

}  // namespace tk_test
