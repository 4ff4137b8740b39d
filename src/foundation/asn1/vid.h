// Identity check by VID: the identity data that an accredited certificate
// carries in a subjectAltName otherName (the holder's real name and the
// VID), the input of the VID hash, and the encrypted random value R that
// a certificate request sends to the CA.
#pragma once

#include "foundation/asn1/cms_signed.h"

namespace asn1 {

// virtualID = H(H(DER(HashContent))), H named by hashAlg (no parameters).
struct VID {
  AlgorithmIdentifier hashAlg;
  OctetString virtualID;

  bool operator==(const VID&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<VID>("VID", field("hashAlg", &VID::hashAlg),
                         field("virtualID", &VID::virtualID));
  }
};

struct HashContent {
  Secret<PrintableString> idn;  // the identification number as given
  Secret<BitString> randomNum;  // R

  bool operator==(const HashContent&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<HashContent>("HashContent", field("idn", &HashContent::idn),
                                 field("randomNum", &HashContent::randomNum));
  }
};

// R as the private key's randomNum attribute and as the plaintext of an
// EncryptedVID carry it.
using RandomNum = Secret<BitString>;

// R encrypted to the CA's identification certificate, which
// issuerAndSerialNumber names; hashAlg is left out by the toolkit.
struct EncryptedVID {
  Integer version;  // 0
  std::optional<AlgorithmIdentifier> hashAlg;
  AlgorithmIdentifier vidEncryptionAlgorithm;
  IssuerAndSerialNumber issuerAndSerialNumber;
  OctetString encryptedVID;

  bool operator==(const EncryptedVID&) const = default;
  static constexpr auto asn1_schema() {
    using T = EncryptedVID;
    return sequence<T>("EncryptedVID", field("version", &T::version),
                       field("hashAlg", &T::hashAlg, implicit_tag(0)),
                       field("vidEncryptionAlgorithm", &T::vidEncryptionAlgorithm),
                       field("issuerAndSerialNumber", &T::issuerAndSerialNumber),
                       field("encryptedVID", &T::encryptedVID));
  }
};

// The first entry of a certificate's identity data is the DER of its VID.
struct UserInfo {
  Oid type;
  Any value;

  bool operator==(const UserInfo&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<UserInfo>("UserInfo", field("type", &UserInfo::type),
                              field("value", &UserInfo::value));
  }
};

struct IdentifyData {
  Utf8String realName;
  std::optional<SequenceOf<UserInfo>> userInfos;

  bool operator==(const IdentifyData&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<IdentifyData>("IdentifyData", field("realName", &IdentifyData::realName),
                                  field("userInfos", &IdentifyData::userInfos));
  }
};

namespace oids {
inline constexpr OidLiteral kIdentifyData = oid_literal("1.2.410.200004.10.1.1");
inline constexpr OidLiteral kVid = oid_literal("1.2.410.200004.10.1.1.1");
inline constexpr OidLiteral kEncryptedVid = oid_literal("1.2.410.200004.10.1.1.2");
inline constexpr OidLiteral kRandomNum = oid_literal("1.2.410.200004.10.1.1.3");
}  // namespace oids

}  // namespace asn1
