// Key wrapping and unwrapping with a symmetric context, and Diffie-Hellman
// parameters and derivation through the service.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "asymmetric_fixtures.h"
#include "pubkey/csp/dh_state_internal.h"
#include "pubkey/csp/keypair_service.h"

namespace {

using csp_test::Context;
using csp_test::data_of;
using csp_test::DerKey;
using csp_test::kCsp;
using csp_test::kUnset;
using csp_test::OwnedKey;
using csp_test::ServiceKey;
using csp_test::text_of;
using tk_test::Bytes;

// Drives key wrapping, unwrapping and Diffie-Hellman derivation through the service and compares
// the results with values worked out another way. Wrapped octets are held against a plain
// CSP_EncryptData on the same context, and derived secrets against those of a Peer standing on the
// other side of the exchange. The Diffie-Hellman tests share the state behind dh_state(), whose
// parameters the fixture generates once before they run. The refusal tables put a marker in the
// last-error word before the call, so a code left by an earlier call can't pass for the expected
// one.
const Bytes kDesKey = {0x13, 0x34, 0x57, 0x79, 0x9b, 0xbc, 0xdf, 0xf1};

// A DES-CBC context with PKCS#5 padding over the wrapping key.
struct Wrapping {
  Wrapping() : key(CSSM_ALGID_DES, kDesKey), context(CSSM_ALGCLASS_SYMMETRIC, CSSM_ALGID_DES) {
    context.set_key(key.get());
    context.set_uint32(CSSM_ATTRIBUTE_MODE, CSSM_ALGMODE_CBC);
    context.set_uint32(CSSM_ATTRIBUTE_PADDING, CSSM_PADDING_PKCS5);
    context.set_data(CSSM_ATTRIBUTE_INIT_VECTOR, &ivData);
  }
  Bytes iv = {1, 2, 3, 4, 5, 6, 7, 8};
  // Members are initialised in declaration order, so this must stay below iv, whose octets it
  // describes.
  CSSM_DATA ivData = data_of(iv);
  ServiceKey key;
  Context context;
};

// What the symmetric service gives for the data on that context.
Bytes encrypted(Wrapping& w, const Bytes& data) {
  // PKCS#5 padding adds at most one DES block, so 8 octets above the input are enough.
  Bytes out(data.size() + 8);
  CSSM_DATA input = data_of(data), output = data_of(out), last{};
  uint32_t produced = 0;
  EXPECT_EQ(
      CSP_EncryptData(kCsp, w.context.handle(), nullptr, &input, 1, &output, 1, &produced, &last),
      0);
  out.resize(produced);
  // The end of the ciphertext may come back apart, in a C-heap buffer that is freed below; it
  // belongs after the octets already written to out.
  out.insert(out.end(), last.Data, last.Data + last.Length);
  std::free(last.Data);
  return out;
}

// Successive octets differ by 7 modulo 256, starting 3, 10, 17, so no value recurs within 256
// octets and a moved or lost block changes the comparison.
Bytes pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

TEST(WrapKey, RoundTripKeepsTheKeyAndItsHeader) {
  struct Case {
    const char* name;
    uint32_t keyClass;
    std::size_t length;
    uint32_t blobType;
  };
  // The lengths cover both kinds of padding: 611 and 140 leave 3 and 4 octets over a block, while
  // 128 is a multiple of 8 and gains a whole block. Only the session key is expected back as a
  // wrapped secret.
  const Case cases[] = {
      {"private key", CSSM_KEYCLASS_PRIVATE_KEY, 611, CSP_KEYBLOB_WRAPPED_OTHER},
      {"public key", CSSM_KEYCLASS_PUBLIC_KEY, 140, CSP_KEYBLOB_WRAPPED_OTHER},
      {"session key", CSSM_KEYCLASS_SESSION_KEY, 128, CSP_KEYBLOB_WRAPPED_SECRET},
  };
  const CSSM_DATE start = {{'2', '0', '2', '5'}, {'0', '3'}, {'0', '1'}};
  const CSSM_DATE end = {{'2', '0', '2', '6'}, {'0', '3'}, {'0', '1'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wrapping w;
    // The key data is a mere octet pattern, not DER: wrapping takes the octets as they are and
    // does not parse them.
    DerKey key(pattern(c.length), CSSM_ALGID_SHA1WithRSA, c.keyClass);
    key.get()->KeyHeader.KeyUsage = 6;
    key.get()->KeyHeader.KeyAttr = 0x20000000;
    key.get()->KeyHeader.StartDate = start;
    key.get()->KeyHeader.EndDate = end;
    OwnedKey wrapped;
    ASSERT_EQ(
        CSP_WrapKey(kCsp, w.context.handle(), nullptr, nullptr, key.get(), nullptr, wrapped.get()),
        0);
    // The second encryption runs on the context that has just wrapped the key. The results agree
    // only if each call starts again from the context's initial vector instead of chaining on from
    // the last block.
    EXPECT_EQ(wrapped.der(), encrypted(w, key.der()));
    // Padding is never empty: 611 octets become 616, 140 become 144 and 128 become 136.
    EXPECT_EQ(wrapped.der().size(), (c.length / 8 + 1) * 8);
    const CSSM_KEYHEADER& h = wrapped.header();
    EXPECT_EQ(h.BlobType, c.blobType);
    EXPECT_EQ(h.Format, CSP_KEYFORMAT_WRAPPED);
    EXPECT_EQ(h.AlgorithmId, CSSM_ALGID_SHA1WithRSA);
    EXPECT_EQ(h.KeyClass, c.keyClass);
    // The size remains that of the plain key, not of the padded ciphertext; unwrapping relies on
    // it, as the last refusal below shows.
    EXPECT_EQ(h.KeySizeInBits, 8 * c.length);
    EXPECT_EQ(h.KeyUsage, 6u);
    EXPECT_EQ(h.KeyAttr, 0x20000000u);
    EXPECT_EQ(std::memcmp(&h.StartDate, &start, sizeof start), 0);
    EXPECT_EQ(std::memcmp(&h.EndDate, &end, sizeof end), 0);
    EXPECT_EQ(h.WrapAlgorithmId, CSSM_ALGID_DES);
    EXPECT_EQ(h.WrapMode, CSSM_ALGMODE_CBC);

    // A zero usage or attribute argument keeps what the wrapped key's header says, and another
    // value replaces it: {0, 0} gives 6 and 0x20000000, {9, 1} gives 9 and 1.
    for (const auto& [usage, attr] : {std::pair{0u, 0u}, {9u, 1u}}) {
      OwnedKey unwrapped;
      ASSERT_EQ(CSP_UnwrapKey(kCsp, w.context.handle(), nullptr, nullptr, nullptr, wrapped.get(),
                              usage, attr, nullptr, unwrapped.get(), nullptr),
                0);
      EXPECT_EQ(unwrapped.der(), key.der());
      const CSSM_KEYHEADER& u = unwrapped.header();
      EXPECT_EQ(u.BlobType, CSP_KEYBLOB_PLAIN);
      EXPECT_EQ(u.Format, CSP_KEYFORMAT_PLAIN);
      EXPECT_EQ(u.AlgorithmId, CSSM_ALGID_SHA1WithRSA);
      EXPECT_EQ(u.KeyClass, c.keyClass);
      EXPECT_EQ(u.KeySizeInBits, 8 * c.length);
      EXPECT_EQ(u.KeyUsage, usage != 0 ? usage : 6u);
      EXPECT_EQ(u.KeyAttr, attr != 0 ? attr : 0x20000000u);
      EXPECT_EQ(std::memcmp(&u.EndDate, &end, sizeof end), 0);
      EXPECT_EQ(u.WrapAlgorithmId, 0u);
    }
  }
}

TEST(WrapKey, Buffers) {
  Wrapping w;
  DerKey key(pattern(20), CSSM_ALGID_RSA, CSSM_KEYCLASS_PRIVATE_KEY);
  // The 20 octets pad to 24, so 24 is the smallest room that works and 23 is one short. With 100
  // the call succeeds and lowers the length to 24.
  for (const auto& [room, result] : {std::pair{24u, 0}, {23u, -1}, {17u, -1}, {100u, 0}}) {
    OwnedKey wrapped(room);
    CSP_SetLastError(kUnset);
    EXPECT_EQ(
        CSP_WrapKey(kCsp, w.context.handle(), nullptr, nullptr, key.get(), nullptr, wrapped.get()),
        result)
        << room;
    // Success leaves the last-error word alone, so the marker is still there.
    EXPECT_EQ(CSP_GetLastError(), result == 0 ? kUnset : CSP_ERR_BUFFER_TOO_SMALL) << room;
    // The length is rewritten only on success; after a refusal it still tells the caller's room.
    EXPECT_EQ(wrapped->KeyData.Length, result == 0 ? 24u : room);
  }
  // The unwrapped key's buffer holds the decryption, padding included.
  OwnedKey wrapped;
  ASSERT_EQ(
      CSP_WrapKey(kCsp, w.context.handle(), nullptr, nullptr, key.get(), nullptr, wrapped.get()),
      0);
  for (const auto& [room, result] : {std::pair{24u, 0}, {23u, -1}}) {
    OwnedKey unwrapped(room);
    EXPECT_EQ(CSP_UnwrapKey(kCsp, w.context.handle(), nullptr, nullptr, nullptr, wrapped.get(), 0,
                            0, nullptr, unwrapped.get(), nullptr),
              result);
    // Although 24 octets of room were needed, the length reported is that of the key without its
    // padding.
    EXPECT_EQ(unwrapped->KeyData.Length, result == 0 ? 20u : room);
  }
}

TEST(WrapKey, Refusals) {
  DerKey key(pattern(20), CSSM_ALGID_RSA, CSSM_KEYCLASS_PRIVATE_KEY);
  struct Case {
    const char* name;
    // Returns the service's result; the wrapping and the output key are new for each case, and the
    // case may alter them before its call.
    std::function<int(Wrapping&, OwnedKey&)> run;
    uint32_t code;
  };
  auto wrap = [&](CSSM_CC_HANDLE handle, const CSSM_KEY* k, CSSM_KEY* out) {
    return CSP_WrapKey(kCsp, handle, nullptr, nullptr, k, nullptr, out);
  };
  auto unwrap = [](CSSM_CC_HANDLE handle, const CSSM_KEY* in, CSSM_KEY* out) {
    return CSP_UnwrapKey(kCsp, handle, nullptr, nullptr, nullptr, in, 0, 0, nullptr, out, nullptr);
  };
  const Case cases[] = {
      {"wrap, no context", [&](Wrapping&, OwnedKey& o) { return wrap(0, key.get(), o.get()); },
       CSP_ERR_NO_CONTEXT},
      {"wrap, no key",
       [&](Wrapping& w, OwnedKey& o) { return wrap(w.context.handle(), nullptr, o.get()); },
       CSP_ERR_NO_KEY},
      {"wrap, no wrapped key",
       [&](Wrapping& w, OwnedKey&) { return wrap(w.context.handle(), key.get(), nullptr); },
       CSP_ERR_NO_KEY},
      {"wrap, key without data",
       [&](Wrapping& w, OwnedKey& o) {
         CSSM_KEY empty{};
         return wrap(w.context.handle(), &empty, o.get());
       },
       CSP_ERR_KEY_UNUSABLE},
      {"wrap, context without a key",
       [&](Wrapping& w, OwnedKey& o) {
         // Undoes what the Wrapping constructor set, leaving the rest of the context valid, so the
         // missing key is the one cause of the refusal.
         w.context.set_key(nullptr);
         return wrap(w.context.handle(), key.get(), o.get());
       },
       CSP_ERR_KEY_UNUSABLE},
      {"unwrap, no wrapped key",
       [&](Wrapping& w, OwnedKey& o) { return unwrap(w.context.handle(), nullptr, o.get()); },
       CSP_ERR_NO_KEY},
      {"unwrap, shorter than its size says",
       [&](Wrapping& w, OwnedKey& o) {
         OwnedKey wrapped;
         EXPECT_EQ(wrap(w.context.handle(), key.get(), wrapped.get()), 0);
         // The header now claims 25 octets, more than the 20 that decrypt and more even than the
         // 24 that were wrapped.
         wrapped->KeyHeader.KeySizeInBits = 8 * 25;
         return unwrap(w.context.handle(), wrapped.get(), o.get());
       },
       CSP_ERR_KEY_UNUSABLE},
  };
  for (const Case& c : cases) {
    // Built anew each time, because a case may take the key out of the context.
    Wrapping w;
    OwnedKey out;
    CSP_SetLastError(kUnset);
    EXPECT_EQ(c.run(w, out), -1) << c.name;
    EXPECT_EQ(CSP_GetLastError(), c.code) << c.name;
    // A refused call hands out no buffer, so the caller has nothing to free.
    EXPECT_EQ(out->KeyData.Data, nullptr) << c.name;
  }
}

// A peer of the service's Diffie-Hellman state: its own key pair on the
// service's parameters.
class Peer {
 public:
  // Copies p and g from the service so that both sides compute in the same group. The service's
  // parameters must therefore exist before a Peer is made, which the fixture sees to.
  Peer() {
    DH_InitState(&state_);
    const DH_STATE* service = csp::detail::dh_state();
    EXPECT_EQ(MP_Copy(&state_.p, &service->p), 1);
    EXPECT_EQ(MP_Copy(&state_.g, &service->g), 1);
    EXPECT_EQ(DH_GenerateKey(&state_, 0), 1);
  }
  Bytes public_value() const { return octets(&state_.y); }
  // The secret with the service's public value.
  Bytes secret() const {
    // Far more than needed: with a 128-bit p the secret takes at most 16 octets. The returned
    // count then trims the buffer.
    Bytes out(600);
    // Reads the service's public value at the time of the call, so it must run after the service
    // has made its key pair; the test calls it after CSP_DeriveKey.
    out.resize(
        static_cast<std::size_t>(DH_ComputeKey(out.data(), &csp::detail::dh_state()->y, &state_)));
    return out;
  }
  static Bytes octets(const MP_INT* v) {
    Bytes out(600);
    out.resize(static_cast<std::size_t>(MP_ToOctets(out.data(), v)));
    return out;
  }

 private:
  DH_STATE state_;
};

class DiffieHellman : public testing::Test {
 protected:
  // Runs once for the suite, so the tests work on the same p and g. The generator is passed as
  // text, not as a binary number, and a prime of 128 bits is quick to find.
  static void SetUpTestSuite() {
    Context context(CSSM_ALGCLASS_KEYGEN, CSSM_ALGID_DH);
    CSSM_DATA generator = text_of("2");
    ASSERT_EQ(CSP_GenerateAlgorithmParams(kCsp, context.handle(), nullptr, 128, &generator), 0);
  }
};

TEST_F(DiffieHellman, ParametersServeTheDerivation) {
  const DH_STATE* state = csp::detail::dh_state();
  EXPECT_EQ(MP_BitLength(&state->p), 128);

  Context context(CSSM_ALGCLASS_KEYGEN, CSSM_ALGID_DH);
  const Peer peer;
  DerKey base(peer.public_value(), CSSM_ALGID_DH, CSSM_KEYCLASS_PUBLIC_KEY);
  base.get()->KeyHeader.KeyUsage = 5;
  Bytes first;
  for (int round = 0; round < 2; ++round) {
    // The private value is made once: the second derivation agrees.
    OwnedKey derived(64);
    ASSERT_EQ(CSP_DeriveKey(kCsp, context.handle(), nullptr, base.get(), nullptr, 0, 7, nullptr,
                            derived.get()),
              0);
    EXPECT_EQ(derived.der(), peer.secret());
    EXPECT_EQ(derived->KeyData.Length, peer.secret().size());
    EXPECT_EQ(derived.header().BlobType, CSP_KEYBLOB_PLAIN);
    EXPECT_EQ(derived.header().AlgorithmId, CSSM_ALGID_DH);
    // The header repeats the base key's size and does not measure the secret, which can be shorter
    // when its top octets are zero.
    EXPECT_EQ(derived.header().KeySizeInBits, base.get()->KeyHeader.KeySizeInBits);
    // The usage argument was 0, so the base key's 5 is taken over, while the attribute argument 7
    // is used as given.
    EXPECT_EQ(derived.header().KeyUsage, 5u);
    EXPECT_EQ(derived.header().KeyAttr, 7u);
    if (round == 0) first = derived.der();
    EXPECT_EQ(derived.der(), first);
  }
  // Without a buffer of the caller's the service allocates one, and the secret is the same.
  OwnedKey allocated;
  ASSERT_EQ(CSP_DeriveKey(kCsp, context.handle(), nullptr, base.get(), nullptr, 0, 0, nullptr,
                          allocated.get()),
            0);
  EXPECT_EQ(allocated.der(), first);
}

TEST_F(DiffieHellman, Refusals) {
  const Peer peer;
  DerKey base(peer.public_value(), CSSM_ALGID_DH, CSSM_KEYCLASS_PUBLIC_KEY);
  DerKey one(Bytes{1}, CSSM_ALGID_DH, CSSM_KEYCLASS_PUBLIC_KEY);
  Bytes text3 = {'3'}, textX = {'x'};
  struct Case {
    const char* name;
    std::function<int(Context&)> run;
    uint32_t code;
  };
  auto derive = [](Context& c, const CSSM_KEY* b, CSSM_KEY* out) {
    return CSP_DeriveKey(kCsp, c.handle(), nullptr, b, nullptr, 0, 0, nullptr, out);
  };
  auto params = [](Context& c, CSSM_DATA* d) {
    return CSP_GenerateAlgorithmParams(kCsp, c.handle(), nullptr, 128, d);
  };
  const Case cases[] = {
      {"derive, no base key",
       [&](Context& c) {
         OwnedKey o;
         return derive(c, nullptr, o.get());
       },
       CSP_ERR_NO_BASE_KEY},
      {"derive, base key without data",
       [&](Context& c) {
         CSSM_KEY empty{};
         OwnedKey o;
         return derive(c, &empty, o.get());
       },
       CSP_ERR_NO_BASE_KEY},
      {"derive, no derived key", [&](Context& c) { return derive(c, base.get(), nullptr); },
       CSP_ERR_KEY_UNUSABLE},
      {"derive, derived key's length without data",
       [&](Context& c) {
         CSSM_KEY odd{};
         // An output key has either both data and length, as a caller's buffer, or neither, which
         // asks for an allocation; a length alone is refused.
         odd.KeyData.Length = 16;
         return derive(c, base.get(), &odd);
       },
       CSP_ERR_KEY_UNUSABLE},
      {"derive, RSA id",
       [&](Context& c) {
         c.record().header.AlgorithmType = CSSM_ALGID_RSA;
         OwnedKey o;
         return derive(c, base.get(), o.get());
       },
       CSP_ERR_UNKNOWN_ALGORITHM},
      {"derive, peer value 1",
       [&](Context& c) {
         // 1 raised to any private value is 1, so such a peer would fix the secret in advance.
         OwnedKey o;
         return derive(c, one.get(), o.get());
       },
       CSP_ERR_DH_FAILED},
      {"derive, buffer below p",
       [&](Context& c) {
         // A p of 128 bits takes 16 octets, so this room is one short.
         OwnedKey o(15);
         return derive(c, base.get(), o.get());
       },
       CSP_ERR_BUFFER_TOO_SMALL},
      {"parameters, none", [&](Context& c) { return params(c, nullptr); }, CSP_ERR_NULL_POINTER},
      {"parameters, length without data",
       [&](Context& c) {
         CSSM_DATA d{1, nullptr};
         return params(c, &d);
       },
       CSP_ERR_BAD_DATA},
      {"parameters, generator 3",
       [&](Context& c) {
         // A well-formed number is not enough: 3 is refused with the same code as text that is no
         // number.
         CSSM_DATA d = data_of(text3);
         return params(c, &d);
       },
       CSP_ERR_DH_FAILED},
      {"parameters, not a number",
       [&](Context& c) {
         CSSM_DATA d = data_of(textX);
         return params(c, &d);
       },
       CSP_ERR_DH_FAILED},
      {"parameters, RSA id",
       [&](Context& c) {
         c.record().header.AlgorithmType = CSSM_ALGID_RSA;
         CSSM_DATA d = text_of("2");
         return params(c, &d);
       },
       CSP_ERR_UNKNOWN_ALGORITHM},
      {"parameters, no context",
       [&](Context&) {
         CSSM_DATA d = text_of("2");
         return CSP_GenerateAlgorithmParams(kCsp, 0, nullptr, 128, &d);
       },
       CSP_ERR_NO_CONTEXT},
  };
  for (const Case& c : cases) {
    // A new context for each case, because some cases overwrite its algorithm id.
    Context context(CSSM_ALGCLASS_KEYGEN, CSSM_ALGID_DH);
    CSP_SetLastError(kUnset);
    EXPECT_EQ(c.run(context), -1) << c.name;
    EXPECT_EQ(CSP_GetLastError(), c.code) << c.name;
  }
  // The refused parameter generations left the parameters as they were.
  EXPECT_EQ(MP_BitLength(&csp::detail::dh_state()->p), 128);
}

}  // namespace
