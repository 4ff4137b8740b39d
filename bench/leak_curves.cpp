// The elliptic-curve checks: the scalar walks, and ECDSA and EC-KCDSA
// signatures whole.
#include <array>
#include <memory>

#include "leak_check.h"
#include "pubkey/ec/ec2.h"
#include "pubkey/ec/ec_curves.h"
#include "pubkey/ec/ec_encoding.h"
#include "pubkey/ec/ec_multiply.h"
#include "pubkey/ec/ec_tnaf.h"
#include "pubkey/ec/ecdsa.h"
#include "pubkey/ec/eckcdsa.h"
#include "pubkey/ec/ecp.h"

namespace tk_leak {

namespace {

// Both classes are padded to this width, so the scalar's length is the same in each and only its
// value differs. Its 24 octets are exactly the six 32-bit words that the public path converts
// into.
constexpr std::size_t kScalarWidth = 24;

Bytes octets(const EC_OCTETS& o) { return Bytes(o.Data, o.Data + o.Length); }
// Borrows the vector's storage without copying, so the vector must outlive the view and must not
// be resized while the view is in use.
EC_OCTETS view(Bytes& b) { return {static_cast<uint32_t>(b.size()), b.data()}; }

struct Curve {
  const char* name;
  EC_CURVE_ID id;
};
constexpr std::array<Curve, 3> kCurves = {
    {{"sect163k1", EC_SECT163K1}, {"sect163r2", EC_SECT163R2}, {"secp160r1", EC_SECP160R1}}};

// kG through EC_ScalarMultiply (the secret path) and the curve's public
// fast path on the same scalars.
void walk_checks(std::vector<Check>& out, const Curve& curve) {
  auto params = std::make_shared<EC_PARAMS>();
  EC_GetCurveParams(curve.id, params.get());
  const Bytes order = octets(params->order);
  auto base = std::make_shared<Bytes>(octets(params->base));
  auto scalar = std::make_shared<Bytes>();
  auto fixed = [] { return one_of_width(kScalarWidth); };
  // Zeros go in front because the octets are big-endian: a 21-octet draw gets three. The
  // subtraction is unsigned, so a draw longer than kScalarWidth would wrap to a huge count; an
  // added curve needs an order that fits.
  auto random = [order](std::mt19937_64& rng) {
    Bytes k = below(order, rng);
    k.insert(k.begin(), kScalarWidth - k.size(), 0);
    return k;
  };
  // The run lambdas capture the same shared scalar, so storing it here is what hands them their
  // input. The nonce source is global and the checks are interleaved, so a nonce chosen by a
  // signature check is cleared here.
  auto prepare = [scalar](const Bytes& k) {
    *scalar = k;
    use_nonce(nullptr);
  };
  const EC_CURVE_ID id = curve.id;
  out.push_back({std::string(curve.name) + " kG, EC_ScalarMultiply", true, 40000, fixed, random,
                 prepare, [id, base, scalar] {
                   std::array<uint8_t, 64> result;
                   EC_OCTETS r{0, result.data()};
                   const EC_OCTETS s = view(*scalar);
                   const EC_OCTETS g = view(*base);
                   EC_ScalarMultiply(id, 0, nullptr, &s, &g, &r);
                 }});
  // Decoding the base point and converting the coefficients happen once, at registration; the
  // lambda keeps copies, so neither is in the public path's time.
  EC_POINT g{};
  const EC_OCTETS encoded = view(*base);
  EC_DecodePoint(id, &encoded, &g);
  EC_COEFFS coeffs{};
  EC_OctetsToWords(1, &params->a, coeffs.a);
  EC_OctetsToWords(1, &params->b, coeffs.b);
  // The binary curves leave coeffs.p at the zeros it was initialised with.
  if (id == EC_SECP160R1) EC_OctetsToWords(1, &params->field.p, coeffs.p);
  const char* path = id == EC_SECT163K1   ? "EC2_MultiplyKoblitz"
                     : id == EC_SECP160R1 ? "ECP_Multiply"
                                          : "EC2_Multiply";
  out.push_back({std::string(curve.name) + " kG, " + path + " (public path)", false, 10000, fixed,
                 random, prepare, [id, g, coeffs, scalar] {
                   uint32_t w[6];
                   const EC_OCTETS s = view(*scalar);
                   EC_OctetsToWords(1, &s, w);
                   EC_POINT r;
                   if (id == EC_SECT163K1) {
                     EC2_MultiplyKoblitz(1, &g, w, &r, &coeffs);
                   } else if (id == EC_SECP160R1) {
                     ECP_Multiply(0, &g, w, &r, &coeffs);
                   } else {
                     EC2_Multiply(1, &g, w, &r, &coeffs);
                   }
                 }});
}

// One signer of a scheme on a curve: its parameters, a key pair made once,
// and the key and nonce the next signature takes.
struct Signer {
  EC_CURVE_ID id;
  bool kcdsa;
  EC_PARAMS params;
  Bytes order, message, keyPair, publicKey, privateKey;
  // Read only on the EC-KCDSA branch of sign(); ECDSA ignores it.
  bool withPublicKey = true;

