// The nine digest cores behind one test interface, so that one runner can
// drive every algorithm through the same paths: one-shot, streaming in
// pieces, forked state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/vector_file.h"

namespace digest_test {

using tk_test::Bytes;

// A running digest over the algorithm's own state record.
class Hasher {
 public:
  virtual ~Hasher() = default;
  virtual void update(const uint8_t* data, uint32_t length) = 0;
  virtual Bytes final() = 0;
  // A copy of the state record, continuing independently.
  virtual std::unique_ptr<Hasher> fork() const = 0;
};

struct DigestAlgorithm {
  std::string name;  // also the vector file hashes/<name>.txt
  std::size_t digestSize;
  std::size_t blockSize;
  std::unique_ptr<Hasher> (*start)();
  // The one-shot function, writing into out (at least digestSize bytes);
  // returns the length it reports, or digestSize when it reports none.
  std::size_t (*oneShot)(uint8_t* out, const uint8_t* data, uint32_t length);
};

const std::vector<DigestAlgorithm>& all_algorithms();
const DigestAlgorithm& algorithm(const std::string& name);

// Streams msg through a new hasher in pieces of the given sizes, taken in
// turn and repeated until the message is used up.
Bytes hash_in_pieces(const DigestAlgorithm& alg, std::span<const uint8_t> msg,
                     std::span<const std::size_t> pieces);
Bytes hash_whole(const DigestAlgorithm& alg, std::span<const uint8_t> msg);

}  // namespace digest_test
