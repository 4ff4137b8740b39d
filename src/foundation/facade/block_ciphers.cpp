/*
 * Turns a request for a cipher by code, mode, key and IV into an object that encrypts and decrypts
 * data in place. A table row gives each code its block size, permitted modes and key rule;
 * make_block_cipher checks the request against the row before the row's factory builds the cipher,
 * so the constructors rely on keys and IVs of the right length. Each cipher class holds its own IV
 * and key material, and the key material is wiped on destruction. In CBC the held IV may change
 * between calls, so the order of calls on one object matters.
 */
#include "foundation/facade/block_ciphers_internal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "cipher/block/aes.h"
#include "cipher/block/aria.h"
#include "cipher/block/hight.h"
#include "cipher/block/seed.h"
#include "cipher/block64/des.h"
#include "cipher/block64/rc2.h"
#include "plat/secure.h"

namespace facade {

namespace {

constexpr int32_t kModeEcb = 0;
constexpr int32_t kModeCbc = 1;

// Must be at least the largest block size in kDirect, since it sizes the IV copy in Chained.
constexpr std::size_t kMaxBlock = 16;

// What a direct cipher shares: its block size, whether it chains, and its
// own copy of the IV (several units write the last block back into it).
class Chained : public BlockCipher {
 public:
  Chained(std::size_t blockSize, bool cbc, std::span<const uint8_t> iv)
      : blockSize_(blockSize), cbc_(cbc) {
    // Takes blockSize bytes and relies on make_block_cipher having refused a shorter IV. In ECB
    // the span may be empty, so it is not touched.
    if (cbc) std::memcpy(iv_.data(), iv.data(), blockSize);
  }
  std::size_t block_size() const override { return blockSize_; }

 protected:
  bool cbc() const { return cbc_; }
  uint8_t* iv() { return iv_.data(); }

 private:
  std::size_t blockSize_;
  bool cbc_;
  std::array<uint8_t, kMaxBlock> iv_{};
};

// The units take 32-bit lengths and these casts narrow, so a run must stay under 2^32 bytes here
// and under 2^31 for length31.
uint32_t length32(std::span<uint8_t> data) { return static_cast<uint32_t>(data.size()); }
int32_t length31(std::span<uint8_t> data) { return static_cast<int32_t>(data.size()); }

// Wipes an object's key material when it goes.
template <class T>
struct Wiped {
  // T must keep its bytes inside the object: a type that holds them elsewhere, such as a vector,
  // would have only its pointers wiped.
  T value{};
  ~Wiped() { plat::secure_wipe(&value, sizeof value); }
};

class Des final : public Chained {
 public:
  Des(std::span<const uint8_t> key, std::span<const uint8_t> iv) : Chained(8, true, iv) {
    DES_SetKey(&ks_.value, key.data());
  }
  void encrypt(std::span<uint8_t> d) override {
    DES_CBCEncrypt(d.data(), d.data(), &ks_.value, length32(d), iv());
  }
  void decrypt(std::span<uint8_t> d) override {
    DES_CBCDecrypt(d.data(), d.data(), &ks_.value, length32(d), iv());
  }

 private:
  Wiped<DES_KEY_SCHEDULE> ks_;
};

class TripleDes final : public Chained {
 public:
  TripleDes(bool cbc, std::span<const uint8_t> iv) : Chained(8, cbc, iv) {}
  // False when the DES key check refuses one of the three keys.
  bool set_key(std::span<const uint8_t> key) {
    // usable_key has cut the key to 24 bytes, 8 for each of the three schedules. Any result but 0
    // counts as a refusal, and the object must then not be used.
    return DES3_PrepareKeys(key.data(), nullptr, nullptr, &ks_.value[0], &ks_.value[1],
                            &ks_.value[2]) == 0;
  }
  void encrypt(std::span<uint8_t> d) override { run(d, 1); }
  void decrypt(std::span<uint8_t> d) override { run(d, 0); }

