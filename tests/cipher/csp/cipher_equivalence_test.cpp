// The symmetric service against the cipher cores it adapts: for every
// cipher, mode, padding code and way of splitting the input over buffers
// and updates, the service's output equals the core run directly over the
// padded message, and its decryption gives the padded message back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cipher/block/seed.h"
#include "cipher/block64/blowfish.h"
#include "cipher/block64/des.h"
#include "cipher/block64/idea.h"
#include "cipher/block64/rc2.h"
#include "cipher/block64/rc4.h"
#include "cipher/block64/rc5.h"
#include "service_fixtures.h"

namespace {

using csp_test::Context;
using csp_test::kCsp;
using csp_test::ServiceKey;
using tk_test::Bytes;
using tk_test::to_hex;

constexpr uint32_t kModes[] = {CSSM_ALGMODE_ECB, CSSM_ALGMODE_CBC, CSSM_ALGMODE_CFB,
                               CSSM_ALGMODE_OFB};

bool whole_block_mode(uint32_t mode) {
  return mode == CSSM_ALGMODE_ECB || mode == CSSM_ALGMODE_CBC;
}

// The core run directly over a whole message: (mode, encrypt, input, IV).
using Direct = std::function<Bytes(uint32_t, bool, const Bytes&, const Bytes&)>;

// The eight mode functions of a block cipher over a schedule made once. A
// partial last block is run zero-completed; ECB and CBC encryption keep the
// whole block, everything else only the input's length.
template <class Schedule, class Ecb, class Cbc, class Cfb, class Ofb>
Direct block_cipher(Schedule schedule, uint32_t block, Ecb ecbE, Ecb ecbD, Cbc cbcE, Cbc cbcD,
                    Cfb cfbE, Cfb cfbD, Ofb ofbE, Ofb ofbD) {
  auto ks = std::make_shared<const Schedule>(schedule);
  return [=](uint32_t mode, bool encrypt, const Bytes& in, const Bytes& iv) {
    const auto n = static_cast<uint32_t>(in.size());
    const uint32_t rounded = (n + block - 1) / block * block;
    Bytes src = in, out(rounded), reg = iv;
    src.resize(rounded);
    const auto width = static_cast<int32_t>(8 * block);
    switch (mode) {
      case CSSM_ALGMODE_ECB:
        (encrypt ? ecbE : ecbD)(src.data(), out.data(), ks.get(), rounded);
        break;
      case CSSM_ALGMODE_CBC:
        (encrypt ? cbcE : cbcD)(src.data(), out.data(), ks.get(), rounded, iv.data());
        break;
      case CSSM_ALGMODE_CFB:
        (encrypt ? cfbE : cfbD)(src.data(), out.data(), ks.get(), width, rounded, reg.data());
        break;
      default:
        (encrypt ? ofbE : ofbD)(src.data(), out.data(), ks.get(), width, rounded, reg.data(),
                                nullptr);
    }
    if (!(encrypt && whole_block_mode(mode))) out.resize(n);
    return out;
  };
}

#define MODES_OF(PREFIX)                                                              \
  PREFIX##_ECBEncrypt, PREFIX##_ECBDecrypt, PREFIX##_CBCEncrypt, PREFIX##_CBCDecrypt, \
      PREFIX##_CFBEncrypt, PREFIX##_CFBDecrypt, PREFIX##_OFBEncrypt, PREFIX##_OFBDecrypt

struct Cipher {
  std::string name;
  uint32_t algorithmId;
  uint32_t block;  // 0: stream
  Bytes key;
  Direct direct;
};

Bytes key_bytes(std::size_t n, uint8_t seed) {
  Bytes key(n);
  for (std::size_t i = 0; i < n; ++i) key[i] = static_cast<uint8_t>(seed + 29 * i);
  return key;
}

// Every cipher with a descriptor, the schedule made as the service makes it
// by default: RC2 with 1024 effective bits, RC5 with 12 rounds.
std::vector<Cipher> ciphers() {
  std::vector<Cipher> all;
  const Bytes k8 = key_bytes(8, 1), k16 = key_bytes(16, 2);
  {
    DES_KEY_SCHEDULE ks;
    DES_SetKey(&ks, k8.data());
    all.push_back({"DES", CSSM_ALGID_DES, 8, k8, block_cipher(ks, 8, MODES_OF(DES))});
  }
  {
    DES3_KEY_SCHEDULE2 ks;
    DES3_SetKey2(&ks, k16.data());
    all.push_back({"3DES", CSSM_ALGID_3DES_2KEY_EDE, 8, k16, block_cipher(ks, 8, MODES_OF(DES3))});
  }
  {
    RC2_KEY_SCHEDULE ks;
    RC2_SetKey(&ks, 16, k16.data(), 1024);
    all.push_back({"RC2", CSSM_ALGID_RC2, 8, k16, block_cipher(ks, 8, MODES_OF(RC2))});
  }
  {
    RC5_KEY_RECORD ks;
    RC5_SetKey(&ks, k16.data(), 16, 12);
    all.push_back({"RC5", CSSM_ALGID_RC5, 8, k16, block_cipher(ks, 8, MODES_OF(RC5))});
  }
  {
    IDEA_KEY_RECORD ks;
    IDEA_SetKey(&ks, k16.data());
    all.push_back({"IDEA", CSSM_ALGID_IDEA, 8, k16, block_cipher(ks, 8, MODES_OF(IDEA))});
  }
  {
    BLOWFISH_KEY_STATE ks;
    Blowfish_SetKey(&ks, k16.data(), 16);
    all.push_back(
        {"Blowfish", CSSM_ALGID_BLOWFISH, 8, k16, block_cipher(ks, 8, MODES_OF(Blowfish))});
  }
  {
    SEED_KEY_SCHEDULE ks;
    SEED_SetKey(&ks, k16.data());
    all.push_back({"SEED", ALGID_SEED, 16, k16, block_cipher(ks, 16, MODES_OF(SEED))});
  }
  all.push_back(
      {"RC4", CSSM_ALGID_RC4, 0, k16, [k16](uint32_t, bool, const Bytes& in, const Bytes&) {
         RC4_KEY_STATE state;
         RC4_SetKey(&state, k16.data(), 16);
         Bytes out(in.size());
         if (!in.empty())
           RC4_Crypt(in.data(), out.data(), &state, static_cast<uint32_t>(in.size()));
         return out;
       }});
  all.push_back({"null", CSSM_ALGID_CUSTOM, 0, k8,
                 [](uint32_t, bool, const Bytes&, const Bytes&) { return Bytes(); }});
  return all;
}

// The filling of the last block by padding code, as the service documents
// it: nothing for code 0 and the stream ciphers, else up to a whole block.
Bytes padded(const Bytes& msg, uint32_t code, uint32_t block) {
  if (code == CSSM_PADDING_NONE || block == 0) return msg;
  const auto fill = static_cast<uint32_t>(block - msg.size() % block);
  uint8_t byte = 0x00;
  switch (code) {
    case CSSM_PADDING_ONE:
      byte = 0x01;
      break;
    case CSSM_PADDING_ALTERNATE:
      byte = 0x55;
      break;
    case CSSM_PADDING_FF:
      byte = 0xff;
      break;
    case CSSM_PADDING_PKCS5:
    case CSSM_PADDING_PKCS7:
      byte = static_cast<uint8_t>(fill);
      break;
    default:
      break;
  }
  Bytes out = msg;
  out.insert(out.end(), fill, byte);
  return out;
}

// How a message reaches the service: updates of `perCall` buffers whose
// sizes cycle through `sizes` (a size 0 is an empty buffer with Data set),
// each update with output buffers of `outPiece` bytes (0: one buffer).
struct Split {
  std::vector<std::size_t> sizes;
  std::size_t perCall;
  std::size_t outPiece;
};

std::vector<std::vector<CSSM_DATA>> calls_of(const Bytes& msg, const Split& split) {
  static uint8_t empty = 0;
  std::vector<std::vector<CSSM_DATA>> calls(1);
  std::size_t at = 0;
  for (std::size_t i = 0; at < msg.size() || calls.back().empty(); ++i) {
    const std::size_t n = std::min(split.sizes[i % split.sizes.size()], msg.size() - at);
    if (calls.back().size() == split.perCall) calls.emplace_back();
    uint8_t* p = msg.empty() ? &empty : const_cast<uint8_t*>(msg.data()) + at;
    calls.back().push_back({static_cast<uint32_t>(n), p});
    at += n;
  }
  return calls;
}

struct CipherRun {
  const Cipher& cipher;
  uint32_t mode;
  uint32_t padding;
  Bytes iv;

