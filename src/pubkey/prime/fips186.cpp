// The FIPS 186-2 style generator: XVAL = XKEY (+ XSEED), w = G(XVAL),
// XKEY = 1 + XKEY + w, every 160-bit value a field of 20 big-endian octets
// taken mod 2^160.
#include <algorithm>
#include <array>

#include "cipher/digest/sha1.h"
#include "plat/secure.h"
#include "pubkey/common/constant_time_internal.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_secret_internal.h"
#include "pubkey/prime/prime.h"
#include "pubkey/prime/random_int.h"

namespace {

using Field = std::array<uint8_t, FIPS186_FIELD_OCTETS>;
using mp::detail::WorkInt;

// A field that wipes itself.
struct SecretField {
  Field v{};
  SecretField() = default;
  // Copying is deleted, so a secret leaves the wiped storage only where the code copies v by name.
  SecretField(const SecretField&) = delete;
  SecretField& operator=(const SecretField&) = delete;
  ~SecretField() { plat::secure_wipe(v.data(), v.size()); }
};

// r = (a + b + carry) mod 2^160.
void add_fields(Field& r, const Field& a, const Field& b, unsigned carry) {
  // Octet 19 is the least significant, so the walk runs backwards, and the carry left after octet
  // 0 is dropped, which gives the mod 2^160. Each octet is read before it is written, so r may be
  // a or b. For example 0xff + 0x01 + 1 = 0x101 stores 0x01 and carries 1.
  for (std::size_t i = r.size(); i-- > 0;) {
    const unsigned s = a[i] + b[i] + carry;
    r[i] = static_cast<uint8_t>(s);
    carry = s >> 8;
  }
}

// G(XVAL): one SHA-1 compression of XVAL followed by 44 zero octets.
void g_function(Field& out, const Field& xval) {
  std::array<uint8_t, SHA1_BLOCK_SIZE> block{};
  plat::WipeOnExit wipe(block.data(), block.size());
  std::copy(xval.begin(), xval.end(), block.begin());
  SHA1_G(out.data(), block.data());
}

// Words of a field.
constexpr int32_t kFieldWords = FIPS186_FIELD_OCTETS / 4;

// The big-endian octets as little-endian words, and back; every octet
// moved the same way.
void to_words(uint32_t* out, const uint8_t* octets, int32_t length) {
  // Cleared first because the octets are ORed in below.
  for (int32_t i = 0; i < length / 4; ++i) out[i] = 0;
  for (int32_t i = 0; i < length; ++i) {
    // Counted from the least significant end: with length 20, octet 0 has place 19 and goes to the
    // top of word 4, octet 19 to the bottom of word 0.
    const int32_t place = length - 1 - i;
    out[place / 4] |= static_cast<uint32_t>(octets[i]) << (8 * (place % 4));
  }
}
void from_words(uint8_t* octets, int32_t length, const uint32_t* words) {
  for (int32_t i = 0; i < length; ++i) {
    const int32_t place = length - 1 - i;
    octets[i] = static_cast<uint8_t>(words[place / 4] >> (8 * (place % 4)));
  }
}

// out = |a| as exactly 20 octets (a < 2^160).
void to_field(Field& out, const MP_INT* a) {
  std::array<uint8_t, FIPS186_FIELD_OCTETS> octets{};
  plat::WipeOnExit wipe(octets.data(), octets.size());
  const int32_t n = MP_ToOctets(octets.data(), a);
  out.fill(0);
  // Aligned to the right, so a shorter value gets leading zeros: n = 18 leaves out[0] and out[1]
  // zero.
  std::copy(octets.begin(), octets.begin() + n, out.end() - n);
}

// A random seed key or XSEED: 160 bits, top two bits and bit 0 set.
void random_field(Field& out) {
  WorkInt r;
  // Drawn with MP_RandomBits, since MP_RandomBitsFips186 would call back into this generator.
  MP_RandomBits(r, 160, 1, 1);
  to_field(out, r);
}

// One step of the generator: w = G(XKEY + XSEED) (w reduced mod q when q
// is given), then XKEY = 1 + XKEY + w.
void step(Field& w, Field& xkey, const Field* xseed, const MP_INT* q) {
  SecretField xval;
  // XSEED enters only the hashed value; it reaches the next XKEY through w alone.
  if (xseed != nullptr) {
    add_fields(xval.v, xkey, *xseed, 0);
  } else {
    xval.v = xkey;
  }
  g_function(w, xval.v);
  if (q != nullptr) {
    std::array<uint32_t, kFieldWords> x, reduced{};
    plat::WipeOnExit wipe_x(x.data(), sizeof(x));
    plat::WipeOnExit wipe_reduced(reduced.data(), sizeof(reduced));
    to_words(x.data(), w.data(), FIPS186_FIELD_OCTETS);
    const mp::detail::View qv = mp::detail::view(q);
    // Reduced before the key update, so the next XKEY depends on the reduced w. q must fit in
    // kFieldWords words, the size of the result.
    mp::detail::reduce_secret(reduced.data(), x.data(), kFieldWords, qv.w, qv.n);
    from_words(w.data(), FIPS186_FIELD_OCTETS, reduced.data());
  }
  // The carry of 1 supplies the "1 +" of the update.
  add_fields(xkey, xkey, w, 1);
}

}  // namespace

