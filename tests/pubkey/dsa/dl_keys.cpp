#include "pubkey/dsa/dl_keys.h"

#include <gtest/gtest.h>

#include <utility>

namespace tk_test {

bool load(MP_INT* member, const Bytes& octets) {
  return MP_FromOctets(member, octets.data(), static_cast<int32_t>(octets.size())) == 1;
}

Bytes octets(const MP_INT* value) {
  Bytes out(static_cast<std::size_t>(4 * (value->used + 1)));
  out.resize(static_cast<std::size_t>(MP_ToOctets(out.data(), value)));
  return out;
}

void load_key(DSA_KEY* key, const VectorCase& c) {
  EXPECT_TRUE(load(&key->p, c.bytes("P")) && load(&key->q, c.bytes("Q")) && load(&key->g, c.bytes("G"))) << c.where();
  for (const auto& [name, member] : {std::pair{"X", &key->x}, std::pair{"Y", &key->y}}) {
    if (c.has(name)) {
      EXPECT_TRUE(load(member, c.bytes(name))) << c.where();
    }
  }
}

}  // namespace tk_test
