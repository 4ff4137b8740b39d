#include "storage/keys/p12_kdf.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "cipher/digest/sha1.h"
#include "cipher/digest/sha256.h"
#include "foundation/facade/digest.h"
#include "env/alloc.h"
#include "plat/secure.h"
#include "pubkey/bn/bn.h"
#include "storage/keys/key_blocks_internal.h"

namespace {

using tk::keys::SecretBytes;

constexpr std::size_t kV = 64;  // the block size of SHA-1 and SHA-256
constexpr std::size_t kMaxU = SHA256_DIGEST_SIZE;

// The digest of the derivation: SHA-1, or SHA-256 for the files of writers
// that MAC with it (OpenSSL's default).
struct KdfHash {
  std::size_t u;  // digest length
  // hash_rounds passes the same buffer as first and out, so an implementation must have consumed
  // its input before it writes the digest.
  void (*digest)(std::span<const uint8_t> first, std::span<const uint8_t> second, uint8_t* out);
};

void sha1_of(std::span<const uint8_t> first, std::span<const uint8_t> second, uint8_t* out) {
  SHA1_CTX sha;
  SHA1_Init(&sha);
  SHA1_Update(&sha, first.data(), static_cast<uint32_t>(first.size()));
  SHA1_Update(&sha, second.data(), static_cast<uint32_t>(second.size()));
  SHA1_Final(&sha, out);
  plat::secure_wipe(&sha, sizeof sha);
}

void sha256_of(std::span<const uint8_t> first, std::span<const uint8_t> second, uint8_t* out) {
  SHA256_CTX sha;
  SHA256_Init(&sha);
  SHA256_Update(&sha, first.data(), static_cast<uint32_t>(first.size()));
  SHA256_Update(&sha, second.data(), static_cast<uint32_t>(second.size()));
  SHA256_Final(&sha, out);
  plat::secure_wipe(&sha, sizeof sha);
}

constexpr KdfHash kSha1Kdf{SHA1_DIGEST_SIZE, sha1_of};
constexpr KdfHash kSha256Kdf{SHA256_DIGEST_SIZE, sha256_of};

struct BnFree {
  void operator()(tk::bn::BIGNUM* a) const { tk::bn::BN_free(a); }
};
using Bn = std::unique_ptr<tk::bn::BIGNUM, BnFree>;

// The bytes repeated to the next multiple of v (nothing for nothing).
void stretch(std::span<const uint8_t> data, SecretBytes& out) {
  // An 8-byte salt gives (8 + 63) / 64 * 64 = 64 bytes, the salt eight times; 65 bytes would give
  // 128. Empty data gives n = 0, so the modulo by its size is never reached.
  const std::size_t n = (data.size() + kV - 1) / kV * kV;
  for (std::size_t i = 0; i < n; ++i) out.push_back(data[i % data.size()]);
}

// A = H^c(D || I).
void hash_rounds(const KdfHash& h, const SecretBytes& d, const SecretBytes& i, int iterations, uint8_t* a) {
  // This is the first of the c rounds, hence the loop starts at 1: a count of 2000 hashes 1999
  // more times, each over the previous digest alone.
  h.digest(d, i, a);
  for (int k = 1; k < iterations; ++k) h.digest(std::span<const uint8_t>(a, h.u), {}, a);
}

// Ij = (Ij + B + 1) mod 2^512 for every 64-byte block of I.
bool adjust(const KdfHash& h, SecretBytes& i, const uint8_t* a) {
  uint8_t b[kV];
  // B is the digest repeated to 64 bytes: for SHA-1 three full copies and its first 4 bytes, for
  // SHA-256 exactly two copies.
  for (std::size_t k = 0; k < kV; ++k) b[k] = a[k % h.u];
  Bn bn(tk::bn::BN_bin2bn(b, kV, nullptr));
  plat::secure_wipe(b, sizeof b);
  Bn block(tk::bn::BN_new());
  // B + 1 is computed once here and then added to each block.
  if (!bn || !block || tk::bn::BN_add_word(bn.get(), 1) == 0) return false;
  // One byte more than a block: Ij is below 2^512 and B + 1 at most 2^512, so the sum can need 65
  // bytes.
  uint8_t sum[kV + 1];
  plat::WipeOnExit wipeSum(sum, sizeof sum);
  for (std::size_t at = 0; at < i.size(); at += kV) {
    if (tk::bn::BN_bin2bn(i.data() + at, kV, block.get()) == nullptr ||
        tk::bn::BN_add(block.get(), block.get(), bn.get()) == 0)
      return false;
    const std::size_t bytes = (static_cast<std::size_t>(tk::bn::BN_num_bits(block.get())) + 7) / 8;
    tk::bn::BN_bn2bin(block.get(), sum);
    // Dropping the leading carry byte of a 65-byte sum is the reduction mod 2^512.
    if (bytes > kV) {
      std::memcpy(i.data() + at, sum + (bytes - kV), kV);
    } else {
      // BN_bn2bin writes no leading zeros, so a short sum is aligned to the right: 62 bytes go
      // behind 2 zero bytes. Without this the block would hold a different number.
      std::memset(i.data() + at, 0, kV - bytes);
      std::memcpy(i.data() + at + (kV - bytes), sum, bytes);
    }
  }
  return true;
}

int key_gen(const KdfHash& h, std::span<const uint8_t> password, std::span<const uint8_t> salt,
            uint8_t id, int iterations, int n, uint8_t* out) {
  const SecretBytes d(kV, id);
  SecretBytes i;
  // Salt before password is the order of the standard; swapped, the keys would match no other
  // implementation.
  stretch(salt, i);
  stretch(password, i);
  uint8_t a[kMaxU];
  plat::WipeOnExit wipeA(a, sizeof a);
  // For n = 24 with SHA-1 the first pass writes 20 bytes and adjusts I, the second writes the last
  // 4. A request of at most one digest returns before adjust.
  for (auto left = static_cast<std::size_t>(n);;) {
    hash_rounds(h, d, i, std::max(iterations, 1), a);
    const std::size_t take = std::min(left, h.u);
    std::memcpy(out, a, take);
    if (left <= h.u) return 1;
    left -= h.u;
    out += h.u;
    if (!adjust(h, i, a)) return 0;
  }
}

int key_gen_checked(const KdfHash& h, const CSSM_DATA* password, const CSSM_DATA* salt, uint8_t id,
                    int iterations, int n, uint8_t* out) {
  if (!tk::keys::filled(password) || !tk::keys::filled(salt) || n <= 0 || out == nullptr) return -1;
  try {
    return key_gen(h, tk::keys::view(password), tk::keys::view(salt), id, iterations, n, out);
  } catch (...) {
    return 0;
  }
}

}  // namespace

