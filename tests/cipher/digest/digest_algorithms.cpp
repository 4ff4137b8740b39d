/*
 * Adapts the C-style digest cores to one runtime interface by passing each core's Init, Update and
 * Final as template arguments. A table row pairs the streaming factory with a one-shot wrapper, so
 * tests pick an algorithm by name or walk the table. The hashing helpers obtain a fresh hasher
 * from the row, feed it the message and return what final gives.
 */
#include "digest_algorithms.h"

#include <algorithm>
#include <stdexcept>

#include "cipher/digest/has160.h"
#include "cipher/digest/md2.h"
#include "cipher/digest/md4.h"
#include "cipher/digest/md5.h"
#include "cipher/digest/ripemd160.h"
#include "cipher/digest/sha1.h"
#include "cipher/digest/sha256.h"
#include "cipher/digest/sha512.h"

namespace digest_test {

namespace {

// The core's functions are template arguments, so each algorithm gets its own class and start has
// a plain function address that fits the table. Size must equal what Final writes, because it
// alone sizes the output buffer.
template <class Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, const uint8_t*, uint32_t),
          void (*Final)(Ctx*, uint8_t*), std::size_t Size>
class HasherOf final : public Hasher {
 public:
  HasherOf() { Init(&ctx_); }
  void update(const uint8_t* data, uint32_t length) override { Update(&ctx_, data, length); }
  Bytes final() override {
    Bytes out(Size);
    Final(&ctx_, out.data());
    return out;
  }
  // Goes through the implicit copy constructor, so Init is not run again and the copy keeps the
  // bytes absorbed so far.
  std::unique_ptr<Hasher> fork() const override { return std::make_unique<HasherOf>(*this); }

  static std::unique_ptr<Hasher> start() { return std::make_unique<HasherOf>(); }

 private:
  Ctx ctx_;
};

template <void (*Digest)(uint8_t*, const uint8_t*, uint32_t), std::size_t Size>
std::size_t one_shot(uint8_t* out, const uint8_t* data, uint32_t length) {
  Digest(out, data, length);
  return Size;
}

// For cores that report their length through a pointer. Starting from 0 means a core that never
// sets it yields 0 rather than a stray value.
template <void (*Digest)(uint8_t*, uint32_t*, const uint8_t*, uint32_t)>
std::size_t one_shot_with_length(uint8_t* out, const uint8_t* data, uint32_t length) {
  uint32_t reported = 0;
  Digest(out, &reported, data, length);
  return reported;
}

}  // namespace

const std::vector<DigestAlgorithm>& all_algorithms() {
  // Built once on first call and never changed, so pointers and references to its rows stay valid.
  // The sha384 row shares SHA-512's context and block size but has its own Init, Update, Final and
  // digest size.
  static const std::vector<DigestAlgorithm> algorithms = {
      {"md2", MD2_DIGEST_SIZE, MD2_BLOCK_SIZE,
       &HasherOf<MD2_CTX, MD2_Init, MD2_Update, MD2_Final, MD2_DIGEST_SIZE>::start,
       &one_shot<MD2_Digest, MD2_DIGEST_SIZE>},
      {"md4", MD4_DIGEST_SIZE, MD4_BLOCK_SIZE,
       &HasherOf<MD4_CTX, MD4_Init, MD4_Update, MD4_Final, MD4_DIGEST_SIZE>::start,
       &one_shot<MD4_Digest, MD4_DIGEST_SIZE>},
      {"md5", MD5_DIGEST_SIZE, MD5_BLOCK_SIZE,
       &HasherOf<MD5_CTX, MD5_Init, MD5_Update, MD5_Final, MD5_DIGEST_SIZE>::start,
       &one_shot<MD5_Digest, MD5_DIGEST_SIZE>},
      {"sha1", SHA1_DIGEST_SIZE, SHA1_BLOCK_SIZE,
       &HasherOf<SHA1_CTX, SHA1_Init, SHA1_Update, SHA1_Final, SHA1_DIGEST_SIZE>::start,
       &one_shot<SHA1_Digest, SHA1_DIGEST_SIZE>},
      {"ripemd160", RIPEMD160_DIGEST_SIZE, RIPEMD160_BLOCK_SIZE,
       &HasherOf<RIPEMD160_CTX, RIPEMD160_Init, RIPEMD160_Update, RIPEMD160_Final,
                 RIPEMD160_DIGEST_SIZE>::start,
       &one_shot<RIPEMD160_Digest, RIPEMD160_DIGEST_SIZE>},
      {"has160", HAS160_DIGEST_SIZE, HAS160_BLOCK_SIZE,
       &HasherOf<HAS160_CTX, HAS160_Init, HAS160_Update, HAS160_Final, HAS160_DIGEST_SIZE>::start,
       &one_shot<HAS160_Digest, HAS160_DIGEST_SIZE>},
      {"sha256", SHA256_DIGEST_SIZE, SHA256_BLOCK_SIZE,
       &HasherOf<SHA256_CTX, SHA256_Init, SHA256_Update, SHA256_Final, SHA256_DIGEST_SIZE>::start,
       &one_shot_with_length<SHA256_Digest>},
      {"sha384", SHA384_DIGEST_SIZE, SHA512_BLOCK_SIZE,
       &HasherOf<SHA512_CTX, SHA384_Init, SHA384_Update, SHA384_Final, SHA384_DIGEST_SIZE>::start,
       &one_shot_with_length<SHA384_Digest>},
      {"sha512", SHA512_DIGEST_SIZE, SHA512_BLOCK_SIZE,
       &HasherOf<SHA512_CTX, SHA512_Init, SHA512_Update, SHA512_Final, SHA512_DIGEST_SIZE>::start,
       &one_shot_with_length<SHA512_Digest>},
  };
  return algorithms;
}

const DigestAlgorithm& algorithm(const std::string& name) {
  for (const auto& alg : all_algorithms()) {
    if (alg.name == name) return alg;
  }
  throw std::invalid_argument("no digest " + name);
}

// For a non-empty message, pieces needs at least one non-zero size: an empty list would make the
// modulo divide by zero, and all zeros would never advance.
Bytes hash_in_pieces(const DigestAlgorithm& alg, std::span<const uint8_t> msg,
                     std::span<const std::size_t> pieces) {
  auto hasher = alg.start();
  std::size_t at = 0;
  for (std::size_t i = 0; at < msg.size(); ++i) {
    // The last piece is cut to what remains: 10 bytes with sizes 3, 0, 4 go in as 3, 0, 4, 3.
    const std::size_t n = std::min(pieces[i % pieces.size()], msg.size() - at);
    hasher->update(msg.data() + at, static_cast<uint32_t>(n));
    at += n;
  }
  return hasher->final();
}

// Unlike hash_in_pieces, this calls update once even for an empty message. The length must fit in
// 32 bits.
Bytes hash_whole(const DigestAlgorithm& alg, std::span<const uint8_t> msg) {
  auto hasher = alg.start();
  hasher->update(msg.data(), static_cast<uint32_t>(msg.size()));
  return hasher->final();
}

}  // namespace digest_test