  // Init, the updates of the split and the final; the bytes produced, in
  // order. A failing step fails the test and gives what came before it.
  Bytes service(CSSM_KEY* key, bool encrypt, const Bytes& msg, const Split& split) const {
    Context context(CSSM_ALGCLASS_SYMMETRIC, cipher.algorithmId);
    CSSM_DATA ivData = csp_test::data_of(iv);
    context.set_key(key);
    context.set_uint32(CSSM_ATTRIBUTE_PADDING, padding);
    context.set_uint32(CSSM_ATTRIBUTE_MODE, mode);
    context.set_data(CSSM_ATTRIBUTE_INIT_VECTOR, &ivData);
    const auto init = encrypt ? CSP_EncryptDataInit : CSP_DecryptDataInit;
    const auto update = encrypt ? CSP_EncryptDataUpdate : CSP_DecryptDataUpdate;
    const auto final = encrypt ? CSP_EncryptDataFinal : CSP_DecryptDataFinal;
    Bytes result;
    if (init(kCsp, context.handle(), nullptr) != 0) {
      ADD_FAILURE() << "init: " << CSP_GetLastError();
      return result;
    }
    for (const auto& call : calls_of(msg, split)) {
      std::size_t total = 0;
      for (const CSSM_DATA& d : call) total += d.Length;
      Bytes area(total + 16);
      std::vector<CSSM_DATA> outputs;
      const std::size_t piece = split.outPiece != 0 ? split.outPiece : area.size();
      for (std::size_t at = 0; at < area.size(); at += piece) {
        outputs.push_back(
            {static_cast<uint32_t>(std::min(piece, area.size() - at)), area.data() + at});
      }
      uint32_t produced = 0;
      if (update(kCsp, context.handle(), call.data(), static_cast<uint32_t>(call.size()),
                 outputs.data(), static_cast<uint32_t>(outputs.size()), &produced) != 0) {
        ADD_FAILURE() << "update: " << CSP_GetLastError();
        return result;
      }
      result.insert(result.end(), area.begin(), area.begin() + produced);
    }
    CSSM_DATA remainder{};
    if (final(kCsp, context.handle(), &remainder) != 0) {
      ADD_FAILURE() << "final: " << CSP_GetLastError();
      return result;
    }
    result.insert(result.end(), remainder.Data, remainder.Data + remainder.Length);
    std::free(remainder.Data);
    return result;
  }