 private:
  void run(std::span<uint8_t> d, int encrypt) {
    const DES_KEY_SCHEDULE* k = ks_.value.data();
    if (cbc()) {
      DES3_CBCCrypt3(d.data(), d.data(), length32(d), &k[0], &k[1], &k[2], iv(), encrypt);
    } else {
      DES3_ECBCrypt3(d.data(), d.data(), length32(d), &k[0], &k[1], &k[2], nullptr, encrypt);
    }
  }
  Wiped<std::array<DES_KEY_SCHEDULE, 3>> ks_;
};

class Rc2 final : public Chained {
 public:
  Rc2(std::span<const uint8_t> key, std::span<const uint8_t> iv) : Chained(8, true, iv) {
    // 8 bits for each key byte; the unit takes more than 1024 as 1024.
    const auto bits = static_cast<int32_t>(std::min<std::size_t>(key.size(), 128) * 8);
    // A 5-byte key gives 40 effective bits and a 200-byte key 1024; the full key length is passed
    // along in both cases.
    RC2_SetKey(&ks_.value, static_cast<uint32_t>(key.size()), key.data(), bits);
  }
  void encrypt(std::span<uint8_t> d) override {
    RC2_CBCCrypt(d.data(), d.data(), length32(d), &ks_.value, iv(), 1);
  }
  void decrypt(std::span<uint8_t> d) override {
    RC2_CBCCrypt(d.data(), d.data(), length32(d), &ks_.value, iv(), 0);
  }

 private:
  Wiped<RC2_KEY_SCHEDULE> ks_;
};

class Seed final : public Chained {
 public:
  Seed(bool cbc, std::span<const uint8_t> key, std::span<const uint8_t> iv)
      : Chained(SEED_BLOCK_SIZE, cbc, iv) {
    SEED_SetKey(&ks_.value, key.data());
  }
  void encrypt(std::span<uint8_t> d) override {
    if (cbc()) {
      SEED_CBCEncrypt(d.data(), d.data(), &ks_.value, length32(d), iv());
    } else {
      SEED_ECBEncrypt(d.data(), d.data(), &ks_.value, length32(d));
    }
  }
  void decrypt(std::span<uint8_t> d) override {
    if (cbc()) {
      SEED_CBCDecrypt(d.data(), d.data(), &ks_.value, length32(d), iv());
    } else {
      SEED_ECBDecrypt(d.data(), d.data(), &ks_.value, length32(d));
    }
  }

 private:
  Wiped<SEED_KEY_SCHEDULE> ks_;
};

class Aria final : public Chained {
 public:
  Aria(bool cbc, std::span<const uint8_t> key, std::span<const uint8_t> iv)
      : Chained(ARIA_BLOCK_SIZE, cbc, iv), rounds_(static_cast<int32_t>(key.size() / 4 + 8)) {
    // Both schedules are built at once, as one object may be asked to encrypt and to decrypt, and
    // ARIA decrypts under round keys of its own.
    ARIA_SetEncryptKey(key.data(), encryptKeys_.value.data(), rounds_);
    ARIA_SetDecryptKey(key.data(), decryptKeys_.value.data(), rounds_);
  }
  void encrypt(std::span<uint8_t> d) override {
    run(d, encryptKeys_.value.data(), cbc() ? ARIA_CBCEncrypt : ARIA_ECBEncrypt);
  }
  void decrypt(std::span<uint8_t> d) override {
    run(d, decryptKeys_.value.data(), cbc() ? ARIA_CBCDecrypt : ARIA_ECBDecrypt);
  }

 private:
  using Mode = int (*)(const uint8_t*, uint8_t*, const uint8_t*, int32_t, const uint8_t*, int32_t);

  // The units refuse an empty run; there is nothing to do then anyway. ECB
  // does not read the IV.
  void run(std::span<uint8_t> d, const uint8_t* roundKeys, Mode mode) {
    if (!d.empty()) mode(d.data(), d.data(), roundKeys, length31(d), iv(), rounds_);
  }

