/*
 * Carries test values between octet strings and the library's integers, and wraps the DSA calls so
 * that tests work on byte vectors. load_key() goes through load(), and the sign and verify
 * wrappers supply lengths and cut results to size. The KCDSA value alone is assembled by hand.
 */
#include "pubkey/dsa/dl_keys.h"

#include <gtest/gtest.h>

#include <utility>

namespace tk_test {

bool load(MP_INT* member, const Bytes& octets) {
  return MP_FromOctets(member, octets.data(), static_cast<int32_t>(octets.size())) == 1;
}

Bytes octets(const MP_INT* value) {
  // Four octets for each used word and four to spare, so the buffer is not empty when used is 0;
  // the returned count then cuts it.
  Bytes out(static_cast<std::size_t>(4 * (value->used + 1)));
  out.resize(static_cast<std::size_t>(MP_ToOctets(out.data(), value)));
  return out;
}

void load_key(DSA_KEY* key, const VectorCase& c) {
  EXPECT_TRUE(load(&key->p, c.bytes("P")) && load(&key->q, c.bytes("Q")) &&
              load(&key->g, c.bytes("G")))
      << c.where();
  // X and Y are optional; a member whose field is absent keeps its value.
  for (const auto& [name, member] : {std::pair{"X", &key->x}, std::pair{"Y", &key->y}}) {
    if (c.has(name)) {
      EXPECT_TRUE(load(member, c.bytes(name))) << c.where();
    }
  }
}

Bytes dsa_sign(const Bytes& digest, DSA_KEY* key) {
  Bytes signature(DSA_MAX_SIGNATURE_OCTETS);
  int32_t length = 0;
  EXPECT_EQ(
      DSA_Sign(digest.data(), static_cast<int32_t>(digest.size()), signature.data(), &length, key),
      1);
  signature.resize(static_cast<std::size_t>(length));
  return signature;
}

int dsa_verify(const Bytes& digest, const Bytes& signature, DSA_KEY* key) {
  return DSA_Verify(digest.data(), static_cast<int32_t>(digest.size()), signature.data(),
                    static_cast<int32_t>(signature.size()), key);
}

// The 5 counts 03, its length, 00, 02 and its length: 20 octets each of r and s give L = 45.
// Lengths are single octets.
Bytes kcdsa_signature(const Bytes& r, const Bytes& sContent) {
  Bytes out{0x30, static_cast<uint8_t>(r.size() + sContent.size() + 5), 0x03,
            static_cast<uint8_t>(r.size() + 1), 0x00};
  out.insert(out.end(), r.begin(), r.end());
  out.push_back(0x02);
  out.push_back(static_cast<uint8_t>(sContent.size()));
  out.insert(out.end(), sContent.begin(), sContent.end());
  return out;
}

}  // namespace tk_test
