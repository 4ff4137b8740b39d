// The SEED block transform on bytes, shared by the mode functions.
#pragma once

#include <cstdint>

#include "cipher/block/seed.h"

namespace cipher::seed {

void encrypt_block(const SEED_KEY_SCHEDULE& schedule, const uint8_t in[16], uint8_t out[16]);
void decrypt_block(const SEED_KEY_SCHEDULE& schedule, const uint8_t in[16], uint8_t out[16]);

}  // namespace cipher::seed
