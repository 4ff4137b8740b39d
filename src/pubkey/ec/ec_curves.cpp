// The published constants of the six curves (SEC 2 and X9.62), and the
// record that hands them to callers.
#include "pubkey/ec/ec_curves.h"

#include <algorithm>
#include <array>

#include "pubkey/common/hex_internal.h"
#include "pubkey/ec/ec_curves_internal.h"
#include "pubkey/ec/gf2m163.h"

namespace {

using pk::detail::hex;

// The element 1 at the full width of a 163-bit field, 21 bytes. It serves as a and b of sect163k1
// and as a of sect163r2.
constexpr auto kOne21 = hex("000000000000000000000000000000000000000001");

namespace k163 {
// The bases are uncompressed points: the byte 04, then X and Y at full width, here 1 + 21 + 21 =
// 43 bytes. Leading zeros have to stay, because base_point finds Y by its offset.
constexpr auto kBase =
    hex("0402fe13c0537bbc11acaa07d793de4e6d5e5c94eee80289070fb05d38ff58321f2e800536d538ccdaa3d9");
constexpr auto kOrder = hex("04000000000000000000020108a2e0cc0d99f8a5ef");
}  // namespace k163

namespace c2v1 {
constexpr auto kA = hex("072546b5435234a422e0789675f432c89435de5242");
constexpr auto kB = hex("00c9517d06d5240d3cff38c74b20b6cd4d6f9dd4d9");
constexpr auto kSeed = hex("d2c0fb15760860def1eef4d696e6768756151754");
constexpr auto kBase =
    hex("0407af69989546103d79329fcc3d74880f33bbe803cb01ec23211b5966adea1d3f87f7ea5848aef0b7ca9f");
constexpr auto kOrder = hex("0400000000000000000001e60fc8821cc74daeafc1");
}  // namespace c2v1

namespace p160 {
// p = 2^160 - 2^31 - 1, and a below is p - 3. Both take 20 bytes, so the base is 41 bytes long.
constexpr auto kP = hex("ffffffffffffffffffffffffffffffff7fffffff");
constexpr auto kA = hex("ffffffffffffffffffffffffffffffff7ffffffc");
constexpr auto kB = hex("1c97befc54bd7a8b65acf89f81d4d4adc565fa45");
constexpr auto kSeed = hex("1053cde42c14d696e67687561517533bf3f83345");
constexpr auto kBase =
    hex("044a96b5688ef573284664698968c38bb913cbfc8223a628553168947d59dcc912042351377ac5fb32");
// One byte longer than p: the order lies just above 2^160 and has 161 bits, so as 32-bit words it
// needs six where a coordinate fits in five.
constexpr auto kOrder = hex("0100000000000000000001f4c8f927aed3ca752257");
}  // namespace p160

namespace b163 {
constexpr auto kB = hex("020a601907b8c953ca1481eb10512f78744a3205fd");
constexpr auto kBase =
    hex("0403f0eba16286a2d57ea0991168d4994637e8343e3600d51fbc6c71a0094fa2cdd545b11c5c0c797324f1");
constexpr auto kOrder = hex("040000000000000000000292fe77e70c12a4234c33");
}  // namespace b163

namespace c2v2 {
constexpr auto kA = hex("0108b39e77c4b108bed981ed0e890e117c511cf072");
constexpr auto kB = hex("0667aceb38af4e488c407433ffae4f1c811638df20");
constexpr auto kSeed = hex("53814c050d44d696e67687561517580ca4e29ffd");
constexpr auto kBase =
    hex("040024266e4eb5106d0a964d92c4860e2671db9b6cc5079f684ddf6684c5cd258b3890021b2386dfd19fc5");
constexpr auto kOrder = hex("03fffffffffffffffffffdf64de1151adbb78f10a7");
}  // namespace c2v2

namespace c2v3 {
constexpr auto kA = hex("07a526c63d3e25a256a007699f5447e32ae456b50e");
constexpr auto kB = hex("03f7061798eb99e238fd6f1bf95b48feeb4854252b");
constexpr auto kSeed = hex("50cbf1d95ca94d696e676875615175f16a36a3b8");
constexpr auto kBase =
    hex("0402f9f87b7c574d0bdecf8a22e6524775f98cdebdcb05b935590c155e17ea48eb3ff3718b893df59a05d0");
constexpr auto kOrder = hex("03fffffffffffffffffffe1aee140f110aff961309");
}  // namespace c2v3

// The middle exponents of the reduction polynomials: x^163 + x^7 + x^6 + x^3 + 1 here and x^163 +
// x^8 + x^2 + x + 1 below. Each must stay paired with its GF2M_POLY selector in the table, as the
// record reports the one and the arithmetic is chosen by the other.
constexpr EC_PENTANOMIAL kSecPoly{7, 6, 3};
constexpr EC_PENTANOMIAL kX962Poly{8, 2, 1};

using ec::detail::CurveSpec;

// Entries are positional: id, selector, pentanomial, p, a, b, seed, base, order, cofactor. An
// empty p or seed means the curve has none, and load then reports length 0. An entry's place is
// the number curve_index returns, so reordering the table renumbers the curves.
const std::array<CurveSpec, ec::detail::kCurveCount> kCurves = {{
    {EC_SECT163K1, GF2M_POLY_SEC, kSecPoly, {}, kOne21, kOne21, {}, k163::kBase, k163::kOrder, 2},
    {EC_C2PNB163V1,
     GF2M_POLY_X962,
     kX962Poly,
     {},
     c2v1::kA,
     c2v1::kB,
     c2v1::kSeed,
     c2v1::kBase,
     c2v1::kOrder,
     2},
    {EC_SECP160R1, 0, {}, p160::kP, p160::kA, p160::kB, p160::kSeed, p160::kBase, p160::kOrder, 1},
    {EC_SECT163R2, GF2M_POLY_SEC, kSecPoly, {}, kOne21, b163::kB, {}, b163::kBase, b163::kOrder, 2},
    {EC_C2PNB163V2,
     GF2M_POLY_X962,
     kX962Poly,
     {},
     c2v2::kA,
     c2v2::kB,
     c2v2::kSeed,
     c2v2::kBase,
     c2v2::kOrder,
     2},
    {EC_C2PNB163V3,
     GF2M_POLY_X962,
     kX962Poly,
     {},
     c2v3::kA,
     c2v3::kB,
     c2v3::kSeed,
     c2v3::kBase,
     c2v3::kOrder,
     2},
}};

// member.Data must already point at its area, so point_members comes first. The length is not
// checked against EC_PARAMS_AREA; the longest string here, a 43-byte base, fits well within the
// 150 bytes.
void put(EC_OCTETS& member, std::span<const uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), member.Data);
  member.Length = static_cast<uint32_t>(bytes.size());
}

