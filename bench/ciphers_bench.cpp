// The block ciphers in CBC over 16 KB buffers, both directions: SEED, ARIA,
// AES and triple DES against OpenSSL, HIGHT against Crypto++.
#include <cryptopp/hight.h>
#include <cryptopp/modes.h>

#include <array>
#include <string>

#include "anchors.h"
#include "cipher/block/aes.h"
#include "cipher/block/aria.h"
#include "cipher/block/hight.h"
#include "cipher/block/seed.h"
#include "cipher/block64/des.h"
#include "compare.h"

namespace tk_bench {
namespace {

enum class Dir { kEncrypt, kDecrypt };

// One key for both sides of every comparison. The 128-bit ciphers read the first 16 of its 32
// bytes, and triple DES reads the first 24 as three keys.
const Bytes& key_bytes() {
  static const Bytes key = random_bytes(32, 1);
  return key;
}
// Sized for the 16-byte blocks; the ciphers with 8-byte blocks use the first half.
const Bytes& iv_bytes() {
  static const Bytes iv = random_bytes(16, 2);
  return iv;
}

// One OpenSSL CBC context kept across iterations: each iteration goes on
// chaining over the same buffer, as ours does.
Body openssl_cbc(const char* cipher_name, Dir dir) {
  // The name is captured as a bare pointer and read when the benchmark runs, so callers must pass
  // a string that lives that long, as the literals here do.
  return [cipher_name, dir](benchmark::State& state) {
    load_openssl_providers();
    const Owned<EVP_CIPHER> cipher(EVP_CIPHER_fetch(nullptr, cipher_name, nullptr));
    const Owned<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
    if (!cipher ||
        EVP_CipherInit_ex2(ctx.get(), cipher.get(), key_bytes().data(), iv_bytes().data(),
                           dir == Dir::kEncrypt ? 1 : 0, nullptr) != 1) {
      state.SkipWithError("OpenSSL cipher set-up failed");
      return;
    }
    // With padding on, decryption would hold back the last block of an update. The buffer is 16384
    // bytes, a multiple of both block sizes, so with padding off each update handles the whole of
    // it.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    Bytes buf = random_bytes(kBulkBytes, 3);
    int n = 0;
    for (auto _ : state) {
      EVP_CipherUpdate(ctx.get(), buf.data(), &n, buf.data(), static_cast<int>(buf.size()));
      keep(buf.data());
    }
  };
}

// Ours: run(buffer) once per iteration over the 16 KB buffer.
template <class Run>
Body ours_bulk(Run run) {
  // The body holds its own copy of run and is called long after the registering function has
  // returned. For this reason the key schedules below sit in shared pointers captured by value,
  // not in locals captured by reference.
  return [run](benchmark::State& state) {
    // The same random bytes serve for both directions: CBC without padding decrypts any whole
    // number of blocks, so no real ciphertext is needed. Each iteration then works on the output
    // of the one before.
    Bytes buf = random_bytes(kBulkBytes, 3);
    for (auto _ : state) {
      run(buf.data(), static_cast<uint32_t>(buf.size()));
      keep(buf.data());
    }
  };
}

const char* dir_name(Dir dir) { return dir == Dir::kEncrypt ? "encrypt" : "decrypt"; }

// Builds the table row. The byte count makes the table show throughput: 16384 bytes in 16.384 us
// come out as 1000 MB/s.
Comparison bulk(const std::string& cipher, Dir dir, const char* anchor, double target) {
  return {cipher + " " + dir_name(dir) + " 16 KB", anchor, target,
          static_cast<int64_t>(kBulkBytes)};
}

void seed(Dir dir) {
  auto ks = std::make_shared<SEED_KEY_SCHEDULE>();
  SEED_SetKey(ks.get(), key_bytes().data());
  compare(bulk("SEED-CBC", dir, "OpenSSL", 1.0), ours_bulk([ks, dir](uint8_t* p, uint32_t n) {
            if (dir == Dir::kEncrypt) {
              SEED_CBCEncrypt(p, p, ks.get(), n, iv_bytes().data());
            } else {
              SEED_CBCDecrypt(p, p, ks.get(), n, iv_bytes().data());
            }
          }),
          openssl_cbc("SEED-CBC", dir));
}

void aria(Dir dir) {
  auto rk = std::make_shared<std::array<uint8_t, ARIA_ROUND_KEYS_SIZE>>();
  // ARIA decrypts with a different set of round keys from the one it encrypts with, so the
  // schedule has to match the direction used in the lambda. The 12 is the number of rounds for a
  // 128-bit key and must be the same here and in the CBC calls.
  if (dir == Dir::kEncrypt) {
    ARIA_SetEncryptKey(key_bytes().data(), rk->data(), 12);
  } else {
    ARIA_SetDecryptKey(key_bytes().data(), rk->data(), 12);
  }
  compare(bulk("ARIA-128-CBC", dir, "OpenSSL", 1.0), ours_bulk([rk, dir](uint8_t* p, uint32_t n) {
            const auto len = static_cast<int32_t>(n);
            if (dir == Dir::kEncrypt) {
              ARIA_CBCEncrypt(p, p, rk->data(), len, iv_bytes().data(), 12);
            } else {
              ARIA_CBCDecrypt(p, p, rk->data(), len, iv_bytes().data(), 12);
            }
          }),
          openssl_cbc("ARIA-128-CBC", dir));
}

void aes(Dir dir) {
  // Ours expands the key on every call: the one-shot interface has no other.
  const Body ours = ours_bulk([dir](uint8_t* p, uint32_t n) {
    const auto len = static_cast<int32_t>(n);
    if (dir == Dir::kEncrypt) {
      AES_CBCEncrypt(key_bytes().data(), 16, iv_bytes().data(), p, len);
    } else {
      AES_CBCDecrypt(key_bytes().data(), 16, iv_bytes().data(), p, len);
    }
  });
  // Decryption runs many blocks at once, so it has to keep up with OpenSSL;
  // encryption is one chain of blocks at the instructions' latency.
  const double target = dir == Dir::kDecrypt ? 1.0 : 0.8;
  // A target of 0.8 lets ours take up to 1.25 times as long as OpenSSL.
  compare(bulk("AES-128-CBC", dir, "OpenSSL", target), ours, openssl_cbc("AES-128-CBC", dir));
  // Runs the same body again with the processor features limited by portable. The target of 0
  // leaves the verdict cell empty, though the ratio is still shown.
  compare(bulk("AES-128-CBC (portable code)", dir, "OpenSSL", 0), portable(ours),
          openssl_cbc("AES-128-CBC", dir));
}

void triple_des(Dir dir) {
  auto ks = std::make_shared<std::array<DES_KEY_SCHEDULE, 3>>();
  // Takes the three keys from offsets 0, 8 and 16, the same 24 bytes that OpenSSL reads as one key
  // for DES-EDE3-CBC.
  for (int i = 0; i < 3; ++i)
    DES_SetKey(&(*ks)[static_cast<std::size_t>(i)], key_bytes().data() + 8 * i);
  compare(bulk("3DES-CBC", dir, "OpenSSL", 0), ours_bulk([ks, dir](uint8_t* p, uint32_t n) {
            // A fresh 8-byte copy for each call: the array handed over is writable, and the shared
            // IV is const and must stay the same for the other ciphers.
            std::array<uint8_t, 8> iv;
            std::copy_n(iv_bytes().begin(), 8, iv.begin());
            DES3_CBCCrypt3(p, p, n, &(*ks)[0], &(*ks)[1], &(*ks)[2], iv.data(),
                           dir == Dir::kEncrypt ? 1 : 0);
          }),
          openssl_cbc("DES-EDE3-CBC", dir));
}

void hight(Dir dir) {
  auto ks = std::make_shared<std::array<uint8_t, HIGHT_KEY_SCHEDULE_SIZE>>();
  HIGHT_SetKey(key_bytes().data(), ks->data());
  auto ours = ours_bulk([ks, dir](uint8_t* p, uint32_t n) {
    std::array<uint8_t, 8> iv;
    std::copy_n(iv_bytes().begin(), 8, iv.begin());
    HIGHT_CBCProcess(ks->data(), dir == Dir::kEncrypt ? 1 : 0, iv.data(), p, n, p);
  });
  auto theirs = [dir](benchmark::State& state) {
    Bytes buf = random_bytes(kBulkBytes, 3);
    // Encryption and Decryption are separate Crypto++ types, so the timed loop takes their common
    // base. The mode object is built before the loop, which leaves its key set-up out of the time.
    auto run = [&state, &buf](CryptoPP::CipherModeBase& mode) {
      for (auto _ : state) {
        mode.ProcessData(buf.data(), buf.data(), buf.size());
        keep(buf.data());
      }
    };
    if (dir == Dir::kEncrypt) {
      CryptoPP::CBC_Mode<CryptoPP::HIGHT>::Encryption mode(key_bytes().data(), 16,
                                                           iv_bytes().data());
      run(mode);
    } else {
      CryptoPP::CBC_Mode<CryptoPP::HIGHT>::Decryption mode(key_bytes().data(), 16,
                                                           iv_bytes().data());
      run(mode);
    }
  };
  compare(bulk("HIGHT-CBC", dir, "Crypto++", 1.0), ours, theirs);
}

// Registers all ciphers for one direction and then for the other, which is also their order in the
// table. Most key schedules are made here, outside the timed loops; AES expands its key inside
// them.
const bool registered = [] {
  for (Dir dir : {Dir::kEncrypt, Dir::kDecrypt}) {
    seed(dir);
    aria(dir);
    aes(dir);
    triple_des(dir);
    hight(dir);
  }
  return true;
}();

}  // namespace
}  // namespace tk_bench