  // Encrypts through the service and checks the result against the core,
  // then decrypts it through the service and checks the padded message.
  void check(ServiceKey& key, const Bytes& msg, const Split& split) const {
    SCOPED_TRACE(cipher.name + " mode " + std::to_string(mode) + " padding " +
                 std::to_string(padding) + " length " + std::to_string(msg.size()));
    ServiceKey encryptKey = key, decryptKey = key;  // RC4 moves its state on
    const Bytes ciphertext = service(encryptKey.get(), true, msg, split);
    Bytes plaintext = padded(msg, padding, cipher.block);
    if (padding == CSSM_PADDING_RANDOM && cipher.block != 0) {
      // The filling is random: check its length, and the message under it.
      ASSERT_EQ(ciphertext.size(), plaintext.size());
      plaintext = cipher.direct(mode, false, ciphertext, iv);
      ASSERT_TRUE(std::equal(msg.begin(), msg.end(), plaintext.begin()));
    }
    EXPECT_EQ(to_hex(ciphertext), to_hex(cipher.direct(mode, true, plaintext, iv)));
    if (cipher.algorithmId == CSSM_ALGID_CUSTOM) return;
    Bytes want = cipher.direct(mode, false, ciphertext, iv);
    EXPECT_EQ(to_hex(service(decryptKey.get(), false, ciphertext, split)), to_hex(want));
    if (whole_block_mode(mode) || padding != CSSM_PADDING_NONE) want.resize(plaintext.size());
    EXPECT_EQ(to_hex(want), to_hex(plaintext)) << "round trip";
  }
};

Bytes message(std::size_t n) {
  Bytes m(n);
  for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<uint8_t>(i * 13 + 7);
  return m;
}

std::vector<uint32_t> modes_of(const Cipher& cipher) {
  if (cipher.block == 0) return {CSSM_ALGMODE_ECB};  // one descriptor for every mode
  return {std::begin(kModes), std::end(kModes)};
}

// Every padding code (those without a defined filling too) on the lengths
// around a block, through scattered buffers.
TEST(CspCipherEquivalence, EveryCipherModeAndPaddingEqualsTheCore) {
  const uint32_t paddings[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::size_t lengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 33};
  const Split split{{5, 0, 3}, 2, 7};
  for (const Cipher& cipher : ciphers()) {
    ServiceKey key(cipher.algorithmId, cipher.key, nullptr,
                   cipher.algorithmId == CSSM_ALGID_CUSTOM ? 8 : 0);
    ASSERT_EQ(key.result(), 0) << cipher.name << ": " << CSP_GetLastError();
    for (const uint32_t mode : modes_of(cipher)) {
      const CipherRun base{cipher, mode, 0, key_bytes(16, 99)};
      for (const uint32_t padding : paddings) {
        CipherRun run = base;
        run.padding = padding;
        for (const std::size_t length : lengths) run.check(key, message(length), split);
      }
    }
  }
}

// Long messages, cut so that the 1000-byte staging chunks, the held-back
// partial block and the output buffers fall everywhere.
TEST(CspCipherEquivalence, EveryUpdateSplitEqualsTheCore) {
  const std::size_t lengths[] = {1000, 1003, 2500};
  const Split splits[] = {
      {{100000}, 1, 0},          // one buffer, one update
      {{1}, 100000, 0},          // one-byte buffers, one update
      {{999, 1, 1000}, 1, 333},  // an update per buffer, scattered output
      {{13, 0, 1000, 7}, 3, 5},
      {{3, 997}, 1, 1},  // updates that end on a chunk with bytes held before
                         // them; one-byte output buffers
  };
  for (const Cipher& cipher : ciphers()) {
    ServiceKey key(cipher.algorithmId, cipher.key, nullptr,
                   cipher.algorithmId == CSSM_ALGID_CUSTOM ? 8 : 0);
    ASSERT_EQ(key.result(), 0) << cipher.name;
    for (const uint32_t mode : modes_of(cipher)) {
      const CipherRun run{cipher, mode, CSSM_PADDING_PKCS5, key_bytes(16, 42)};
      for (const std::size_t length : lengths) {
        for (const Split& split : splits) run.check(key, message(length), split);
      }
    }
  }
}

}  // namespace
