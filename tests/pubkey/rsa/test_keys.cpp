/*
 * Builds RSA keys for the tests, from vector files or by generation, and offers bare modular
 * exponentiation for crafting and inspecting blocks. Loaded octets pass through set_member into
 * the key's numbers, and member_octets turns numbers back into octets. Keys that come with only n,
 * e and d can have their primes and CRT values recovered. Failures in these helpers are mostly
 * reported through EXPECT, so the calling test is marked as failed but runs on.
 */
#include "test_keys.h"

#include <gtest/gtest.h>

#include <array>

#include "plat/secure.h"
#include "pubkey/mp/mp_mod.h"

namespace tk_test {

TestKey::TestKey() { RSA_InitKey(&key_); }

TestKey::~TestKey() { plat::secure_wipe(&key_, sizeof key_); }

// Rounds up to whole octets: 1025 bits give (1025 + 7) / 8 = 129.
int32_t TestKey::size() const { return (MP_BitLength(&key_.n) + 7) / 8; }

Bytes output_for(const TestKey& key) { return Bytes(static_cast<std::size_t>(key.size())); }

void set_member(MP_INT* m, const Bytes& octets) {
  EXPECT_EQ(MP_FromOctets(m, octets.data(), static_cast<int32_t>(octets.size())), 1);
}

Bytes member_octets(const MP_INT* m) {
  // Each used word holds four octets; the spare one keeps the buffer from being empty when the
  // number is zero.
  Bytes out(static_cast<std::size_t>(m->used) * 4 + 1);
  out.resize(static_cast<std::size_t>(MP_ToOctets(out.data(), m)));
  return out;
}

KeyPtr key_of_case(const VectorCase& c) {
  auto key = std::make_unique<TestKey>();
  RSA_KEY* k = key->get();
  set_member(&k->n, c.bytes("N"));
  set_member(&k->e, c.bytes("E"));
  const std::pair<const char*, MP_INT*> optional[] = {
      {"D", &k->d}, {"P", &k->p}, {"Q", &k->q}, {"DP", &k->dP}, {"DQ", &k->dQ}, {"QInv", &k->qInv}};
  for (const auto& [name, member] : optional) {
    // Numbers missing from the case stay as RSA_InitKey left them.
    if (c.has(name)) set_member(member, c.bytes(name));
  }
  return key;
}

KeyPtr key_of_wycheproof(const VectorCase& c, const std::string& prefix) {
  auto key = std::make_unique<TestKey>();
  RSA_KEY* k = key->get();
  const std::pair<const char*, MP_INT*> members[] = {
      {"modulus", &k->n},    {"publicExponent", &k->e}, {"privateExponent", &k->d},
      {"prime1", &k->p},     {"prime2", &k->q},         {"exponent1", &k->dP},
      {"exponent2", &k->dQ}, {"coefficient", &k->qInv}};
  for (const auto& [name, member] : members) {
    if (c.has(prefix + "." + name)) set_member(member, c.bytes(prefix + "." + name));
  }
  return key;
}

KeyedVectors load_keyed_vectors(const std::string& relative) {
  KeyedVectors v;
  for (VectorCase& c : load_vectors(relative)) {
    // An entry with a modulus defines a key, and the others are cases that name one. A repeated
    // key name replaces the earlier key.
    if (c.has("N")) {
      v.keys[c.text("Key")] = key_of_case(c);
    } else {
      v.cases.push_back(std::move(c));
    }
  }
  return v;
}

const TestKey& generated_key(int32_t bits) {
  // Generating a key is slow, so one is kept per size. The unique_ptr keeps its address fixed
  // while the map grows.
  static std::map<int32_t, std::unique_ptr<TestKey>> keys;
  std::unique_ptr<TestKey>& key = keys[bits];
  if (!key) {
    key = std::make_unique<TestKey>();
    EXPECT_EQ(RSA_GenerateKey(key->get(), bits, 65537), 1);
  }
  return *key;
}

namespace {

// A value with its own storage.
struct Value {
  std::array<uint32_t, 320> words{};
  MP_INT v;
  Value() { MP_Init(&v, words.data(), static_cast<int32_t>(words.size())); }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  operator MP_INT*() { return &v; }
};

// r = floor(sqrt(a)) by Newton's iteration from above.
void integer_sqrt(MP_INT* r, const MP_INT* a) {
  Value x, y;
  MP_SetWord(x, 1);
  // The start is a power of two above the root, from which the steps fall until they stop
  // shrinking. For a = 10 it is 4, then (2 + 4) / 2 = 3, then 3 again, so r = 3.
  MP_ShiftLeft(x, x, (MP_BitLength(a) + 1) / 2);
  for (;;) {
    MP_DivMod(y, nullptr, a, x);
    MP_Add(y, y, x);
    MP_ShiftRight1(y, y);
    if (MP_CompareMagnitude(y, x) >= 0) break;
    MP_Copy(x, y);
  }
  MP_Copy(r, x);
}

}  // namespace

// With d = e^-1 mod phi(n): e d - 1 = k phi(n) for k = floor((e d - 1) / n)
// + 1, so p + q = n - phi(n) + 1 and p - q = sqrt((p + q)^2 - 4 n).
bool recover_crt_values(RSA_KEY* key) {
  Value t, k, phi, sum, disc, root, four_n;
  // With n = 33, e = 3, d = 7: t = 20, k = 0 + 1, phi = 20, sum = 14, disc = 196 - 132 = 64, root
  // = 8, so p = 11 and q = 3.
  MP_Mul(t, &key->e, &key->d);
  MP_SubWord(t, t, 1);
  MP_DivMod(k, nullptr, t, &key->n);
  MP_AddWord(k, k, 1);
  MP_DivMod(phi, nullptr, t, k);
  MP_Sub(sum, &key->n, phi);
  MP_AddWord(sum, sum, 1);
  MP_Mul(disc, sum, sum);
  MP_ShiftLeft(four_n, &key->n, 2);
  if (MP_Sub(disc, disc, four_n) == 0 || disc.v.sign != 0) return false;
  integer_sqrt(root, disc);
  MP_Add(&key->p, sum, root);
  MP_ShiftRight1(&key->p, &key->p);
  MP_Sub(&key->q, sum, root);
  MP_ShiftRight1(&key->q, &key->q);
  Value product;
  MP_Mul(product, &key->p, &key->q);
  // Rounded divisions and roots yield some p and q even from a d that does not fit; the product
  // exposes them.
  return MP_CompareMagnitude(product, &key->n) == 0 && RSA_ComputeCrtValues(key) == 1;
}

namespace {

Bytes raise(const RSA_KEY* key, const Bytes& in, const MP_INT* exponent) {
  std::array<uint32_t, 160> cw{}, rw{};
  MP_INT c, r;
  MP_Init(&c, cw.data(), static_cast<int32_t>(cw.size()));
  MP_Init(&r, rw.data(), static_cast<int32_t>(rw.size()));
  EXPECT_EQ(MP_FromOctets(&c, in.data(), static_cast<int32_t>(in.size())), 1);
  EXPECT_EQ(MP_ModExp(&r, &c, exponent, &key->n), 1);
  const auto k = static_cast<std::size_t>((MP_BitLength(&key->n) + 7) / 8);
  Bytes value = member_octets(&r);
  // Leading zeros lost in the number are put back, so the result has k octets.
  Bytes out(k - value.size(), 0);
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

}  // namespace

// Uses d directly and ignores the CRT values.
Bytes raw_private(const RSA_KEY* key, const Bytes& in) { return raise(key, in, &key->d); }

Bytes raw_public(const RSA_KEY* key, const Bytes& in) { return raise(key, in, &key->e); }

}  // namespace tk_test
