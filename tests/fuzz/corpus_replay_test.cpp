// The kept corpora of the readers of outside data (tests/data/fuzz/<reader>)
// through the same checks as the fuzzers, in every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "file_fuzz_targets.h"
#include "plat/file.h"
#include "support/test_paths.h"

namespace {

// Ties a folder under the test data root to the function that checks one input. That function
// returns nothing: a failed require aborts the whole test process instead of recording a gtest
// failure.
struct Corpus {
  const char* folder;
  void (*fuzz_one)(const uint8_t*, std::size_t);
};

// Each folder string keeps its "fuzz/" prefix, because the second test compares it whole with
// "fuzz/" plus the directory's name.
const Corpus kCorpora[] = {
    {"fuzz/axmovra_ini", file_fuzz::axmovra_ini_one}, {"fuzz/setup_ini", file_fuzz::setup_ini_one},
    {"fuzz/ocsp_conf", file_fuzz::ocsp_conf_one},     {"fuzz/pem", file_fuzz::pem_one},
    {"fuzz/key_file", file_fuzz::key_file_one},       {"fuzz/pkcs12_file", file_fuzz::pkcs12_file_one},
    {"fuzz/trust_list", file_fuzz::trust_list_one},   {"fuzz/ldap_values", file_fuzz::ldap_values_one},
    {"fuzz/ocsp_http", file_fuzz::ocsp_http_one},     {"fuzz/ocsp_tcp", file_fuzz::ocsp_tcp_one},
    {"fuzz/cmp_tcp", file_fuzz::cmp_tcp_one},         {"fuzz/rfc868", file_fuzz::rfc868_one},
    {"fuzz/token_value", file_fuzz::token_value_one}, {"fuzz/control_text", file_fuzz::control_text_one},
    {"fuzz/card_records", file_fuzz::card_records_one}, {"fuzz/http_answer", file_fuzz::http_answer_one},
    {"fuzz/kex_answer", file_fuzz::kex_answer_one},     {"fuzz/page_texts", file_fuzz::page_texts_one},
};

TEST(FileFuzzCorpus, ReplaysWithoutFindings) {
  for (const Corpus& corpus : kCorpora) {
    SCOPED_TRACE(corpus.folder);
    std::size_t files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(tk_test::data_path(corpus.folder))) {
      std::vector<uint8_t> bytes;
      // ASSERT leaves the test at the first unreadable entry, so the corpora after it are not
      // replayed.
      ASSERT_EQ(plat::read_file(entry.path().string(), bytes), plat::FileStatus::ok);
      corpus.fuzz_one(bytes.data(), bytes.size());
      ++files;
    }
    // Guards against a corpus that was emptied or lost: two files fail here, three pass. EXPECT
    // lets the remaining corpora still run.
    EXPECT_GE(files, 3u);
  }
}

// A corpus folder without an entry above would never be replayed.
TEST(FileFuzzCorpus, EveryKeptCorpusIsReplayed) {
  // Everything directly under "fuzz" counts, plain files included: a stray "notes.txt" becomes
  // "fuzz/notes.txt", matches no entry and fails.
  for (const auto& entry : std::filesystem::directory_iterator(tk_test::data_path("fuzz"))) {
    const std::string folder = "fuzz/" + entry.path().filename().string();
    EXPECT_TRUE(std::any_of(std::begin(kCorpora), std::end(kCorpora),
                            [&](const Corpus& c) { return folder == c.folder; }))
        << folder;
  }
}

}  // namespace
