// The KCDSA key record, the built-in domain parameters, and key and
// parameter generation.
#include <cstdint>
#include <span>

#include "pubkey/common/hex_internal.h"
#include "pubkey/common/signing_internal.h"
#include "pubkey/dsa/dl_group_internal.h"
#include "pubkey/kcdsa/kcdsa_internal.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/prime/random_int.h"

using mp::detail::WorkInt;

namespace {

using pk::detail::hex;

// A built-in domain as big-endian octets.
struct Domain {
  // The spans own nothing: they view the namespace-scope constexpr arrays below, whose static
  // storage lasts as long as the program. An array local to a function could not back a Domain.
  std::span<const uint8_t> p;
  std::span<const uint8_t> q;
  std::span<const uint8_t> g;
};

// p and q prime, p = 2Jq + 1 with J prime, g of order q.
namespace d1024 {
// p - 1 = 2Jq has no prime factors but 2, J and q, so the only small subgroup modulo p is the one
// of order 2. The three values of a set belong together: g has order q only modulo this p.
constexpr auto kP = hex(
    "d7b9afc104f4d53f737db88d6bf77e12cd7ec3d71cbe3cb74cd224bff348154afba6bfed797044dfc655dcc20c952c"
    "0ec43a97e1ad67e687d1"
    "0729caf622845d162afca8f0248cc412b3596c4c5d3384f7e25ee644ba87bb09b164fb465477b87fdba5eaa400ffa0"
    "925714ae19464ffacead"
    "3a9750d121948ab2d8d65c82379f");
constexpr auto kQ = hex("c3ddd3717bf05b8f8dd725c162f0b9432c6f77fb");
constexpr auto kG = hex(
    "50e414c7a56892d1ad633e42d5cd8346f2c09808111c772cc30b0c544102c27e7b5f9bec57b9df2a153128919d795e"
    "46652b2a072e1f2517f2"
    "a3afff5815253aaefe35724cfa1af6afce3a6b41e3d0e13bed0eff54383c4665e69b47ba79bbc3339f86b9be2b5889"
    "4a18b201afc41fe3a0d9"
    "3d3125efda79bc50dbbb2c3ab639");
}  // namespace d1024

namespace d2048 {
constexpr auto kP = hex(
    "b723a3641d0cd7a701f91d412aec39450b41eb70d80aa0682ff4673fb2f089016f91339c4461b3970736369a13a760"
    "62444f117733acee15be"
    "d4b7ee41aa1adde6abd357e787e44400e5a972f92eef8fe58f09cd27031304eb2549a9c9071d4d78019c38e5913285"
    "69c542b3d09449fa320c"
    "4301f926272234f6976b91b4ceecacc3a7aa2638aa4ec9489aa2b932d4c1f3d112a8b663a1b7616c3369dbeb03bfbf"
    "df68736e9c00b0a48e7b"
    "09d57e9e6dc09b341cc5d27e0a9b1140ab98508ab311b40624c024b11811982b825a15d3db6d7b09fe8a5f42a8b297"
    "4d6016ce3765f94b9c23"
    "cebcc7ec7112f2a0a41db9bb8e659231c4fd09f3e186a0a7da953783");
constexpr auto kQ = hex("a4ec52290482b3dd3036e7e84218ff22e95872b3720f8e0e37e0595b2375fc33");
constexpr auto kG = hex(
    "7fa302aa622a0d1c44c785c79e1f17f8ea7e0aa2fa91d65bef3efb738d8d7fe07e99d2faa2bb7a95689fd5e080e346"
    "1ad799b43ccc68f1b55b"
    "59a8d828359d1af20f503ac4ba65ba97b6afd124a5d344fdd9202708491ff33bf1accda417fcd9290f07d93455d8b8"
    "8320cb6a0c41918d00fe"
    "154fb746f611441812cefc54fe7b62bb457e447098a09318fe134dbbacfbfdf4a5efdaf110900471d7d3747829bb08"
    "35c82c4fb70428f5622a"
    "8dc2070be27c5b616b67685be14014c1cec7a4ffc09e40e6bcd870f8330ab64a595080d7846d0ea9ca57739a02c385"
    "7cca952098dd39f3c3cf"
    "cbbd9956782d203b770a8618e3dd45a971cd6e24900a964b8e9fa49b");
}  // namespace d2048

// Filled by position in the order p, q, g; all three have the same span type, so a swap would
// still compile.
constexpr Domain k1024x160{d1024::kP, d1024::kQ, d1024::kG};
constexpr Domain k2048x256{d2048::kP, d2048::kQ, d2048::kG};

bool load_member(MP_INT* member, std::span<const uint8_t> octets) {
  return MP_FromOctets(member, octets.data(), static_cast<int32_t>(octets.size())) != 0;
}

}  // namespace

// Must come before any load or generation on a record, since those write through the member
// storage set up here.
void KCDSA_InitKey(KCDSA_KEY* key) { DSA_InitKey(key); }

int KCDSA_LoadDefaultParams(KCDSA_KEY* key, int32_t N) {
  if (key == nullptr) return 0;
  // N selects a set rather than a size: 224 still gives the 160-bit q, and anything from 256 up
  // gives the 256-bit one.
  const Domain& set = N < 256 ? k1024x160 : k2048x256;
  // Loading stops at the first failure, with earlier members already replaced. x and y are not
  // touched, so a pair from another domain stays until a new one is generated.
  return load_member(&key->p, set.p) && load_member(&key->q, set.q) && load_member(&key->g, set.g)
             ? 1
             : 0;
}

int KCDSA_GenerateKey(KCDSA_KEY* key, int32_t, int32_t) {
  if (key == nullptr || !dsa::detail::usable_domain(&key->p, &key->q, &key->g) ||
      !dsa::detail::element_in_range(&key->g, &key->p)) {
    return 0;
  }
  // The pair is built in locals, so a failed draw leaves the record's x and y as they were. The
  // inverse in y makes verification work: s = x(k - e) gives y^s = g^(k - e), and multiplying by
  // g^e gives g^k. With p = 23, q = 11, g = 2, x = 3: the inverse is 4 and y = 16.
  WorkInt x, y;
  // x^-1 mod q exists for every draw when q is prime; a composite q may
  // take a few.
  if (!pk::detail::draw_until(
          [&] { return MP_RandomRange(x, &key->q) != 0; },
          [&] { return kcdsa::detail::public_value(y, x, &key->p, &key->q, &key->g); })) {
    return 0;
  }
  return MP_Copy(&key->x, x) != 0 && MP_Copy(&key->y, y) != 0 ? 1 : 0;
}

int KCDSA_GenerateKeyWithDefaultParams(KCDSA_KEY* key, int32_t L, int32_t N) {
  // The set is loaded first because key generation works on the p, q and g it finds in the record.
  return KCDSA_LoadDefaultParams(key, N) != 0 ? KCDSA_GenerateKey(key, L, N) : 0;
}

int KCDSA_GenerateDomainParamsAndKey(KCDSA_KEY* key, int32_t L, int32_t N) {
  if (key == nullptr || !dsa::detail::generate_domain(&key->p, &key->q, &key->g, L, N)) return 0;
  return KCDSA_GenerateKey(key, L, N);
}
