// The kept fuzz corpora (tests/data/asn1/fuzz_corpus*) through the same
// checks as the fuzzers, in every build. The corpora keep small inputs;
// the real messages, which were the fuzzers' large seeds, go through the
// same checks here.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "asn1_test_util.h"
#include "foundation/asn1/pdu_numbers.h"
#include "fuzz_target.h"
#include "real_messages.h"
#include "support/test_paths.h"

namespace {

using FuzzOne = void (*)(const uint8_t*, std::size_t);

struct Corpus {
  const char* folder;
  FuzzOne fuzz_one;
};

const Corpus kCorpora[] = {
    {"asn1/fuzz_corpus", asn1_fuzz_one},      {"asn1/fuzz_corpus_cms", cms_fuzz_one},
    {"asn1/fuzz_corpus_ocsp", ocsp_fuzz_one}, {"asn1/fuzz_corpus_pkcs12", pkcs12_fuzz_one},
    {"asn1/fuzz_corpus_cmp", cmp_fuzz_one},
};

TEST(FuzzCorpus, ReplaysWithoutFindings) {
  for (const Corpus& corpus : kCorpora) {
    SCOPED_TRACE(corpus.folder);
    std::size_t files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(tk_test::data_path(corpus.folder))) {
      const auto bytes = asn1_test::read_file(entry.path().string());
      corpus.fuzz_one(bytes.data(), bytes.size());
      ++files;
    }
    EXPECT_GT(files, 10u);
  }
}

TEST(FuzzCorpus, RealMessagesPassTheFuzzChecks) {
  const std::map<int, FuzzOne> by_pdu = {{asn1::pdu::kContentInfo, cms_fuzz_one},
                                         {asn1::pdu::kOCSPResponse, ocsp_fuzz_one},
                                         {asn1::pdu::kPFX, pkcs12_fuzz_one},
                                         {asn1::pdu::kPKIMessage, cmp_fuzz_one}};
  std::size_t checked = 0, smime = 0;
  for (const auto* messages : {&asn1_test::openssl_messages(), &asn1_test::pyca_messages()}) {
    for (const auto& m : *messages) {
      const auto it = by_pdu.find(m.pdu);
      if (it == by_pdu.end()) continue;
      // The S/MIME signatures are alike: a sample of them keeps this quick.
      if (m.name.find("smime/") != std::string::npos && smime++ % 16 != 0) continue;
      it->second(m.der.data(), m.der.size());
      ++checked;
    }
  }
  EXPECT_GT(checked, 25u);
}

}  // namespace
