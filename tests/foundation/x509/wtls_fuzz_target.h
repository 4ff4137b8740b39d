// One input through the WTLS decoder, as the fuzzer and the tests run it:
// a certificate that decodes is written back, decoded again and shown; any
// difference aborts.
#pragma once

#include <cstddef>
#include <cstdint>

void wtls_fuzz_one(const uint8_t* data, std::size_t size);