  int32_t rounds_;  // 12, 14 or 16 for 16, 24 or 32 key bytes
  Wiped<std::array<uint8_t, ARIA_ROUND_KEYS_SIZE>> encryptKeys_;
  Wiped<std::array<uint8_t, ARIA_ROUND_KEYS_SIZE>> decryptKeys_;
};

class Aes final : public Chained {
 public:
  Aes(bool cbc, std::span<const uint8_t> key, std::span<const uint8_t> iv)
      : Chained(AES_BLOCK_SIZE, cbc, iv), keyLength_(static_cast<uint32_t>(key.size())) {
    // The array holds 32 bytes, and the kVariant rule lets through just 16, 24 or 32, so the copy
    // stays inside it. keyLength_ tells the AES units how much of it is key.
    std::memcpy(key_.value.data(), key.data(), key.size());
  }
  void encrypt(std::span<uint8_t> d) override {
    if (cbc()) {
      AES_CBCEncrypt(key_.value.data(), keyLength_, iv(), d.data(), length31(d));
    } else {
      AES_ECBEncrypt(key_.value.data(), keyLength_, d.data(), length31(d));
    }
  }
  void decrypt(std::span<uint8_t> d) override {
    if (cbc()) {
      AES_CBCDecrypt(key_.value.data(), keyLength_, iv(), d.data(), length31(d));
    } else {
      AES_ECBDecrypt(key_.value.data(), keyLength_, d.data(), length31(d));
    }
  }

 private:
  uint32_t keyLength_;
  // The plain key and not a schedule: the AES units are given it anew on each call.
  Wiped<std::array<uint8_t, 32>> key_;
};

class Hight final : public Chained {
 public:
  Hight(bool cbc, std::span<const uint8_t> key, std::span<const uint8_t> iv)
      : Chained(HIGHT_BLOCK_SIZE, cbc, iv) {
    HIGHT_SetKey(key.data(), ks_.value.data());
  }
  void encrypt(std::span<uint8_t> d) override { run(d, 1); }
  void decrypt(std::span<uint8_t> d) override { run(d, 0); }

