// Started toolkits, records and drive-mapped store folders for the media
// tests. On POSIX a store lives on drive C: mapped to a temporary folder,
// the way Wine maps its drives; under Wine it lives in a temporary folder
// of the real file system.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plat/file.h"
#include "plat/path.h"
#include "storage/config/config_fixture.h"
#include "storage/media/media_info.h"
#include "support/test_paths.h"
#include "support/vector_file.h"

namespace tk_test {

// A started toolkit on the shipped default configuration.
class StartedToolkit {
 public:
  StartedToolkit() {
    int rc = -99;
    ctx_ = start_toolkit(folder_.path(), &rc);
    EXPECT_EQ(rc, 0);
  }
  T_CONTEXT* get() const { return ctx_.get(); }
  T_CERTMGR_CONTEXT* cm() const { return ctx_->certMgrCtx; }

 private:
  ToolkitFolder folder_;
  StartedContext ctx_;
};

// A host folder reachable as a toolkit path with a drive letter.
class DriveFolder {
 public:
  // host: the folder to reach (a new temporary one when empty).
  explicit DriveFolder(const std::string& host = "") : host_(host.empty() ? temp_.path() : host) {
#ifdef _WIN32
    root_ = host_;
#else
    plat::map_drive('C', host_);
    root_ = "C:";
#endif
  }
  ~DriveFolder() {
#ifndef _WIN32
    plat::unmap_drive('C');
#endif
  }
  DriveFolder(const DriveFolder&) = delete;
  DriveFolder& operator=(const DriveFolder&) = delete;

  // The toolkit path of a folder below, named with "\".
  std::string path(const std::string& relative) const { return root_ + "\\" + relative; }

 private:
  TempDir temp_;
  std::string host_;
  std::string root_;
};

inline T_MEDIA_INFO file_record(const std::string& root, int scheme, const std::string& user,
                                const std::string& file = "", int pathCategory = 0) {
  T_MEDIA_INFO mi{};
  mi.mediaKind = 1;
  EXPECT_LT(root.size(), sizeof mi.rootPath);
  root.copy(mi.rootPath, sizeof mi.rootPath - 1);
  user.copy(mi.userFolder, sizeof mi.userFolder - 1);
  file.copy(mi.fileName, sizeof mi.fileName - 1);
  mi.folderScheme = scheme;
  mi.pathCategory = pathCategory;
  return mi;
}

inline Bytes file_bytes(const std::string& path) {
  Bytes out;
  EXPECT_EQ(plat::read_file(path, out), plat::FileStatus::ok) << path;
  return out;
}

inline Bytes pki_file(const std::string& relative) {
  return file_bytes(data_path("pki/" + relative));
}

}  // namespace tk_test
