// The checks of the arithmetic modulo primes: secret exponentiations,
// KCDSA and DSA signatures whole, and inverses of secrets.
#include <array>
#include <memory>

#include "leak_check.h"
#include "pubkey/dsa/dsa.h"
#include "pubkey/ec/ec_curves.h"
#include "pubkey/kcdsa/kcdsa.h"
#include "pubkey/mp/mp_int.h"
#include "pubkey/mp/mp_mod.h"

namespace tk_leak {

namespace {

// An MP_INT with its own storage.
struct Value {
  std::array<uint32_t, 160> w{};
  MP_INT v;
  Value() { MP_Init(&v, w.data(), static_cast<int32_t>(w.size())); }
  explicit Value(const Bytes& b) : Value() { set(b); }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  void set(const Bytes& b) { MP_FromOctets(&v, b.data(), static_cast<int32_t>(b.size())); }
};

Bytes octets(const MP_INT* a) {
  Bytes b(static_cast<std::size_t>(4 * a->used + 1));
  b.resize(static_cast<std::size_t>(MP_ToOctets(b.data(), a)));
  return b;
}

// g^e mod m for a 1024-bit odd m (one half of an RSA-2048 private
// operation) and a secret exponent below m; and for a 2048-bit m with an
// exponent below a 256-bit q (DSA and KCDSA nonces).
void power_checks(std::vector<Check>& out, std::mt19937_64& rng) {
  struct Size {
    const char* name;
    std::size_t modulus_bytes;
    std::size_t exponent_bytes;
    std::size_t samples;
  };
  for (const Size& s : {Size{"1024-bit modulus, exponent below it", 128, 128, 10000},
                        Size{"2048-bit modulus, 256-bit exponent", 256, 32, 20000}}) {
    Bytes m = random_octets(s.modulus_bytes, rng), g = random_octets(s.modulus_bytes, rng);
    m[0] |= 0x80;
    m.back() |= 1;
    g[0] &= 0x7F;
    auto modulus = std::make_shared<Value>(m);
    auto base = std::make_shared<Value>(g);
    auto exponent = std::make_shared<Value>();
    const auto bits = static_cast<int32_t>(8 * s.exponent_bytes);
    const std::size_t width = s.exponent_bytes;
    const Bytes bound(s.exponent_bytes, 0xFF);
    auto fixed = [width] { return one_of_width(width); };
    auto random = [bound](std::mt19937_64& r) { return below(bound, r); };
    auto prepare = [exponent](const Bytes& e) { exponent->set(e); };
    out.push_back({std::string("g^e mod m, ") + s.name + ", MP_ModExpSecret", true, s.samples,
                   fixed, random, prepare, [modulus, base, exponent, bits] {
                     Value r;
                     MP_ModExpSecret(&r.v, &base->v, &exponent->v, &modulus->v, bits);
                   }});
    out.push_back({std::string("g^e mod m, ") + s.name + ", MP_ModExpPublic (public path)", false,
                   s.samples, fixed, random, prepare, [modulus, base, exponent] {
                     Value r;
                     MP_ModExpPublic(&r.v, &base->v, &exponent->v, &modulus->v);
                   }});
  }
}

// A key record on the built-in 2048/256 domain, made in place.
struct GroupKey {
  DSA_KEY key;
  GroupKey() {
    KCDSA_InitKey(&key);
    KCDSA_LoadDefaultParams(&key, 256);
  }
  GroupKey(const GroupKey&) = delete;
  GroupKey& operator=(const GroupKey&) = delete;
  Bytes order() const { return octets(&key.q); }
};

// KCDSA (SHA-256) or DSA (over a SHA-256 sized digest) on the domain: a
// fixed against a random x, the public value left for the signer to make
// (so that x^-1 and g^(x^-1) are in KCDSA's time); and a fixed against a
// random nonce under a key made once.
void signature_checks(std::vector<Check>& out, bool kcdsa) {
  const std::string scheme = kcdsa ? "KCDSA-2048/256" : "DSA-2048/256";
  auto sign = [kcdsa](const DSA_KEY* key) {
    static const Bytes message(64, 0x5A);
    std::array<uint8_t, 80> sig;
    int32_t length = 0;
    const int rc = kcdsa
                       ? KCDSA_Sign(PK_HASH_SHA256, message.data(),
                                    static_cast<int32_t>(message.size()), sig.data(), &length, key)
                       : DSA_Sign(message.data(), 32, sig.data(), &length, key);
    return rc == 1 ? Bytes(sig.begin(), sig.begin() + length) : Bytes();
  };
  auto keyed = std::make_shared<GroupKey>();
  const std::size_t width = keyed->order().size();
  const Bytes order = keyed->order();
  auto fixed = [width] { return one_of_width(width); };
  auto random = [order](std::mt19937_64& rng) { return below(order, rng); };
  out.push_back({scheme + " sign, private key", true, 10000, fixed, random,
                 [keyed](const Bytes& x) {
                   MP_FromOctets(&keyed->key.x, x.data(), static_cast<int32_t>(x.size()));
                   keyed->key.y.used = 0;
                   use_nonce(nullptr);
                 },
                 [keyed, sign] { sign(&keyed->key); }});
  auto nonced = std::make_shared<GroupKey>();
  KCDSA_GenerateKey(&nonced->key, 2048, 256);
  require_chosen_nonce(scheme + " sign, nonce", fixed(),
                       [nonced, sign] { return sign(&nonced->key); });
  out.push_back({scheme + " sign, nonce", true, 10000, fixed, random,
                 [](const Bytes& k) { use_nonce(&k); }, [nonced, sign] { sign(&nonced->key); }});
}

// a^-1 mod n for a secret a: modulo the 256-bit q of the domain, and
// modulo the 163-bit order of sect163r2.
void inverse_checks(std::vector<Check>& out) {
  const GroupKey group;
  EC_PARAMS params;
  EC_GetCurveParams(EC_SECT163R2, &params);
  const Bytes sect163r2(params.order.Data, params.order.Data + params.order.Length);
  for (const Bytes& n : {group.order(), sect163r2}) {
    auto modulus = std::make_shared<Value>(n);
    auto a = std::make_shared<Value>();
    const std::size_t width = n.size();
    out.push_back(
        {"a^-1 mod n, " + std::to_string(MP_BitLength(&modulus->v)) + "-bit n, MP_ModInverse", true,
         40000, [width] { return one_of_width(width); },
         [n](std::mt19937_64& rng) { return below(n, rng); }, [a](const Bytes& v) { a->set(v); },
         [modulus, a] {
           Value r;
           MP_ModInverse(&r.v, &a->v, &modulus->v);
         }});
  }
}

}  // namespace

void add_group_checks(std::vector<Check>& out, std::mt19937_64& rng) {
  power_checks(out, rng);
  signature_checks(out, true);
  signature_checks(out, false);
  inverse_checks(out);
}

}  // namespace tk_leak
