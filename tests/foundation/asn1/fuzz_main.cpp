// libFuzzer entry point of the certificate, CRL and PKCS#8 decoders.
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  asn1_fuzz_one(data, size);
  return 0;
}