CSSM_DATA* TI_P12_PasswordToBmp(const char* password, CSSM_DATA* out) {
  if (password == nullptr) return nullptr;
  const std::string_view text(password);
  const auto length = static_cast<uint32_t>(text.size() * 2 + 2);
  auto* bmp = static_cast<uint8_t*>(T_Alloc(nullptr, 1, length));
  if (bmp == nullptr) return nullptr;
  // Only the odd bytes are written; the high bytes and the terminator rely on T_Alloc returning
  // zeroed memory. "ab" becomes 00 61 00 62 00 00, length 6.
  for (std::size_t k = 0; k < text.size(); ++k) bmp[2 * k + 1] = static_cast<uint8_t>(text[k]);
  CSSM_DATA* record = out;
  if (record == nullptr) record = static_cast<CSSM_DATA*>(T_Alloc(nullptr, 1, sizeof(CSSM_DATA)));
  if (record == nullptr) {
    T_Free(nullptr, bmp);
    return nullptr;
  }
  *record = CSSM_DATA{length, bmp};
  return record;
}

int TI_P12_KeyGen(const CSSM_DATA* password, const CSSM_DATA* salt, uint8_t id, int iterations,
                  int n, uint8_t* out) {
  return key_gen_checked(kSha1Kdf, password, salt, id, iterations, n, out);
}

int TI_P12_DeriveKey(const CSSM_DATA* password, const CSSM_DATA* salt, uint8_t id, int iterations,
                     int n, uint8_t* out) {
  return TI_P12_DeriveKeyWithHash(T_HASH_SHA1, password, salt, id, iterations, n, out);
}

int TI_P12_DeriveKeyWithHash(int hashAlg, const CSSM_DATA* password, const CSSM_DATA* salt, uint8_t id,
                             int iterations, int n, uint8_t* out) {
  if (hashAlg != T_HASH_SHA1 && hashAlg != T_HASH_SHA256) return -1;
  const KdfHash& h = hashAlg == T_HASH_SHA256 ? kSha256Kdf : kSha1Kdf;
  // An empty password may have null data, since its conversion still yields two bytes; only a
  // missing one is refused.
  if (password == nullptr || (password->Length > 0 && password->Data == nullptr)) return 0;
  const auto bytes = tk::keys::view(password);
  const std::string text(bytes.begin(), std::find(bytes.begin(), bytes.end(), uint8_t{0}));
  CSSM_DATA bmp{0, nullptr};
  const bool converted = TI_P12_PasswordToBmp(text.c_str(), &bmp) != nullptr;
  // Wiped before the result is looked at, so the text copy is cleared on failure too.
  plat::secure_wipe(const_cast<char*>(text.data()), text.size());
  if (!converted) return 0;
  // bmp holds at least two bytes here, so a -1 comes from the salt, n or out.
  const int rc = key_gen_checked(h, &bmp, salt, id, iterations, n, out);
  tk::keys::wipe_free(nullptr, &bmp);
  return rc;
}
