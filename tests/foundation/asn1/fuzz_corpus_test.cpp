// The kept fuzz corpus (tests/data/asn1/fuzz_corpus) through the same
// checks as the fuzzer, in every build.
#include <gtest/gtest.h>

#include <filesystem>

#include "asn1_test_util.h"
#include "fuzz_target.h"
#include "support/test_paths.h"

namespace {

TEST(FuzzCorpus, ReplaysWithoutFindings) {
  const std::filesystem::path dir = tk_test::data_path("asn1/fuzz_corpus");
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const auto bytes = asn1_test::read_file(entry.path().string());
    asn1_fuzz_one(bytes.data(), bytes.size());
    ++files;
  }
  EXPECT_GT(files, 10u);
}

}  // namespace
