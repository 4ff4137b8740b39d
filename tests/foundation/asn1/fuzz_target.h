// One fuzz input through the decoders of material that comes from outside
// (certificates, revocation lists, PKCS#8 keys): whatever decodes must
// encode, decode back to an equal value and encode to the same bytes
// again. A broken invariant aborts. Shared by the libFuzzer target and
// the test that replays the kept corpus.
#pragma once

#include <cstddef>
#include <cstdint>

void asn1_fuzz_one(const uint8_t* data, std::size_t size);
