// The library's three random generators, each with process-wide state that
// seeds itself from the operating system on first use:
// - the hash-chain generator (RNG_HashGenerate), MD5 over a 16-byte state;
// - the block-cipher generator (RNG_X917Generate), DES in the manner of
//   ANSI X9.17 under two keys drawn at seeding;
// - the entropy pool (RNG_PoolSeed, RNG_PoolBytes), which callers may feed
//   and which mixes fresh bytes from the operating system into every feeding.
// Each generator is serialised by its own lock. None of these functions
// fails; a null buffer or a length below 1 produces nothing.
#pragma once

#include <cstdint>

// Kind 0: the hash-chain generator; any other kind: the block-cipher one.
void RNG_GenerateBytes(uint8_t* buffer, int32_t length, uint32_t kind);

void RNG_HashGenerate(uint8_t* buffer, uint32_t length);
void RNG_X917Generate(uint8_t* buffer, uint32_t length);

// Mixes the bytes, then 16 fresh bytes from the operating system, into the
// pool.
void RNG_PoolSeed(const uint8_t* bytes, int32_t length);
// Fills the buffer from the pool (seeded with 88 bytes from the operating
// system before its first output). The pool is stirred even for length 0.
void RNG_PoolBytes(uint8_t* buffer, int32_t length);

// The two steps of the hash-chain and block-cipher generators under their
// own names. The seeding functions seed their generator from the operating
// system when it is not seeded yet, and do nothing afterwards (a generator
// is never reseeded); the block functions produce output from the state,
// seeding it first when that has not happened, so that no output ever
// comes from an unseeded state. RNG_HashGenerate and RNG_X917Generate are
// the two steps together.
void RNG_HashSeed();
void RNG_HashBlocks(uint8_t* buffer, uint32_t length);
void RNG_X917Seed();
void RNG_X917Blocks(uint8_t* buffer, uint32_t length);
