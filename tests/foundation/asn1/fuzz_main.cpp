// libFuzzer entry point of one family of decoders; TK_FUZZ_ENTRY names its
// function (fuzz_target.h).
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  TK_FUZZ_ENTRY(data, size);
  return 0;
}
