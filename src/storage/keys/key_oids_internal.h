// The algorithm identifiers of password-protected keys and of the
// PrivateKeyInfo inside them.
#pragma once

#include <algorithm>
#include <cstddef>

#include "foundation/asn1/oid.h"

namespace tk::keys::oids {

using asn1::oid_literal;
using asn1::OidLiteral;

// Schemes of the table of protection codes.
inline constexpr OidLiteral kPbeMd2Des = oid_literal("1.2.840.113549.1.5.1");
inline constexpr OidLiteral kPbeMd5Des = oid_literal("1.2.840.113549.1.5.3");
inline constexpr OidLiteral kSeedCbcWithSha1 = oid_literal("1.2.410.200004.1.15");
inline constexpr OidLiteral kSeedCbc = oid_literal("1.2.410.200004.1.4");
inline constexpr OidLiteral kNeatWithPbkdf2 = oid_literal("1.2.410.100001.1.8");
inline constexpr OidLiteral kPbes2 = oid_literal("1.2.840.113549.1.5.13");
inline constexpr OidLiteral kAriaWithSha1 = oid_literal("1.2.410.100001.1.24");
// Inside PBES2.
inline constexpr OidLiteral kPbkdf2 = oid_literal("1.2.840.113549.1.5.12");
inline constexpr OidLiteral kHmacWithSha1 = oid_literal("1.2.840.113549.2.7");
inline constexpr OidLiteral kHmacWithSha256 = oid_literal("1.2.840.113549.2.9");
inline constexpr OidLiteral kAes128Cbc = oid_literal("2.16.840.1.101.3.4.1.2");
inline constexpr OidLiteral kAes192Cbc = oid_literal("2.16.840.1.101.3.4.1.22");
inline constexpr OidLiteral kAes256Cbc = oid_literal("2.16.840.1.101.3.4.1.42");
inline constexpr OidLiteral kDesEde3Cbc = oid_literal("1.2.840.113549.3.7");
inline constexpr OidLiteral kNeatCbc = oid_literal("1.2.410.100001.1.3");
inline constexpr OidLiteral kAriaCbc = oid_literal("1.2.410.100001.1.20");
// Keys opened by the PKCS#12 derivation, and by the GPKI library.
inline constexpr OidLiteral kSeedP12 = oid_literal("1.2.410.200004.1.4.2");
inline constexpr OidLiteral kPbeSha3Des = oid_literal("1.2.840.113549.1.12.1.3");
inline constexpr OidLiteral kGpkiKey = oid_literal("1.2.410.100001.1.7");
// PrivateKeyInfo.
inline constexpr OidLiteral kRsaEncryption = oid_literal("1.2.840.113549.1.1.1");
inline constexpr OidLiteral kEcPublicKey = oid_literal("1.2.840.10045.2.1");
inline constexpr OidLiteral kKcdsa = oid_literal("1.2.410.200004.1.21");
inline constexpr OidLiteral kSect163k1 = oid_literal("1.3.132.0.1");
inline constexpr OidLiteral kC2pnb163v1 = oid_literal("1.2.840.10045.3.0.1");
inline constexpr OidLiteral kSecp160r1 = oid_literal("1.3.132.0.8");
inline constexpr OidLiteral kRandomNum = oid_literal("1.2.410.200004.10.1.1.3");

// The OID of a toolkit curve code (3, 5, 7); null for any other code.
constexpr const OidLiteral* named_curve(int curve) {
  switch (curve) {
    case 3:
      return &kSect163k1;
    case 5:
      return &kC2pnb163v1;
    case 7:
      return &kSecp160r1;
    default:
      return nullptr;
  }
}

// True when the OID is at least n content bytes long and begins with the
// first n of the literal.
inline bool has_prefix(const asn1::Oid& oid, const OidLiteral& lit, std::size_t n) {
  const auto c = oid.content();
  const auto p = lit.content();
  return c.size() >= n && p.size() >= n && std::equal(p.begin(), p.begin() + n, c.begin());
}

// Keys that the GPKI library opens.
inline bool is_gpki_key(const asn1::Oid& alg) { return alg == kGpkiKey || alg == kNeatCbc; }

// Keys opened in the PKCS#12 manner (the 3DES scheme matched on the ten
// bytes that name it, as other writers vary its last arc).
inline bool is_p12_key(const asn1::Oid& alg) {
  return alg == kSeedP12 || has_prefix(alg, kPbeSha3Des, 10);
}

}  // namespace tk::keys::oids