 private:
  void run(std::span<uint8_t> d, uint32_t encrypt) {
    if (cbc()) {
      HIGHT_CBCProcess(ks_.value.data(), encrypt, iv(), d.data(), length32(d), d.data());
    } else {
      HIGHT_ECBProcess(ks_.value.data(), encrypt, nullptr, d.data(), length32(d), d.data());
    }
  }
  Wiped<std::array<uint8_t, HIGHT_KEY_SCHEDULE_SIZE>> ks_;
};

enum class Modes {
  kCbcOnly,   // CBC; another mode is refused
  kEcbOrCbc,  // ECB or CBC
  kCbcAlways  // CBC whatever the mode says
};

enum class KeyRule {
  kFixed,    // at least `keyLength` bytes, of which the first are used
  kAny,      // any non-empty key
  kVariant,  // 16, 24 or 32 bytes, choosing the variant
};

using Make = std::unique_ptr<BlockCipher> (*)(bool cbc, std::span<const uint8_t> key,
                                              std::span<const uint8_t> iv);

// blockSize must equal the block size that the class behind make passes to Chained:
// make_block_cipher checks the IV against this field, but the copy uses the class's value. With 8
// here and 16 there, a 10-byte IV would pass and be read past its end.
struct DirectRow {
  int32_t code;
  std::size_t blockSize;
  Modes modes;
  KeyRule keyRule;
  // Read under kFixed alone; rows with another rule leave it 0.
  std::size_t keyLength;
  Make make;
};

template <class Cipher>
std::unique_ptr<BlockCipher> make(bool cbc, std::span<const uint8_t> key,
                                  std::span<const uint8_t> iv) {
  return std::make_unique<Cipher>(cbc, key, iv);
}

// The flag is dropped because chaining() yields only true for a kCbcOnly row.
std::unique_ptr<BlockCipher> make_des(bool, std::span<const uint8_t> key,
                                      std::span<const uint8_t> iv) {
  return std::make_unique<Des>(key, iv);
}

// The flag goes unused here too, as kCbcAlways rows yield true for any mode.
std::unique_ptr<BlockCipher> make_rc2(bool, std::span<const uint8_t> key,
                                      std::span<const uint8_t> iv) {
  return std::make_unique<Rc2>(key, iv);
}

std::unique_ptr<BlockCipher> make_triple_des(bool cbc, std::span<const uint8_t> key,
                                             std::span<const uint8_t> iv) {
  auto cipher = std::make_unique<TripleDes>(cbc, iv);
  // A constructor could not return a refusal, so the key is set afterwards; the null returned here
  // becomes KeyingFault::kKey in make_block_cipher.
  if (!cipher->set_key(key)) return nullptr;
  return cipher;
}

// A code should stand here once, since the search stops at the first match. Codes 1 and 18 build
// the same triple DES, but 1 refuses ECB; codes 2 and 11 have equal rows.
constexpr DirectRow kDirect[] = {
    {0, 8, Modes::kCbcOnly, KeyRule::kFixed, 8, make_des},
    {1, 8, Modes::kCbcOnly, KeyRule::kFixed, 24, make_triple_des},
    {18, 8, Modes::kEcbOrCbc, KeyRule::kFixed, 24, make_triple_des},
    {2, 8, Modes::kCbcAlways, KeyRule::kAny, 0, make_rc2},
    {11, 8, Modes::kCbcAlways, KeyRule::kAny, 0, make_rc2},
    {10, 16, Modes::kEcbOrCbc, KeyRule::kFixed, SEED_KEY_SIZE, make<Seed>},
    {16, 16, Modes::kEcbOrCbc, KeyRule::kVariant, 0, make<Aria>},
    {17, 16, Modes::kEcbOrCbc, KeyRule::kVariant, 0, make<Aes>},
    {19, 8, Modes::kEcbOrCbc, KeyRule::kFixed, HIGHT_KEY_SIZE, make<Hight>},
};

// Whether the row runs in CBC, or nothing for a mode it does not offer.
std::optional<bool> chaining(const DirectRow& row, int32_t mode) {
  switch (row.modes) {
    case Modes::kCbcAlways:
      // A request in mode 0 still runs in CBC here, so it needs an IV as well.
      return true;
    case Modes::kCbcOnly:
      if (mode == kModeCbc) return true;
      return std::nullopt;
    case Modes::kEcbOrCbc:
      // ECB gives an engaged false and an unknown mode gives nothing, so a caller must test for
      // presence before reading the flag.
      if (mode == kModeCbc || mode == kModeEcb) return mode == kModeCbc;
      return std::nullopt;
  }
  return std::nullopt;
}

// The key bytes the cipher uses, or nothing when they do not fit it.
std::optional<std::span<const uint8_t>> usable_key(const DirectRow& row,
                                                   std::span<const uint8_t> key) {
  switch (row.keyRule) {
    case KeyRule::kFixed:
      if (key.size() < row.keyLength) return std::nullopt;
      // Longer keys are accepted and cut: 32 bytes under a 24-byte rule leave the last 8 unused.
      return key.first(row.keyLength);
    case KeyRule::kAny:
      if (key.empty()) return std::nullopt;
      return key;
    case KeyRule::kVariant:
      if (key.size() != 16 && key.size() != 24 && key.size() != 32) return std::nullopt;
      return key;
  }
  return std::nullopt;
}

}  // namespace

Keyed make_block_cipher(const CipherRequest& request) {
  // Checks run in the order code, mode, key, IV, and the first failure is the one reported. Code
  // 17 in CBC with a 20-byte key and no IV gives kKey, not kIv.
  const auto* row = std::find_if(std::begin(kDirect), std::end(kDirect),
                                 [&](const DirectRow& r) { return r.code == request.code; });
  if (row == std::end(kDirect)) return {nullptr, KeyingFault::kNotDirect};
  const std::optional<bool> cbc = chaining(*row, request.mode);
  if (!cbc) return {nullptr, KeyingFault::kMode};
  const std::optional<std::span<const uint8_t>> key = usable_key(*row, request.key);
  if (!key) return {nullptr, KeyingFault::kKey};
  // ECB skips this, so its IV may be empty. A longer IV passes and only its first block is used:
  // 20 bytes given to AES leave 4 unread.
  if (*cbc && request.iv.size() < row->blockSize) return {nullptr, KeyingFault::kIv};
  std::unique_ptr<BlockCipher> cipher = row->make(*cbc, *key, request.iv);
  if (!cipher) return {nullptr, KeyingFault::kKey};
  return {std::move(cipher), KeyingFault::kNone};
}

}  // namespace facade
