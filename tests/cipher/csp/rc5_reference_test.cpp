// The service's RC5 against Crypto++'s RC5 with 12 and 16 rounds: keys of
// both counts made in turn, with key generations of the other count (and of
// other algorithms) between a key's making and its use, every mode, both
// directions. Native build only.
#include <cryptopp/algparam.h>
#include <cryptopp/modes.h>
#include <cryptopp/rc5.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "service_fixtures.h"
#include "support/seeded_random.h"

namespace {

using csp_test::Context;
using csp_test::data_of;
using csp_test::kCsp;
using csp_test::ServiceKey;
using tk_test::Bytes;
using tk_test::to_hex;

constexpr uint32_t kModes[] = {CSSM_ALGMODE_ECB, CSSM_ALGMODE_CBC, CSSM_ALGMODE_CFB,
                               CSSM_ALGMODE_OFB};

// Expected output from the library, for whole blocks. The round count travels in the parameters,
// and the IV joins them except for ECB, which has none.
Bytes cryptopp_rc5(uint32_t mode, bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in,
                   int rounds) {
  CryptoPP::AlgorithmParameters params = CryptoPP::MakeParameters(CryptoPP::Name::Rounds(), rounds);
  if (mode != CSSM_ALGMODE_ECB) {
    params(CryptoPP::Name::IV(), CryptoPP::ConstByteArrayParameter(iv.data(), iv.size()));
  }
  // Takes the mode object by forwarding reference, so the temporaries of different types made
  // below share one body.
  auto run = [&](auto&& m) {
    m.SetKey(key.data(), key.size(), params);
    Bytes out(in.size());
    m.ProcessData(out.data(), in.data(), in.size());
    return out;
  };
  using CryptoPP::RC5;
  switch (mode) {
    case CSSM_ALGMODE_ECB:
      return encrypt ? run(CryptoPP::ECB_Mode<RC5>::Encryption())
                     : run(CryptoPP::ECB_Mode<RC5>::Decryption());
    case CSSM_ALGMODE_CBC:
      return encrypt ? run(CryptoPP::CBC_Mode<RC5>::Encryption())
                     : run(CryptoPP::CBC_Mode<RC5>::Decryption());
    case CSSM_ALGMODE_CFB:
      return encrypt ? run(CryptoPP::CFB_Mode<RC5>::Encryption())
                     : run(CryptoPP::CFB_Mode<RC5>::Decryption());
    default:
      // OFB combines the data with a key stream, so both directions are the same operation and
      // encrypt does not matter.
      return run(CryptoPP::OFB_Mode<RC5>::Encryption());
  }
}

// One-shot service run over whole blocks, no padding.
Bytes service_rc5(CSSM_KEY* key, uint32_t mode, bool encrypt, const Bytes& iv, const Bytes& in) {
  Context context(CSSM_ALGCLASS_SYMMETRIC, CSSM_ALGID_RC5);
  CSSM_DATA ivData = data_of(iv);
  context.set_key(key);
  context.set_uint32(CSSM_ATTRIBUTE_MODE, mode);
  context.set_data(CSSM_ATTRIBUTE_INIT_VECTOR, &ivData);
  Bytes out(in.size());
  CSSM_DATA input = data_of(in), output = data_of(out);
  uint32_t produced = 0;
  CSSM_DATA remainder{};
  const auto run = encrypt ? CSP_EncryptData : CSP_DecryptData;
  // The empty remainder lets the service allocate the final block. With no padding set and whole
  // blocks given, everything arrives in output and the remainder is empty, but its block is still
  // freed.
  EXPECT_EQ(run(kCsp, context.handle(), nullptr, &input, 1, &output, 1, &produced, &remainder), 0)
      << CSP_GetLastError();
  EXPECT_EQ(produced, in.size());
  EXPECT_EQ(remainder.Length, 0u);
  std::free(remainder.Data);
  return out;
}

// The context may be local, since the constructor finishes the key generation before it returns.
// The rounds must then be carried by the key itself.
ServiceKey rc5_key(const Bytes& raw, uint32_t rounds) {
  Context context(CSSM_ALGCLASS_KEYGEN, CSSM_ALGID_RC5);
  context.set_uint32(CSSM_ATTRIBUTE_ROUNDS, rounds);
  return ServiceKey(CSSM_ALGID_RC5, raw, &context);
}

TEST(CspReference, Rc5KeysOfTwelveAndSixteenRoundsAgainstCryptopp) {
  // A fixed seed, so a failing round can be run again with the same data.
  tk_test::SeededRandom random(20260422);
  for (int i = 0; i < 40; ++i) {
    const Bytes raw12 = random.bytes(random.between(1, 32));
    const Bytes raw16 = random.bytes(random.between(1, 32));
    // Made in turn, each followed by a key generation that sets no rounds.
    ServiceKey key12 = rc5_key(raw12, 12);
    // Made after the 12-round key: if the count lived outside the key, key12 would now run with 16
    // rounds.
    ServiceKey key16 = rc5_key(raw16, 16);
    const ServiceKey des(CSSM_ALGID_DES, random.bytes(8));
    // Follows a 16-round generation, so it also shows that the default is not the count last used.
    ServiceKey plain(CSSM_ALGID_RC5, raw12);  // no rounds attribute: 12
    // Results combine with a bitwise or, which is 0 only if all four are 0.
    ASSERT_EQ(key12.result() | key16.result() | des.result() | plain.result(), 0);

    const Bytes iv = random.bytes(8);
    const Bytes message = random.bytes(8 * random.between(1, 6));
    struct Use {
      ServiceKey* key;
      const Bytes* raw;
      int rounds;
    };
    // The 16-round key is used first although the latest RC5 generation was for 12.
    for (const Use& use :
         {Use{&key16, &raw16, 16}, Use{&key12, &raw12, 12}, Use{&plain, &raw12, 12}}) {
      for (const uint32_t mode : kModes) {
        SCOPED_TRACE("RC5-" + std::to_string(use.rounds) + " mode " + std::to_string(mode));
        for (const bool encrypt : {true, false}) {
          // Decryption gets the same random bytes as encryption; without padding, any whole blocks
          // are valid input.
          EXPECT_EQ(to_hex(service_rc5(use.key->get(), mode, encrypt, iv, message)),
                    to_hex(cryptopp_rc5(mode, encrypt, *use.raw, iv, message, use.rounds)));
        }
      }
    }
  }
}

}  // namespace