// Every octet-string member at its own area, empty.
void point_members(EC_PARAMS* out) {
  out->cofactor = {0, out->cofactorArea};
  out->order = {0, out->orderArea};
  // field is a union, so this overwrites the binary-field description. It therefore has to run
  // before load writes m and the basis, never after.
  out->field.p = {0, out->pArea};
  out->a = {0, out->aArea};
  out->b = {0, out->bArea};
  out->seed = {0, out->seedArea};
  out->base = {0, out->baseArea};
}

int load(EC_PARAMS* out, const CurveSpec& c) {
  point_members(out);
  if (c.binary()) {
    out->field_id = 1;
    out->field.ec_characteristic_two.m = 163;
    out->field.ec_characteristic_two.basis_type = 2;
    out->field.ec_characteristic_two.basis.ec_pentanomial = c.pentanomial;
  } else {
    out->field_id = 0;
    put(out->field.p, c.p);
  }
  put(out->a, c.a);
  put(out->b, c.b);
  put(out->seed, c.seed);
  put(out->base, c.base);
  put(out->order, c.order);
  // The cofactor is a single byte in the table, so it is passed as a span of length one.
  put(out->cofactor, std::span<const uint8_t>(&c.cofactor, 1));
  return 0;
}

}  // namespace

int EC_GetCurveParams(EC_CURVE_ID curve, EC_PARAMS* out) {
  if (const CurveSpec* c = ec::detail::find_curve(curve)) return load(out, *c);
  // Lengths go back to zero even on failure, so a record filled earlier does not keep presenting
  // the former curve's octet strings.
  point_members(out);
  return -1;
}

