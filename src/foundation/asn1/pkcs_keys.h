// Private keys and the parameters around them: PKCS#8 (RFC 5208, 5958),
// PKCS#5 password-based encryption (RFC 8018), elliptic-curve parameters
// and keys (RFC 3279, 5915), DigestInfo and RSAES-OAEP-params (RFC 8017).
// Private key octets live in wiping storage.
#pragma once

#include <variant>

#include "foundation/asn1/secret.h"
#include "foundation/asn1/x509_name.h"

namespace asn1 {

// The fields are listed in wire order, because the codec walks the schema rather than the struct.
// Both trailing members are optional, and their implicit tags [0] and [1] stand in place of the
// SET and BIT STRING tags.
struct PrivateKeyInfo {
  Integer version;
  AlgorithmIdentifier privateKeyAlgorithm;
  // Decoding a SecretBytes copies the octets out and marks the input secret, and printing shows
  // only their count. With a plain OctetString the key would stay a view into the input and would
  // be dumped as hex in traces.
  SecretBytes privateKey;
  std::optional<SetOf<Attribute>> attributes;
  std::optional<BitString> publicKey;  // version 2 (OneAsymmetricKey)

  bool operator==(const PrivateKeyInfo&) const = default;
  static constexpr auto asn1_schema() {
    using T = PrivateKeyInfo;
    return sequence<T>("PrivateKeyInfo", field("version", &T::version),
                       field("privateKeyAlgorithm", &T::privateKeyAlgorithm),
                       field("privateKey", &T::privateKey),
                       field("attributes", &T::attributes, implicit_tag(0)),
                       field("publicKey", &T::publicKey, implicit_tag(1)));
  }
};

struct EncryptedPrivateKeyInfo {
  AlgorithmIdentifier encryptionAlgorithm;
  // This is ciphertext, so ordinary storage is enough. Once decrypted it is an encoded
  // PrivateKeyInfo, which has to be held as secret.
  OctetString encryptedData;

  bool operator==(const EncryptedPrivateKeyInfo&) const = default;
  static constexpr auto asn1_schema() {
    using T = EncryptedPrivateKeyInfo;
    return sequence<T>("EncryptedPrivateKeyInfo",
                       field("encryptionAlgorithm", &T::encryptionAlgorithm),
                       field("encryptedData", &T::encryptedData));
  }
};

// Pairs a digest with the algorithm that made it. MacData uses it for the PKCS #12 MAC, where
// digest holds the MAC value.
struct DigestInfo {
  AlgorithmIdentifier digestAlgorithm;
  OctetString digest;

  bool operator==(const DigestInfo&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<DigestInfo>("DigestInfo",
                                field("digestAlgorithm", &DigestInfo::digestAlgorithm),
                                field("digest", &DigestInfo::digest));
  }
};

// ---- PKCS#5

struct PBEParameter {
  OctetString salt;
  // Decoding takes an INTEGER of any size or sign. Code that derives a key has to go through
  // to_int64(), handle an empty result and check the range itself.
  Integer iterationCount;

  bool operator==(const PBEParameter&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<PBEParameter>("PBEParameter", field("salt", &PBEParameter::salt),
                                  field("iterationCount", &PBEParameter::iterationCount));
  }
};

struct PBKDF2Salt {
  // These name the indexes of the variant below. The enumerators, the variant's types and the
  // alt() entries must stay in the same order.
  enum : std::size_t { kSpecified, kOtherSource };
  std::variant<OctetString, AlgorithmIdentifier> value;

  bool operator==(const PBKDF2Salt&) const = default;
  static constexpr auto asn1_schema() {
    return choice("PBKDF2-params.salt", &PBKDF2Salt::value, alt("specified"), alt("otherSource"));
  }
};

struct PBKDF2Params {
  PBKDF2Salt salt;
  Integer iterationCount;
  // Neither this field nor prf has a context tag. They can still be told apart when one is
  // missing, since one is an INTEGER and the other a SEQUENCE.
  std::optional<Integer> keyLength;
  // The default is not filled in here, so whoever derives the key must take an empty prf as HMAC
  // with SHA-1.
  std::optional<AlgorithmIdentifier> prf;  // DEFAULT hmacWithSHA1

