// libFuzzer entry point of the WTLS certificate decoder.
#include "wtls_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  wtls_fuzz_one(data, size);
  return 0;
}