// The result of find_curve is dereferenced untested in these loaders. That holds as long as each
// id named here has an entry in kCurves.
int EC_LoadSect163k1(EC_PARAMS* out) { return load(out, *ec::detail::find_curve(EC_SECT163K1)); }
int EC_LoadC2pnb163v1(EC_PARAMS* out) { return load(out, *ec::detail::find_curve(EC_C2PNB163V1)); }
int EC_LoadSecp160r1(EC_PARAMS* out) { return load(out, *ec::detail::find_curve(EC_SECP160R1)); }
int EC_LoadSect163r2(EC_PARAMS* out) { return load(out, *ec::detail::find_curve(EC_SECT163R2)); }
int EC_LoadC2pnb163v2(EC_PARAMS* out) { return load(out, *ec::detail::find_curve(EC_C2PNB163V2)); }
int EC_LoadC2pnb163v3(EC_PARAMS* out) { return load(out, *ec::detail::find_curve(EC_C2PNB163V3)); }

namespace ec::detail {

// The pointer leads into the constant table, so callers neither free it nor need to copy the
// entry.
const CurveSpec* find_curve(EC_CURVE_ID id) {
  for (const CurveSpec& c : kCurves) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// curve must be the table's own entry, as find_curve returns it. The index is a pointer
// difference, which has no meaning for a copy.
std::size_t curve_index(const CurveSpec& curve) {
  return static_cast<std::size_t>(&curve - kCurves.data());
}

void be_to_words(std::span<const uint8_t> bytes, std::span<uint32_t> words) {
  // Needed because the loop only ORs bits in, and because short input leaves the high words
  // unreached. Empty input thus gives zero.
  std::fill(words.begin(), words.end(), 0u);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Bit position of byte i counted from the low end. For the five bytes 01 02 03 04 05, byte 0
    // has bit 32 and lands in words[1] = 1, and the rest form words[0] = 0x02030405. words must
    // have room for all the bytes.
    const std::size_t bit = 8 * (bytes.size() - 1 - i);
    words[bit / 32] |= uint32_t{bytes[i]} << (bit % 32);
  }
}

void words_to_be(std::span<const uint32_t> words, std::span<uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t bit = 8 * (bytes.size() - 1 - i);
    // The cast keeps the low 8 bits of the shifted word. Bits above the requested width are
    // dropped without notice: 21 bytes take just the low byte of word 5.
    bytes[i] = static_cast<uint8_t>(words[bit / 32] >> (bit % 32));
  }
}

EC_COEFFS coefficients(const CurveSpec& curve) {
  EC_COEFFS k{};
  be_to_words(curve.a, k.a);
  be_to_words(curve.b, k.b);
  // p is empty for the binary curves, which leaves these six words zero.
  be_to_words(curve.p, k.p);
  return k;
}

EC_POINT base_point(const CurveSpec& curve) {
  const std::size_t n = curve.coordinate_bytes();
  EC_POINT g{};
  // Offset 1 skips the leading 04. With 20-byte coordinates X starts at 1 and Y at 21, and word 5
  // of each stays zero.
  be_to_words(curve.base.subspan(1, n), g.x);
  be_to_words(curve.base.subspan(1 + n, n), g.y);
  return g;
}

}  // namespace ec::detail