  Bytes sign() {
    std::array<uint8_t, 80> sig;
    EC_OCTETS s{0, sig.data()};
    const EC_OCTETS m = view(message);
    const EC_OCTETS d = view(privateKey);
    int rc = 0;
    if (kcdsa) {
      const EC_OCTETS q = view(publicKey);
      rc = ECKCDSA_Sign(id, &params, &m, &s, &d, withPublicKey ? &q : nullptr);
    } else {
      rc = ECDSA_Sign(id, &params, &m, &s, &d);
    }
    // An empty result marks a failed signature, which require_chosen_nonce() rejects. The timed
    // lambdas drop the result.
    return rc == 0 ? octets(s) : Bytes();
  }
};

// 02, the octet count, the scalar's minimal octets.
Bytes private_key_of(const Bytes& scalar) {
  // Leading zeros are skipped but the last octet is kept, so a zero scalar still has one. A
  // 21-octet scalar holding 1 becomes 02 01 01. The count is a single octet, which limits the
  // scalar to 255 octets.
  std::size_t first = 0;
  while (first + 1 < scalar.size() && scalar[first] == 0) ++first;
  Bytes key = {0x02, static_cast<uint8_t>(scalar.size() - first)};
  key.insert(key.end(), scalar.begin() + static_cast<std::ptrdiff_t>(first), scalar.end());
  return key;
}

// Leaves privateKey empty: the caller must set it before sign(), from a drawn scalar or from
// keyPair.
std::shared_ptr<Signer> make_signer(const Curve& curve, bool kcdsa) {
  auto s = std::make_shared<Signer>();
  s->id = curve.id;
  s->kcdsa = kcdsa;
  EC_GetCurveParams(curve.id, &s->params);
  s->order = octets(s->params.order);
  s->message = Bytes(64, 0x5A);
  std::array<uint8_t, 32> d;
  std::array<uint8_t, 64> q;
  EC_OCTETS dk{0, d.data()}, qk{0, q.data()};
  if (kcdsa) {
    ECKCDSA_GenerateKeyPair(curve.id, &s->params, &dk, &qk);
  } else {
    ECDSA_GenerateKeyPair(curve.id, &s->params, &dk, &qk);
  }
  // dk and qk point into arrays on this stack frame, so their octets are copied out before
  // returning.
  s->keyPair = octets(dk);
  s->publicKey = octets(qk);
  return s;
}

// A scheme on a curve: a fixed against a random private key (EC-KCDSA
// without the public key, so that x^-1 and its product with G are in the
// time), and a fixed against a random nonce with the key pair.
void signature_checks(std::vector<Check>& out, const Curve& curve, bool kcdsa) {
  const std::string scheme = kcdsa ? "EC-KCDSA" : "ECDSA";
  // Each of the two checks has a signer of its own. Their turns are interleaved, so with a shared
  // one the private-key check would overwrite the key that the nonce check relies on.
  auto keyed = make_signer(curve, kcdsa);
  keyed->withPublicKey = false;
  const std::size_t width = keyed->order.size();
  auto fixed = [width] { return one_of_width(width); };

  out.push_back({std::string(curve.name) + " " + scheme + " sign, private key", true, 30000, fixed,
                 [keyed](std::mt19937_64& rng) { return below(keyed->order, rng); },
                 [keyed](const Bytes& d) {
                   keyed->privateKey = private_key_of(d);
                   use_nonce(nullptr);
                 },
                 [keyed] { keyed->sign(); }});

  auto nonced = make_signer(curve, kcdsa);
  // The generated pair goes to the signer as it is, without private_key_of(), and has to be in
  // place before the trial signatures below.
  nonced->privateKey = nonced->keyPair;
  const std::string name = std::string(curve.name) + " " + scheme + " sign, nonce";
  // Signs twice during registration with the fixed class's nonce, 1, and puts the library's own
  // draws back afterwards.
  require_chosen_nonce(name, fixed(), [nonced] { return nonced->sign(); });
  out.push_back({name, true, 30000, fixed,
                 [nonced](std::mt19937_64& rng) { return below(nonced->order, rng); },
                 [](const Bytes& k) { use_nonce(&k); }, [nonced] { nonced->sign(); }});
}

}  // namespace

// Registers 18 checks: two walks for each of three curves, then two signature checks for each
// curve under each of two schemes. Key generation and the trial signatures run here, before
// anything is timed.
void add_curve_checks(std::vector<Check>& out) {
  for (const Curve& c : kCurves) walk_checks(out, c);
  for (const Curve& c : kCurves) signature_checks(out, c, false);
  for (const Curve& c : kCurves) signature_checks(out, c, true);
}

}  // namespace tk_leak
