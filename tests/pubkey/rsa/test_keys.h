// RSA keys for tests: records that wipe themselves, filled from vector
// files (the key paragraphs of tests/vectors/pubkey/rsa-*.txt and the key
// objects of Wycheproof groups) or generated once per program.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pubkey/rsa/rsa_key.h"
#include "support/vector_file.h"

namespace tk_test {

class TestKey {
 public:
  TestKey();
  ~TestKey();
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;

  RSA_KEY* get() { return &key_; }
  const RSA_KEY* get() const { return &key_; }
  operator const RSA_KEY*() const { return &key_; }

  // k, the modulus length in octets.
  int32_t size() const;

 private:
  RSA_KEY key_;
};

using KeyPtr = std::unique_ptr<TestKey>;

// k zero octets: room for what an operation with the key writes.
Bytes output_for(const TestKey& key);

// Sets a member to the big-endian octets (failing the test if they do not fit).
void set_member(MP_INT* m, const Bytes& octets);
Bytes member_octets(const MP_INT* m);

// A key from the fields N, E and, when present, D, P, Q, DP, DQ, QInv.
KeyPtr key_of_case(const VectorCase& c);
// A key from a Wycheproof group's object: "<prefix>.modulus",
// "<prefix>.publicExponent" and, when present, the private members.
KeyPtr key_of_wycheproof(const VectorCase& c, const std::string& prefix);

// An RSA vector file of key paragraphs and cases naming their key.
struct KeyedVectors {
  std::map<std::string, std::shared_ptr<TestKey>> keys;
  std::vector<VectorCase> cases;
};
KeyedVectors load_keyed_vectors(const std::string& relative);

// A key of `bits` bits with e = 65537, generated on first use and kept for
// the rest of the program (generation is the slow part of these tests).
const TestKey& generated_key(int32_t bits);

// Factors n from e and d = e^-1 mod phi(n) and fills p, q and the CRT
// values (d becomes e^-1 mod lcm(p - 1, q - 1)). False when that fails.
bool recover_crt_values(RSA_KEY* key);

// out = in^d mod n and in^e mod n, without padding, by plain
// exponentiation (the raw operations crafted blocks are made with).
Bytes raw_private(const RSA_KEY* key, const Bytes& in);
Bytes raw_public(const RSA_KEY* key, const Bytes& in);

}  // namespace tk_test
