// libFuzzer entry point of one file reader; TK_FUZZ_ENTRY names its
// function (file_fuzz_targets.h).
#include "file_fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  file_fuzz::TK_FUZZ_ENTRY(data, size);
  return 0;
}