  bool operator==(const PBKDF2Params&) const = default;
  static constexpr auto asn1_schema() {
    using T = PBKDF2Params;
    return sequence<T>("PBKDF2-params", field("salt", &T::salt),
                       field("iterationCount", &T::iterationCount),
                       field("keyLength", &T::keyLength), field("prf", &T::prf));
  }
};

// Each identifier carries its own parameters, which need a second decoding chosen by its OID. For
// PBKDF2 the parameters of keyDerivationFunc are a PBKDF2Params.
struct PBES2Params {
  AlgorithmIdentifier keyDerivationFunc;
  AlgorithmIdentifier encryptionScheme;

  bool operator==(const PBES2Params&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<PBES2Params>("PBES2-params",
                                 field("keyDerivationFunc", &PBES2Params::keyDerivationFunc),
                                 field("encryptionScheme", &PBES2Params::encryptionScheme));
  }
};

// ---- Elliptic curves

struct FieldID {
  Oid fieldType;
  // For a prime field this is the INTEGER p, for a characteristic-two field a SEQUENCE. Check
  // fieldType before decoding it.
  Any parameters;  // defined by fieldType

  bool operator==(const FieldID&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<FieldID>("FieldID", field("fieldType", &FieldID::fieldType),
                             field("parameters", &FieldID::parameters));
  }
};

struct Curve {
  // Field elements are octet strings of the field's width, not INTEGERs, so leading zeros belong
  // to them and no sign octet is added.
  OctetString a;
  OctetString b;
  std::optional<BitString> seed;

  bool operator==(const Curve&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<Curve>("Curve", field("a", &Curve::a), field("b", &Curve::b),
                           field("seed", &Curve::seed));
  }
};

struct ECParameters {
  Integer version;
  FieldID fieldID;
  Curve curve;
  // The generator as an encoded point. Uncompressed on a 256-bit curve it takes 65 octets: 0x04,
  // then 32 each for x and y.
  OctetString base;
  Integer order;
  std::optional<Integer> cofactor;

  bool operator==(const ECParameters&) const = default;
  static constexpr auto asn1_schema() {
    using T = ECParameters;
    return sequence<T>("ECParameters", field("version", &T::version), field("fieldID", &T::fieldID),
                       field("curve", &T::curve), field("base", &T::base),
                       field("order", &T::order), field("cofactor", &T::cofactor));
  }
};

struct EcpkParameters {
  enum : std::size_t { kEcParameters, kNamedCurve, kImplicitlyCA };
  // The alternatives have no context tags. SEQUENCE, OBJECT IDENTIFIER and NULL already differ,
  // and the order must match the enum and the alt() list.
  std::variant<ECParameters, Oid, Null> value;

  bool operator==(const EcpkParameters&) const = default;
  static constexpr auto asn1_schema() {
    return choice("EcpkParameters", &EcpkParameters::value, alt("ecParameters"), alt("namedCurve"),
                  alt("implicitlyCA"));
  }
};

struct IETFECPrivateKey {
  Integer version;
  SecretBytes privateKey;
  // Often absent when the key sits inside a PrivateKeyInfo, whose privateKeyAlgorithm then names
  // the curve. Here the tags are explicit, so each optional field is a wrapper around a complete
  // element.
  std::optional<EcpkParameters> parameters;
  std::optional<BitString> publicKey;

  bool operator==(const IETFECPrivateKey&) const = default;
  static constexpr auto asn1_schema() {
    using T = IETFECPrivateKey;
    return sequence<T>("IETFECPrivateKey", field("version", &T::version),
                       field("privateKey", &T::privateKey),
                       field("parameters", &T::parameters, explicit_tag(0)),
                       field("publicKey", &T::publicKey, explicit_tag(1)));
  }
};

// ---- RSAES-OAEP

struct RSAESOAEPParams {
  // All three fields have the same type, so only the explicit tags show which ones are present. An
  // empty SEQUENCE is valid and means every default applies.
  std::optional<AlgorithmIdentifier> hashAlgorithm;     // DEFAULT sha1
  std::optional<AlgorithmIdentifier> maskGenAlgorithm;  // DEFAULT mgf1SHA1
  std::optional<AlgorithmIdentifier> pSourceAlgorithm;  // DEFAULT pSpecifiedEmpty

  bool operator==(const RSAESOAEPParams&) const = default;
  static constexpr auto asn1_schema() {
    using T = RSAESOAEPParams;
    return sequence<T>("RSAES-OAEP-params",
                       field("hashAlgorithm", &T::hashAlgorithm, explicit_tag(0)),
                       field("maskGenAlgorithm", &T::maskGenAlgorithm, explicit_tag(1)),
                       field("pSourceAlgorithm", &T::pSourceAlgorithm, explicit_tag(2)));
  }
};

}  // namespace asn1
