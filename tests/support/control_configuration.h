// The toolkit folder of the Wine test prefix with the shipped
// configuration, so that the control library's start succeeds there.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat/file.h"
#include "support/test_paths.h"

namespace tk_test {

inline void install_control_configuration(const std::string& defaults_dir) {
  for (const char* folder : {"C:\\Program Files\\Travo\\TravoMOVRA-SelvaneUniv",
                             "C:\\Program Files (x86)\\Travo\\TravoMOVRA-SelvaneUniv"}) {
    ASSERT_TRUE(plat::make_dirs(folder));
    for (const char* name : {"AxMOVRA.ini", "OCSP.conf"}) {
      std::vector<uint8_t> bytes;
      ASSERT_EQ(plat::read_file(native_path(defaults_dir + "/" + name), bytes), plat::FileStatus::ok);
      ASSERT_EQ(plat::write_file(std::string(folder) + "\\" + name, bytes), plat::FileStatus::ok);
    }
  }
}

}  // namespace tk_test
