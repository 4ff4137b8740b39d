#include "test_keys.h"

#include <gtest/gtest.h>

#include <array>

#include "plat/secure.h"
#include "pubkey/mp/mp_mod.h"

namespace tk_test {

TestKey::TestKey() { RSA_InitKey(&key_); }

TestKey::~TestKey() { plat::secure_wipe(&key_, sizeof key_); }

int32_t TestKey::size() const { return (MP_BitLength(&key_.n) + 7) / 8; }

void set_member(MP_INT* m, const Bytes& octets) {
  EXPECT_EQ(MP_FromOctets(m, octets.data(), static_cast<int32_t>(octets.size())), 1);
}

Bytes member_octets(const MP_INT* m) {
  Bytes out(static_cast<std::size_t>(m->used) * 4 + 1);
  out.resize(static_cast<std::size_t>(MP_ToOctets(out.data(), m)));
  return out;
}

KeyPtr key_of_case(const VectorCase& c) {
  auto key = std::make_unique<TestKey>();
  RSA_KEY* k = key->get();
  set_member(&k->n, c.bytes("N"));
  set_member(&k->e, c.bytes("E"));
  const std::pair<const char*, MP_INT*> optional[] = {{"D", &k->d},   {"P", &k->p},   {"Q", &k->q},
                                                      {"DP", &k->dP}, {"DQ", &k->dQ}, {"QInv", &k->qInv}};
  for (const auto& [name, member] : optional) {
    if (c.has(name)) set_member(member, c.bytes(name));
  }
  return key;
}

KeyPtr key_of_wycheproof(const VectorCase& c, const std::string& prefix) {
  auto key = std::make_unique<TestKey>();
  RSA_KEY* k = key->get();
  const std::pair<const char*, MP_INT*> members[] = {
      {"modulus", &k->n}, {"publicExponent", &k->e}, {"privateExponent", &k->d}, {"prime1", &k->p},
      {"prime2", &k->q},  {"exponent1", &k->dP},     {"exponent2", &k->dQ},      {"coefficient", &k->qInv}};
  for (const auto& [name, member] : members) {
    if (c.has(prefix + "." + name)) set_member(member, c.bytes(prefix + "." + name));
  }
  return key;
}

KeyedVectors load_keyed_vectors(const std::string& relative) {
  KeyedVectors v;
  for (VectorCase& c : load_vectors(relative)) {
    if (c.has("N")) {
      v.keys[c.text("Key")] = key_of_case(c);
    } else {
      v.cases.push_back(std::move(c));
    }
  }
  return v;
}

const TestKey& generated_key(int32_t bits) {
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

bool is_one(const MP_INT* a) { return MP_BitLength(a) == 1; }

}  // namespace

// e d - 1 = 2^t r with r odd; for a base g, some g^(r 2^i) is a square root
// of 1 other than +-1 with probability 1/2 or more, and gcd(it - 1, n) is a
// factor.
bool recover_crt_values(RSA_KEY* key) {
  Value k, r, x, y, nm1, g, p;
  MP_Mul(k, &key->e, &key->d);
  MP_SubWord(k, k, 1);
  int32_t t = 0;
  while (MP_TestBit(k, t) == 0) ++t;
  MP_ShiftRight(r, k, t);
  MP_SubWord(nm1, &key->n, 1);
  for (uint32_t base = 2; base < 100; ++base) {
    MP_SetWord(g, base);
    MP_ModExp(x, g, r, &key->n);
    for (int32_t i = 0; i < t && !is_one(x) && MP_CompareMagnitude(x, nm1) != 0; ++i) {
      MP_ModMul(y, x, x, &key->n);
      if (is_one(y)) {
        MP_SubWord(x, x, 1);
        MP_Gcd(p, x, &key->n);
        MP_Copy(&key->p, p);
        MP_DivMod(&key->q, nullptr, &key->n, p);
        if (MP_CompareMagnitude(&key->p, &key->q) < 0) {
          MP_Copy(p, &key->p);
          MP_Copy(&key->p, &key->q);
          MP_Copy(&key->q, p);
        }
        return RSA_ComputeCrtValues(key) == 1;
      }
      MP_Copy(x, y);
    }
  }
  return false;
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
  Bytes out(k - value.size(), 0);
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

}  // namespace

Bytes raw_private(const RSA_KEY* key, const Bytes& in) { return raise(key, in, &key->d); }

Bytes raw_public(const RSA_KEY* key, const Bytes& in) { return raise(key, in, &key->e); }

}  // namespace tk_test
