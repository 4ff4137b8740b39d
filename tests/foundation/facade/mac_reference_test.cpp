// The CBC-MACs of T_GenerateMAC against OpenSSL: the last block of DES-CBC
// (or two-key triple-DES CBC) from a zero IV over the message completed with
// zero bytes to whole blocks, one more zero block when it already was.
#include <gtest/gtest.h>

#include "facade_calls.h"
#include "foundation/facade/mac.h"
#include "support/openssl_cipher.h"
#include "support/seeded_random.h"
#include "support/toolkit_context.h"

namespace facade_test {
namespace {

TEST(MacReference, CbcMacsAgreeWithOpenSsl) {
  auto ctx = tk_test::open_context();
  tk_test::SeededRandom random(3107);
  const struct {
    int code;
    std::size_t key;
    const char* name;
  } macs[] = {{T_MAC_DES_CBC, 8, "DES-CBC"}, {T_MAC_3DES_CBC, 16, "DES-EDE-CBC"}};
  for (const auto& m : macs) {
    for (std::size_t n = 0; n <= 40; ++n) {
      SCOPED_TRACE(std::string(m.name) + " length " + std::to_string(n));
      const Bytes key = random.bytes(m.key), data = random.bytes(n);
      Bytes filled = data;
      filled.resize(n + 8 - n % 8, 0);
      const Bytes chain =
          tk_test::OpenSslCipher::get().crypt(m.name, key, Bytes(8, 0), filled, true);
      const CSSM_DATA k = data_of(key), d = data_of(data);
      CSSM_DATA out{};
      ASSERT_EQ(T_GenerateMAC(ctx.get(), m.code, &k, &d, &out), 0);
      EXPECT_EQ(tk_test::to_hex(take(out)), tk_test::to_hex(Bytes(chain.end() - 8, chain.end())));
    }
  }
}

}  // namespace
}  // namespace facade_test
