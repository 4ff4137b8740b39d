// The test PKI generator's hands for what Python lacks: KCDSA and EC-KCDSA
// signatures (with the nonces the generator gives, so the fixtures are
// reproducible), their verification, the built-in KCDSA domain parameters
// and the HAS-160 digest. Keys and signatures travel as hex arguments and
// hex output; the signed message comes on standard input.
//
//   pki_tool kcdsa-params <160|256>
//   pki_tool kcdsa-sign <has160|sha1|sha256> <params> <x> <y> <nonces> < message
//   pki_tool kcdsa-verify <has160|sha1|sha256> <params> <y> <signature> < message
//   pki_tool eckcdsa-sign <curve id> <private> <public> <nonces>       < message
//   pki_tool eckcdsa-verify <curve id> <public> <signature>            < message
//   pki_tool digest <has160|sha1|sha256>                               < message
//
// KCDSA keys are DER: params SEQUENCE {p, q, g}, x and y bare INTEGERs.
// EC-KCDSA keys are the library's forms (02 L x, and 04 || X || Y).
// <nonces>: hex values in [1, n - 1] separated by commas, taken in turn by
// the signer's draws (more than one in case a draw is refused).
// Exit status: 0 done (or valid), 1 invalid signature, 2 usage or failure.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "plat/secure.h"
#include "pubkey/ec/eckcdsa.h"
#include "pubkey/kcdsa/kcdsa.h"
#include "support/range_injection.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Bytes from_hex(const std::string& hex) {
  if (hex.size() % 2 != 0) throw UsageError("odd hex length");
  Bytes out;
  for (std::size_t i = 0; i < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<Bytes> nonces(const std::string& list) {
  std::vector<Bytes> out;
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t end = std::min(list.find(',', start), list.size());
    out.push_back(from_hex(list.substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

std::string to_hex(std::span<const uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

Bytes read_stdin() {
  std::freopen(nullptr, "rb", stdin);
  return Bytes(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

PK_HASH_ID hash_id(const std::string& name) {
  if (name == "has160") return PK_HASH_HAS160;
  if (name == "sha1") return PK_HASH_SHA1;
  if (name == "sha256") return PK_HASH_SHA256;
  throw UsageError("unknown hash " + name);
}

int32_t size_of(const Bytes& b) { return static_cast<int32_t>(b.size()); }

// A cleared, initialised record that wipes itself when it goes.
class KcdsaKey {
 public:
  KcdsaKey() : key_(std::make_unique<KCDSA_KEY>()) { KCDSA_InitKey(key_.get()); }
  ~KcdsaKey() { plat::secure_wipe(key_.get(), sizeof(KCDSA_KEY)); }
  KcdsaKey(const KcdsaKey&) = delete;
  KcdsaKey& operator=(const KcdsaKey&) = delete;
  KCDSA_KEY* get() { return key_.get(); }

  void load_params(const Bytes& der) {
    if (KCDSA_DecodeDomainParams(key_.get(), der.data(), size_of(der)) != 1)
      throw UsageError("bad domain parameters");
  }
  void load_private(const Bytes& der) {
    if (KCDSA_DecodePrivateKey(key_.get(), der.data(), size_of(der)) != 1)
      throw UsageError("bad private key");
  }
  void load_public(const Bytes& der) {
    if (KCDSA_DecodePublicKey(key_.get(), der.data(), size_of(der)) != 1)
      throw UsageError("bad public key");
  }

 private:
  std::unique_ptr<KCDSA_KEY> key_;
};

int kcdsa_params(const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsageError("kcdsa-params <160|256>");
  KcdsaKey key;
  if (KCDSA_LoadDefaultParams(key.get(), std::stoi(args[0])) != 1)
    throw std::runtime_error("cannot load parameters");
  Bytes der(static_cast<std::size_t>(KCDSA_WriteDomainParams(key.get(), nullptr)));
  KCDSA_WriteDomainParams(key.get(), der.data());
  std::cout << to_hex(der) << "\n";
  return 0;
}

int kcdsa_sign(const std::vector<std::string>& args) {
  if (args.size() != 5) throw UsageError("kcdsa-sign <hash> <params> <x> <y> <nonces>");
  KcdsaKey key;
  key.load_params(from_hex(args[1]));
  key.load_private(from_hex(args[2]));
  key.load_public(from_hex(args[3]));
  const Bytes message = read_stdin();
  const tk_test::ScopedRangeValues k(nonces(args[4]));
  Bytes signature(KCDSA_MAX_SIGNATURE_OCTETS);
  int32_t length = 0;
  if (KCDSA_Sign(hash_id(args[0]), message.data(), size_of(message), signature.data(), &length,
                 key.get()) != 1) {
    throw std::runtime_error("KCDSA signing failed");
  }
  signature.resize(static_cast<std::size_t>(length));
  std::cout << to_hex(signature) << "\n";
  return 0;
}

int kcdsa_verify(const std::vector<std::string>& args) {
  if (args.size() != 4) throw UsageError("kcdsa-verify <hash> <params> <y> <signature>");
  KcdsaKey key;
  key.load_params(from_hex(args[1]));
  key.load_public(from_hex(args[2]));
  const Bytes signature = from_hex(args[3]);
  const Bytes message = read_stdin();
  return KCDSA_Verify(hash_id(args[0]), message.data(), size_of(message), signature.data(),
                      size_of(signature), key.get()) == 1
             ? 0
             : 1;
}

// The curve's parameter record, filled once.
class Curve {
 public:
  explicit Curve(const std::string& id)
      : id_(std::stoi(id)), params_(std::make_unique<EC_PARAMS>()) {
    if (EC_GetCurveParams(id_, params_.get()) != 0) throw UsageError("unknown curve " + id);
  }
  EC_CURVE_ID id() const { return id_; }
  const EC_PARAMS* params() const { return params_.get(); }

 private:
  EC_CURVE_ID id_;
  std::unique_ptr<EC_PARAMS> params_;
};

EC_OCTETS octets(Bytes& b) { return EC_OCTETS{static_cast<uint32_t>(b.size()), b.data()}; }

int eckcdsa_sign(const std::vector<std::string>& args) {
  if (args.size() != 4) throw UsageError("eckcdsa-sign <curve> <private> <public> <nonces>");
  const Curve curve(args[0]);
  Bytes privateKey = from_hex(args[1]), publicKey = from_hex(args[2]), message = read_stdin();
  Bytes signature(ECKCDSA_SIGNATURE_OCTETS);
  const EC_OCTETS m = octets(message), x = octets(privateKey), q = octets(publicKey);
  EC_OCTETS out = octets(signature);
  const tk_test::ScopedRangeValues k(nonces(args[3]));
  if (ECKCDSA_Sign(curve.id(), curve.params(), &m, &out, &x, &q) != 0)
    throw std::runtime_error("EC-KCDSA signing failed");
  signature.resize(out.Length);
  std::cout << to_hex(signature) << "\n";
  return 0;
}

int eckcdsa_verify(const std::vector<std::string>& args) {
  if (args.size() != 3) throw UsageError("eckcdsa-verify <curve> <public> <signature>");
  const Curve curve(args[0]);
  Bytes publicKey = from_hex(args[1]), signature = from_hex(args[2]), message = read_stdin();
  const EC_OCTETS m = octets(message), q = octets(publicKey), s = octets(signature);
  return ECKCDSA_Verify(curve.id(), curve.params(), &m, &s, &q) == 1 ? 0 : 1;
}

int digest(const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsageError("digest <has160|sha1|sha256>");
  const Bytes message = read_stdin();
  Bytes out(64);
  const int32_t length =
      PK_HashById(hash_id(args[0]), message.data(), size_of(message), out.data(), size_of(out));
  if (length < 0) throw std::runtime_error("digest failed");
  out.resize(static_cast<std::size_t>(length));
  std::cout << to_hex(out) << "\n";
  return 0;
}

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>&);
};

constexpr Command kCommands[] = {
    {"kcdsa-params", kcdsa_params},     {"kcdsa-sign", kcdsa_sign},
    {"kcdsa-verify", kcdsa_verify},     {"eckcdsa-sign", eckcdsa_sign},
    {"eckcdsa-verify", eckcdsa_verify}, {"digest", digest},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: pki_tool <command> <arguments>\n";
    return 2;
  }
  const std::string name = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  for (const Command& c : kCommands) {
    if (name != c.name) continue;
    try {
      return c.run(args);
    } catch (const std::exception& e) {
      std::cerr << "pki_tool " << name << ": " << e.what() << "\n";
      return 2;
    }
  }
  std::cerr << "pki_tool: unknown command " << name << "\n";
  return 2;
}