int MP_RandomBytesFips186Seeds(uint8_t* out, int32_t length, uint8_t* xkey, uint8_t* xseeds,
                               uint8_t* modulus) {
  if (length < 0 || (length > 0 && out == nullptr)) return 0;
  WorkInt q;
  MP_GeneratePrime(q, 160);
  SecretField key;
  random_field(key.v);
  // Copied out before the loop, because step() overwrites key.v and the caller is to get the
  // starting key.
  if (xkey != nullptr) std::copy(key.v.begin(), key.v.end(), xkey);
  if (modulus != nullptr) {
    Field m;
    to_field(m, q);
    std::copy(m.begin(), m.end(), modulus);
  }

  // key.v carries the state from block to block, while each block draws its own seed. xseeds needs
  // a whole field for every block begun: a length of 50 takes three blocks of 20, 20 and 10
  // octets, and 60 octets of seeds.
  for (int32_t done = 0, block = 0; done < length; ++block) {
    SecretField seed;
    SecretField w;
    random_field(seed.v);
    if (xseeds != nullptr)
      std::copy(seed.v.begin(), seed.v.end(), xseeds + block * FIPS186_FIELD_OCTETS);
    step(w.v, key.v, &seed.v, q);
    const int32_t n = std::min(FIPS186_FIELD_OCTETS, length - done);
    std::copy(w.v.begin(), w.v.begin() + n, out + done);
    done += n;
  }
  return 1;
}

int MP_RandomBytesFips186(uint8_t* out, int32_t length) {
  return MP_RandomBytesFips186Seeds(out, length, nullptr, nullptr, nullptr);
}

int FIPS186_GenerateXFromSeed(int32_t /*curveId*/, uint8_t* out, uint8_t* outLength,
                              const uint8_t* q, uint8_t qLength, const uint8_t* xkey,
                              const uint8_t* xseed) {
  WorkInt qm1;
  // A q of 0 or 1 has fewer than two bits and is refused, so q - 1 is at least 1 and can serve as
  // a modulus.
  if (out == nullptr || outLength == nullptr || q == nullptr || xkey == nullptr ||
      MP_FromOctets(qm1, q, qLength) == 0 || MP_BitLength(qm1) < 2) {
    return 0;
  }
  MP_SubWord(qm1, qm1, 1);

  SecretField key;
  // The steps advance this copy; the caller's xkey stays as it was.
  std::copy(xkey, xkey + FIPS186_FIELD_OCTETS, key.v.begin());
  std::array<uint8_t, 2 * FIPS186_FIELD_OCTETS> w{};
  plat::WipeOnExit wipe_w(w.data(), w.size());
  for (int j = 0; j < 2; ++j) {
    SecretField seed;
    SecretField wj;
    if (xseed != nullptr) {
      std::copy(xseed + j * FIPS186_FIELD_OCTETS, xseed + (j + 1) * FIPS186_FIELD_OCTETS,
                seed.v.begin());
    }
    // No q is passed: the two outputs stay whole and are reduced once, as one 320-bit number with
    // the first output as its upper half.
    step(wj.v, key.v, xseed != nullptr ? &seed.v : nullptr, nullptr);
    std::copy(wj.v.begin(), wj.v.end(), w.begin() + j * FIPS186_FIELD_OCTETS);
  }

  // x = (w mod (q - 1)) + 1, below q, so the carry of the 1 stays within
  // q's words.
  constexpr int32_t kWWords = 2 * kFieldWords;
  const mp::detail::View qv = mp::detail::view(qm1);
  std::array<uint32_t, kWWords> wx;
  std::array<uint32_t, mp::detail::kScratchWords> x{};
  plat::WipeOnExit wipe_wx(wx.data(), sizeof(wx));
  plat::WipeOnExit wipe_x(x.data(), sizeof(x));
  to_words(wx.data(), w.data(), static_cast<int32_t>(w.size()));
  mp::detail::reduce_secret(x.data(), wx.data(), kWWords, qv.w, qv.n);
  uint32_t carry = 1;
  for (int32_t i = 0; i < qv.n; ++i) {
    // The carry lives on only while a word wraps to zero: ffffffff, 7 (low word first) becomes 0,
    // 8. The loop visits every word of q - 1 instead of stopping early, so its length does not
    // depend on x.
    x[static_cast<std::size_t>(i)] += carry;
    carry &= pk::ct::is_zero<uint32_t>(x[static_cast<std::size_t>(i)]);
  }
  WorkInt value;
  if (mp::detail::store_secret(value, x.data(), qv.n) == 0) return 0;
  *outLength = static_cast<uint8_t>(MP_ToOctets(out, value));
  return 1;
}

int FIPS186_GenerateX(int32_t curveId, uint8_t* out, uint8_t* outLength, const uint8_t* q,
                      uint8_t qLength) {
  SecretField key;
  random_field(key.v);
  // With no XSEED, both steps hash XKEY alone, and the fresh key is the only random input.
  return FIPS186_GenerateXFromSeed(curveId, out, outLength, q, qLength, key.v.data(), nullptr);
}
