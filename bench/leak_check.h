// The checks of the timing-leak program and the runner that times them.
//
// A check times one operation on inputs drawn at random from two classes:
// one fixed secret (a single set bit: the cheapest case of a variable-time
// method) and secrets drawn over their whole range. prepare() sets an
// input up untimed (loads a key, chooses the next nonce); run() is the
// timed operation as a caller sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tk_leak {

using Bytes = std::vector<uint8_t>;

struct Check {
  std::string name;
  bool secret;          // a constant-time path, held to the threshold
  std::size_t samples;  // per run
  std::function<Bytes()> fixed;
  std::function<Bytes(std::mt19937_64&)> random;
  std::function<void(const Bytes&)> prepare;
  std::function<void()> run;
};

// The timings of one check and the classes they belong to.
struct Timings {
  std::vector<double> micros;
  std::vector<uint8_t> classes;
};

// Welch's t over all timings and over those below a range of
// percentiles: the largest |t|.
double max_t(const Timings& t);
double median(const Timings& t);

// Times every check in turns of a slice of its samples each, the checks'
// order shuffled every turn, so that the machine's load falls on all of
// them alike; within a slice the two classes come in random order.
std::vector<Timings> measure(const std::vector<const Check*>& checks, std::mt19937_64& rng,
                             int turns);

// The checks, by family.
// kG through EC_ScalarMultiply on the three kinds of curve, and each
// curve's public fast path; ECDSA and EC-KCDSA signatures whole, on a fixed
// against a random private key and on a fixed against a random nonce.
void add_curve_checks(std::vector<Check>& out);
// Secret exponentiations and their public counterparts; KCDSA and DSA
// signatures on a fixed against a random private key and nonce;
// MP_ModInverse of secrets.
void add_group_checks(std::vector<Check>& out, std::mt19937_64& rng);
// RSA-2048 signing and decryption on a fixed against a random input.
void add_rsa_checks(std::vector<Check>& out);

// The nonces of the signatures from now on: `k` (big-endian; copied), or
// the library's own draws for null.
void use_nonce(const Bytes* k);
// Ends the program (status 2) unless sign(), run twice on the nonce k,
// gives the same signature: a nonce check that the library's draws did
// not follow would compare random nonces with random nonces.
void require_chosen_nonce(const std::string& name, const Bytes& k,
                          const std::function<Bytes()>& sign);

// Helpers for the checks.
// Big-endian octets of a value uniform in [1, bound - 1] (bound big-endian).
Bytes below(const Bytes& bound, std::mt19937_64& rng);
// `width` octets holding 1.
Bytes one_of_width(std::size_t width);
// n random octets.
Bytes random_octets(std::size_t n, std::mt19937_64& rng);

}  // namespace tk_leak
