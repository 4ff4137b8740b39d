// The kept corpora of the file readers (tests/data/fuzz/<reader>) through
// the same checks as the fuzzers, in every build.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "file_fuzz_targets.h"
#include "plat/file.h"
#include "support/test_paths.h"

namespace {

struct Corpus {
  const char* folder;
  void (*fuzz_one)(const uint8_t*, std::size_t);
};

const Corpus kCorpora[] = {
    {"fuzz/axmovra_ini", file_fuzz::axmovra_ini_one}, {"fuzz/setup_ini", file_fuzz::setup_ini_one},
    {"fuzz/ocsp_conf", file_fuzz::ocsp_conf_one},     {"fuzz/pem", file_fuzz::pem_one},
    {"fuzz/key_file", file_fuzz::key_file_one},
};

TEST(FileFuzzCorpus, ReplaysWithoutFindings) {
  for (const Corpus& corpus : kCorpora) {
    SCOPED_TRACE(corpus.folder);
    std::size_t files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(tk_test::data_path(corpus.folder))) {
      std::vector<uint8_t> bytes;
      ASSERT_EQ(plat::read_file(entry.path().string(), bytes), plat::FileStatus::ok);
      corpus.fuzz_one(bytes.data(), bytes.size());
      ++files;
    }
    EXPECT_GE(files, 3u);
  }
}

}  // namespace
