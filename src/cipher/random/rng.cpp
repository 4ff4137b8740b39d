/*
 * Offers process-wide random bytes from three generators: a hash chain, an X9.17 generator and the
 * entropy pool. Each is a single static instance paired with its own mutex, and seeding and output
 * happen under one hold of that lock. The first two are seeded on first use, or earlier through
 * their seed functions. The pool accepts caller material at any time and gets fresh seed bytes
 * before its first output.
 */
#include "cipher/random/rng.h"

#include <array>
#include <cstddef>
#include <mutex>
#include <span>

#include "cipher/random/entropy_pool.h"
#include "cipher/random/hash_chain.h"
#include "cipher/random/seed_source.h"
#include "cipher/random/x917.h"
#include "plat/secure.h"

namespace cipher::random {

namespace {

constexpr std::size_t kPoolFreshSeed = 16;

template <class Generator>
struct Guarded {
  std::mutex lock;
  Generator generator;
};

Guarded<HashChainGenerator>& hash_chain() {
  // A function-local static is built on first use, and the language makes that construction safe
  // when several threads arrive together.
  static Guarded<HashChainGenerator> instance;
  return instance;
}

Guarded<X917Generator>& x917() {
  static Guarded<X917Generator> instance;
  return instance;
}

Guarded<EntropyPool>& pool() {
  static Guarded<EntropyPool> instance;
  return instance;
}

// Fresh bytes from the seed source, wiped when the object goes.
template <std::size_t N>
class SeedBlock {
 public:
  SeedBlock() { draw_seed(bytes_); }
  ~SeedBlock() { plat::secure_wipe(bytes_.data(), bytes_.size()); }
  SeedBlock(const SeedBlock&) = delete;
  SeedBlock& operator=(const SeedBlock&) = delete;
  std::span<const uint8_t, N> bytes() const { return bytes_; }

 private:
  std::array<uint8_t, N> bytes_;
};

// Seeds the generator from the seed source unless it is seeded; the
// caller holds its lock.
template <class Generator>
void seed_once(Guarded<Generator>& g) {
  // The temporary SeedBlock lives until the end of the full expression, so its span stays valid
  // throughout seed and the bytes are wiped right after. Testing and seeding under the caller's
  // lock keeps two threads from both seeding.
  if (!g.generator.seeded()) g.generator.seed(SeedBlock<Generator::kSeedSize>().bytes());
}

template <class Generator>
void seed_only(Guarded<Generator>& g) {
  std::lock_guard<std::mutex> hold(g.lock);
  seed_once(g);
}

template <class Generator>
void seed_and_generate(Guarded<Generator>& g, std::span<uint8_t> out) {
  std::lock_guard<std::mutex> hold(g.lock);
  seed_once(g);
  g.generator.generate(out);
}

// The 64-bit length takes both the signed and the unsigned 32-bit lengths of the callers without
// change: -1 stays negative and gives an empty span, while 4294967295 stays positive.
std::span<uint8_t> buffer_of(uint8_t* buffer, int64_t length) {
  if (buffer == nullptr || length < 1) return {};
  return {buffer, static_cast<std::size_t>(length)};
}

}  // namespace

namespace detail {

// Declared only by the test support, next to its seed-source setter.
void forget_generator_states() {
  // Generic because the three guards are different types. Each lock is released before the next is
  // taken, so the three are not reset as one step.
  auto forget = [](auto& g) {
    std::lock_guard<std::mutex> hold(g.lock);
    g.generator.forget();
  };
  forget(hash_chain());
  forget(x917());
  forget(pool());
}

}  // namespace detail

}  // namespace cipher::random

using cipher::random::buffer_of;

void RNG_GenerateBytes(uint8_t* buffer, int32_t length, uint32_t kind) {
  // A negative length becomes 0 here, before it could turn into a huge unsigned one. Even then the
  // chosen generator is seeded if it was not yet.
  const uint32_t n = length > 0 ? static_cast<uint32_t>(length) : 0;
  if (kind == 0) {
    RNG_HashGenerate(buffer, n);
  } else {
    RNG_X917Generate(buffer, n);
  }
}

void RNG_HashGenerate(uint8_t* buffer, uint32_t length) { RNG_HashBlocks(buffer, length); }

void RNG_X917Generate(uint8_t* buffer, uint32_t length) { RNG_X917Blocks(buffer, length); }

void RNG_HashSeed() { cipher::random::seed_only(cipher::random::hash_chain()); }

void RNG_HashBlocks(uint8_t* buffer, uint32_t length) {
  cipher::random::seed_and_generate(cipher::random::hash_chain(), buffer_of(buffer, length));
}

void RNG_X917Seed() { cipher::random::seed_only(cipher::random::x917()); }

void RNG_X917Blocks(uint8_t* buffer, uint32_t length) {
  cipher::random::seed_and_generate(cipher::random::x917(), buffer_of(buffer, length));
}

void RNG_PoolSeed(const uint8_t* bytes, int32_t length) {
  using namespace cipher::random;
  if (bytes == nullptr || length < 1) return;
  Guarded<EntropyPool>& g = pool();
  std::lock_guard<std::mutex> hold(g.lock);
  g.generator.seed({bytes, static_cast<std::size_t>(length)});
  // Fresh bytes follow the caller's under the same lock, so the pool never rests on caller
  // material alone. This does not count as the first-output seeding, which RNG_PoolBytes still
  // performs.
  g.generator.seed(SeedBlock<kPoolFreshSeed>().bytes());
}

void RNG_PoolBytes(uint8_t* buffer, int32_t length) {
  using namespace cipher::random;
  Guarded<EntropyPool>& g = pool();
  std::lock_guard<std::mutex> hold(g.lock);
  if (g.generator.awaiting_first_output()) {
    g.generator.seed(SeedBlock<EntropyPool::kFirstSeedSize>().bytes());
  }
  // A null buffer or a length below 1 gives an empty span, yet the call still counts as the first
  // output and advances the pool's counter.
  g.generator.bytes(buffer_of(buffer, length));
}
