// The PBE engine: PBKDF1 with its IV rules and PBKDF2-HMAC-SHA1 against
// independent references, the padding checks, and the salt, key and IV of
// a whole operation.
#include <gtest/gtest.h>

#include "foundation/facade/symmetric.h"
#include "keys_fixture.h"
#include "storage/keys/pbe_engine.h"
#include "support/json.h"

namespace tk_test {
namespace {

// One vector file serves several suites. Each record names its Kind, and a test takes only the
// records of its own kind, so the kinds do not disturb each other.
const char* kVectors = "storage/keys/pbe_vectors.txt";

// A kind that is absent or misspelt gives an empty list, not a failure. A caller that only looped
// over the result would then pass without testing anything, so it has to check the count first.
std::vector<VectorCase> cases_of(const std::string& kind) {
  std::vector<VectorCase> out;
  for (auto& c : load_vector_file(data_path(kVectors)))
    if (c.text("Kind") == kind) out.push_back(c);
  return out;
}

TEST(Pbkdf1, MatchesTheReferenceWithEachIvRule) {
  EngineContext e;
  const auto cases = cases_of("pbkdf1");
  // Guards the loop below: with no records it would not run, and the test would pass without one
  // derivation.
  ASSERT_EQ(cases.size(), 5U);
  for (const auto& c : cases) {
    const std::string pw = text_of(c.bytes("Password"));
    const Bytes salt = c.bytes("Salt");
    CSSM_DATA s = data_of(salt);
    // Declared inside the loop, so that each record starts with empty outputs and cannot pass on
    // the bytes of the one before.
    OwnedData key, iv;
    ASSERT_EQ(TI_PBKDF1(&e.vctx, pw.c_str(), &s, static_cast<int>(c.number("Iterations")),
                        static_cast<int>(c.number("Code")), static_cast<int>(c.number("KeyLength")),
                        &key, &iv),
              0)
        << c.where();
    EXPECT_EQ(to_hex(key.bytes()), to_hex(c.bytes("Key"))) << c.where();
    EXPECT_EQ(to_hex(iv.bytes()), to_hex(c.bytes("IV"))) << c.where();
  }
}

TEST(Pbkdf1, RefusesShortSaltsLongKeysAndUnknownCodes) {
  EngineContext e;
  const Bytes salt7(7, 1), salt8(8, 1);
  CSSM_DATA s7 = data_of(salt7), s8 = data_of(salt8);
  OwnedData key, iv;
  // The two salts sit on either side of the limit: 7 bytes are refused as bad input, while the
  // 8-byte salt in the next calls gets past this check and lets the other refusals show.
  EXPECT_EQ(TI_PBKDF1(&e.vctx, "pw", &s7, 1, 7, 16, &key, &iv), T_ERR_KEY_INPUT);
  // PBKDF1 cannot stretch its output beyond one digest, which is 16 bytes for MD5 and 20 for
  // SHA-1, so a 24-byte key is too long with either.
  EXPECT_EQ(TI_PBKDF1(&e.vctx, "pw", &s8, 1, 7, 24, &key, &iv), 60005);
  // Code 16 is usable elsewhere, as PbePrepare shows with a 24-byte key, but PBKDF1 has no digest
  // for it. The refusal is also kept in the context's lastError.
  EXPECT_EQ(TI_PBKDF1(&e.vctx, "pw", &s8, 1, 16, 16, &key, &iv), T_ERR_KEY_NO_DIGEST);
  EXPECT_EQ(e.ctx->lastError, T_ERR_KEY_NO_DIGEST);
  // Checked after all three refusals: none of them may leave a key buffer behind.
  EXPECT_EQ(key.d.Data, nullptr);
}

TEST(Pbkdf2, WycheproofHmacSha1) {
  EngineContext e;
  int run = 0;
  for (const auto& c : load_wycheproof("wycheproof/pbkdf2_hmacsha1_test.json")) {
    const uint64_t count = c.number("iterationCount");
    if (count > 70000) continue;  // the very long counts add nothing but time
    const Bytes pw = c.bytes("password"), salt = c.bytes("salt"), dk = c.bytes("dk");
    OwnedData out;
    // Password and salt go in with explicit lengths, unlike the C string that TI_PBKDF1 takes, so
    // zero bytes inside them count as data.
    ASSERT_EQ(TI_PBKDF2_HMAC_SHA1(&e.vctx, static_cast<int>(pw.size()), pw.data(),
                                  static_cast<int>(salt.size()), salt.data(),
                                  static_cast<int>(count), static_cast<int>(dk.size()), &out),
              0);
    EXPECT_EQ(to_hex(out.bytes()), to_hex(dk)) << c.where();
    ++run;
  }
  // Cases above the limit are skipped, so the loop could pass with little or nothing run. At least
  // 41 derivations must have taken place.
  EXPECT_GT(run, 40);
}

TEST(Pbkdf2, BlocksAndCounts) {
  EngineContext e;
  // RFC 6070: 25 bytes need two blocks; a count of 1 is U1 alone.
  const std::string pw = "passwordPASSWORDpassword";
  const std::string salt = "saltSALTsaltSALTsaltSALTsaltSALTsalt";
  OwnedData out;
  // SHA-1 gives 20 bytes a block, so 25 bytes take the whole first block and the first 5 bytes of
  // the second. This reaches both the block counter and the cut at the end.
  ASSERT_EQ(TI_PBKDF2_HMAC_SHA1(&e.vctx, static_cast<int>(pw.size()),
                                reinterpret_cast<const uint8_t*>(pw.data()),
                                static_cast<int>(salt.size()),
                                reinterpret_cast<const uint8_t*>(salt.data()), 4096, 25, &out),
            0);
  EXPECT_EQ(to_hex(out.bytes()), "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
  OwnedData one, zero;
  const auto* p = reinterpret_cast<const uint8_t*>("password");
  const auto* s = reinterpret_cast<const uint8_t*>("salt");
  ASSERT_EQ(TI_PBKDF2_HMAC_SHA1(&e.vctx, 8, p, 4, s, 1, 20, &one), 0);
  EXPECT_EQ(to_hex(one.bytes()), "0c60c80f961f0e71f3a9b524af6012062fe037a6");
  // A count of 0 is not an error: it gives the same 20 bytes as a count of 1. Code that relies on
  // a refusal here would be wrong.
  ASSERT_EQ(TI_PBKDF2_HMAC_SHA1(&e.vctx, 8, p, 4, s, 0, 20, &zero), 0);
  EXPECT_EQ(zero.bytes(), one.bytes());
  OwnedData bad;
  // A negative length, and a null password with a length of 8, are both refused as input errors
  // before any output is expected.
  EXPECT_EQ(TI_PBKDF2_HMAC_SHA1(&e.vctx, -1, p, 4, s, 1, 20, &bad), T_ERR_KEY_INPUT);
  EXPECT_EQ(TI_PBKDF2_HMAC_SHA1(&e.vctx, 8, nullptr, 4, s, 1, 20, &bad), T_ERR_KEY_INPUT);
}

TEST(HmacPads, AgreeWithRfc2202) {
  EngineContext e;
  uint8_t ipad[64], opad[64];
  // RFC 2202 case 6: an 80-byte key is hashed first.
  const Bytes key(80, 0xaa);
  const std::string msg = "Test Using Larger Than Block-Size Key - Hash Key First";
  // The key is longer than SHA-1's 64-byte block, so its 20-byte digest takes its place, filled
  // with zeros to 64 bytes and then combined with 0x36 for ipad and 0x5c for opad. The MAC below
  // comes from these pads alone; the key is not passed again.
  TI_HMAC_SHA1_Pads(static_cast<int>(key.size()), key.data(), ipad, opad);
  OwnedData mac;
  ASSERT_EQ(TI_HMAC_SHA1_WithPads(e.ctx.get(), static_cast<int>(msg.size()),
                                  reinterpret_cast<const uint8_t*>(msg.data()), ipad, opad, &mac),
            0);
  EXPECT_EQ(to_hex(mac.bytes()), "aa4ae5e15272d00e95705637ce8a3b55ed402112");
  uint8_t index[4];
  // PBKDF2 appends the block number to the salt as four bytes, highest first. Four different byte
  // values make any other order visible.
  TI_PBKDF2_BlockIndex(0x01020304, index);
  EXPECT_EQ(to_hex(Bytes(index, index + 4)), "01020304");
}

// A record whose key and IV the test supplies.
struct Record {
  Bytes key, iv;
  T_PBE_PARAM p{};
  // The parameter block borrows the bytes of this record's own vectors, so the pointers are taken
  // after the moves. A copied Record would still point into the original, which must then outlive
  // it.
  Record(int code, Bytes k, Bytes i) : key(std::move(k)), iv(std::move(i)) {
    p.pbeAlg = code;
    p.key = key.data();
    p.keyLength = static_cast<int>(key.size());
    p.iv = iv.data();
    p.ivLength = static_cast<int>(iv.size());
  }
};

TEST(PbePadding, AddsOneToBlockSizeBytes) {
  EngineContext e;
  struct Case {
    int code;
    // The expected length is the input rounded down to whole blocks plus one block. With 16-byte
    // blocks, 31 bytes become 32, but 32 become 48, because a full last block still gets a whole
    // block of padding.
    std::size_t key, iv, in, out;
  } cases[] = {{7, 16, 16, 32, 48}, {7, 16, 16, 31, 32}, {23, 16, 16, 16, 32},
               {16, 24, 8, 16, 24}, {5, 8, 8, 8, 16},    {5, 8, 8, 0, 8}};
  for (const auto& c : cases) {
    Record r(c.code, Bytes(c.key, 0x11), Bytes(c.iv, 0x22));
    const Bytes plain(c.in, 0x33);
    CSSM_DATA in = data_of(plain);
    OwnedData enc, dec;
    ASSERT_EQ(TI_PBE_PadAndEncrypt(&e.vctx, &r.p, &in, &enc), 0) << c.code;
    EXPECT_EQ(enc.d.Length, c.out) << c.code;
    // For empty input only the encrypted length is checked: 8 bytes, a DES block of nothing but
    // padding.
    if (c.in == 0) continue;
    ASSERT_EQ(TI_PBE_DecryptAndUnpad(&e.vctx, &r.p, &enc, &dec), 0) << c.code;
    EXPECT_EQ(dec.bytes(), plain) << c.code;
  }
}

// Whole blocks under the record's cipher (SEED or DES), without padding.
void encrypt_blocks(EngineContext& e, const Record& r, const Bytes& plain, OwnedData& out) {
  // Code 7 selects SEED and every other code falls to DES, so callers may pass only codes that fit
  // one of these two ciphers.
  const T_CIPHER_PARAM cp{r.p.pbeAlg == 7 ? T_CIPHER_SEED : T_CIPHER_DES,
                          T_MODE_CBC,
                          0,
                          r.p.keyLength,
                          r.key.data(),
                          r.p.ivLength,
                          r.iv.data()};
  CSSM_DATA in = data_of(plain);
  // ASSERT_EQ returns without a value, so this helper has to stay void and hand its result over
  // through out.
  ASSERT_EQ(T_BlockEncryptNoPad(e.ctx.get(), &cp, &in, &out), 0);
}

TEST(PbePadding, RefusesMalformedPaddingOnce) {
  EngineContext e;
  // Whole blocks encrypted without padding, so that the last block ends as
  // the case says; SEED and DES leave the check to the engine.
  const Bytes tails[] = {Bytes{0x00}, Bytes{0x11}, Bytes{0x02, 0x03}, Bytes{0x02, 0x03, 0x03}};
  for (int code : {7, 5}) {
    const std::size_t block = code == 7 ? 16 : 8;
    Record r(code, Bytes(code == 7 ? 16 : 8, 0x44), Bytes(block, 0x55));
    for (const Bytes& tail : tails) {
      // The filler 0x66 reaches up to the tail, and the last byte claims the padding length. 0x00
      // claims none; 0x11 claims 17, more than either block; 02 03 claims three bytes that read 66
      // 02 03; and 02 03 03 is wrong only in the first of its three.
      Bytes plain(2 * block - tail.size(), 0x66);
      plain.insert(plain.end(), tail.begin(), tail.end());
      OwnedData enc, dec;
      encrypt_blocks(e, r, plain, enc);
      EXPECT_EQ(TI_PBE_DecryptAndUnpad(&e.vctx, &r.p, &enc, &dec), T_ERR_BLOCK_DECRYPT)
          << code << " " << to_hex(tail);
    }
    // A full block of padding is taken off once, not twice.
    Bytes plain(block, 0x77);
    // The largest valid padding: sixteen bytes of 0x10 for SEED, eight of 0x08 for DES. What
    // remains ends in 0x77, which is no valid padding, so a second removal could not go unnoticed.
    plain.insert(plain.end(), block, static_cast<uint8_t>(block));
    OwnedData enc, dec;
    encrypt_blocks(e, r, plain, enc);
    ASSERT_EQ(TI_PBE_DecryptAndUnpad(&e.vctx, &r.p, &enc, &dec), 0);
    EXPECT_EQ(dec.bytes(), Bytes(block, 0x77));
  }
}

TEST(PbePrepare, SaltsFollowPasswordAndKey) {
  EngineContext e;
  const Bytes keyOctets = bytes_of("the key octets");
  CSSM_DATA k = data_of(keyOctets);
  struct Case {
    int code, keyLength;
    std::size_t salt, iv;
  } cases[] = {{7, 16, 8, 16}, {8, 16, 16, 16}, {16, 24, 24, 8}, {23, 16, 16, 16}};
  for (const auto& c : cases) {
    T_PBE_PARAM a{T_PBE_MODE_ENCRYPT, c.code, nullptr, 0, 1024, nullptr, nullptr, 0, c.keyLength};
    // Copied while the pointers are still null. A copy made after PrepareKey would share salt, key
    // and IV with the first record, and both are freed below.
    T_PBE_PARAM b = a;
    ASSERT_EQ(TI_PBE_PrepareKey(&e.vctx, &a, "pw", &k), 0) << c.code;
    ASSERT_EQ(TI_PBE_PrepareKey(&e.vctx, &b, "pw", &k), 0) << c.code;
    EXPECT_EQ(static_cast<std::size_t>(a.saltLength), c.salt) << c.code;
    EXPECT_EQ(static_cast<std::size_t>(a.ivLength), c.iv) << c.code;
    EXPECT_EQ(Bytes(a.salt, a.salt + a.saltLength), Bytes(b.salt, b.salt + b.saltLength));
    EXPECT_EQ(Bytes(a.key, a.key + a.keyLength), Bytes(b.key, b.key + b.keyLength));
    // PBKDF1 derives the IV; PBKDF2 draws it.
    EXPECT_EQ(Bytes(a.iv, a.iv + a.ivLength) == Bytes(b.iv, b.iv + b.ivLength), c.code == 7);
    TI_PBE_FreeParam(e.ctx.get(), &a);
    TI_PBE_FreeParam(e.ctx.get(), &b);
    EXPECT_EQ(a.salt, nullptr);
  }
  T_PBE_PARAM none{T_PBE_MODE_ENCRYPT, 8, nullptr, 0, 1024, nullptr, nullptr, 0, 16};
  // With neither a stored salt nor key octets there is nothing to make the salt from.
  EXPECT_EQ(TI_PBE_PrepareKey(&e.vctx, &none, "pw", nullptr), T_ERR_KEY_INPUT);
  T_PBE_PARAM unknown{T_PBE_MODE_ENCRYPT, 3, nullptr, 0, 1024, nullptr, nullptr, 0, 16};
  EXPECT_EQ(TI_PBE_PrepareKey(&e.vctx, &unknown, "pw", &k), T_ERR_KEY_NO_DIGEST);
  // Mode 2 with a stored salt too short for PBKDF1.
  uint8_t shortSalt[4] = {1, 2, 3, 4};
  // In decrypt mode the salt comes from the record, so no key octets are passed. The 4-byte salt
  // fails in PBKDF1, and the caller sees T_ERR_KEY_DERIVE instead of the T_ERR_KEY_INPUT that
  // TI_PBKDF1 itself returns.
  T_PBE_PARAM stored{T_PBE_MODE_DECRYPT, 7, shortSalt, 4, 1024, nullptr, nullptr, 0, 16};
  EXPECT_EQ(TI_PBE_PrepareKey(&e.vctx, &stored, "pw", nullptr), T_ERR_KEY_DERIVE);
}

TEST(Pbes2Params, EncodesEachScheme) {
  EngineContext e;
  const Bytes salt(16, 0xab), iv(16, 0xcd);
  CSSM_DATA s = data_of(salt), i = data_of(iv);
  OwnedData der;
  ASSERT_EQ(TI_EncodePbes2Params(&e.vctx, &s, 16, 1024, 8, &i, &der), 0);
  // SEQUENCE { {pbkdf2, {salt, 1024, 16, {hmacWithSHA1}}}, {seedCBC, iv} }
  const std::string hex = to_hex(der.bytes());
  // 0x52 is 82 bytes: 52 for the derivation part and 30 for the cipher part, each counted with its
  // own header.
  EXPECT_EQ(hex.substr(0, 4), "3052");
  EXPECT_NE(hex.find("06092a864886f70d01050c"), std::string::npos);
  // Reads as the integers 1024 and 16, then a 10-byte sequence that holds the PRF's identifier
  // alone. A NULL parameter after it would make that length 12.
  EXPECT_NE(hex.find("0202040002011030"
                     "0a06082a864886f70d0207"),
            std::string::npos);
  EXPECT_NE(hex.find("06082a831a8c9a4401040410" + to_hex(iv)), std::string::npos);
  OwnedData none;
  // Code 7 derives with PBKDF1, so it has no PBES2 parameters to encode.
  EXPECT_EQ(TI_EncodePbes2Params(&e.vctx, &s, 16, 1024, 7, &i, &none), 60004);
  OwnedData kdf;
  ASSERT_EQ(TI_EncodePbkdf2Params(&e.vctx, &s, 24, 2048, &kdf), 0);
  // 0x25 is 37 bytes: 18 for the salt, 4 for the count 2048, 3 for the length 24 and 12 for the
  // PRF.
  EXPECT_EQ(to_hex(kdf.bytes()).substr(0, 4), "3025");
}

}  // namespace
}  // namespace tk_test
