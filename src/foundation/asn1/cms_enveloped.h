// CMS and PKCS #7 content types around encrypted or digested content:
// enveloped, signed-and-enveloped (PKCS #7 only), digested, encrypted and
// authenticated data, and the parameters of the CBC content ciphers.
#pragma once

#include "foundation/asn1/cms_signed.h"

namespace asn1 {

// Carries the content-encryption key for one recipient. The same key is encrypted once per
// recipient, so a reader first finds the entry whose rid names its own certificate.
struct KeyTransRecipientInfo {
  // Follows the form of rid: 0 for issuer and serial number, 2 for a subject key identifier.
  Integer version;
  RecipientIdentifier rid;
  AlgorithmIdentifier keyEncryptionAlgorithm;
  // The result of the public-key operation, not the content key itself; it is decrypted with the
  // recipient's private key.
  OctetString encryptedKey;

  bool operator==(const KeyTransRecipientInfo&) const = default;
  static constexpr auto asn1_schema() {
    using T = KeyTransRecipientInfo;
    return sequence<T>("KeyTransRecipientInfo", field("version", &T::version),
                       field("rid", &T::rid),
                       field("keyEncryptionAlgorithm", &T::keyEncryptionAlgorithm),
                       field("encryptedKey", &T::encryptedKey));
  }
};

// Key transport is decoded (PKCS #7 knows no other kind); key agreement,
// key-encryption keys, passwords and other kinds stay as encoded.
struct RecipientInfo {
  // Indexes into value. The last four alternatives share the type Any, so only the index tells
  // them apart and they must be read with std::get by index.
  enum : std::size_t { kKeyTrans, kKeyAgree, kKek, kPassword, kOther };
  std::variant<KeyTransRecipientInfo, Any, Any, Any, Any> value;

  bool operator==(const RecipientInfo&) const = default;
  static constexpr auto asn1_schema() {
    // Key transport has no context tag and is recognised by its plain SEQUENCE (30). For the
    // others the implicit tag replaces that byte, so kari starts with A1 and ori with A4; each tag
    // number equals the alternative's index.
    return choice("RecipientInfo", &RecipientInfo::value, alt("ktri"), alt("kari", implicit_tag(1)),
                  alt("kekri", implicit_tag(2)), alt("pwri", implicit_tag(3)),
                  alt("ori", implicit_tag(4)));
  }
};

struct OriginatorInfo {
  std::optional<CertificateSet> certs;
  std::optional<RevocationInfoChoices> crls;

  bool operator==(const OriginatorInfo&) const = default;
  static constexpr auto asn1_schema() {
    // With both fields optional, the tags [0] and [1] are what shows which one is there when only
    // one is sent.
    return sequence<OriginatorInfo>("OriginatorInfo",
                                    field("certs", &OriginatorInfo::certs, implicit_tag(0)),
                                    field("crls", &OriginatorInfo::crls, implicit_tag(1)));
  }
};

struct EncryptedContentInfo {
  Oid contentType;
  // Its parameters hold what the cipher needs besides the key, such as the IV: a CBCParameter or,
  // for RC2, an RC2CBCParameter.
  AlgorithmIdentifier contentEncryptionAlgorithm;
  // Missing when the encrypted content travels outside this structure, which is different from
  // being present with no bytes.
  std::optional<OctetString> encryptedContent;

  bool operator==(const EncryptedContentInfo&) const = default;
  static constexpr auto asn1_schema() {
    using T = EncryptedContentInfo;
    // The implicit tag takes the place of the OCTET STRING tag: primitive content starts with 80
    // instead of 04, with no inner header.
    return sequence<T>("EncryptedContentInfo", field("contentType", &T::contentType),
                       field("contentEncryptionAlgorithm", &T::contentEncryptionAlgorithm),
                       field("encryptedContent", &T::encryptedContent, implicit_tag(0)));
  }
};

// PKCS #7 has the same layout without originatorInfo and unprotectedAttrs. Because both are
// optional here, the one type reads either form.
struct EnvelopedData {
  Integer version;
  std::optional<OriginatorInfo> originatorInfo;
  SetOf<RecipientInfo> recipientInfos;
  EncryptedContentInfo encryptedContentInfo;
  // Neither encrypted nor authenticated by this structure.
  std::optional<UnsignedAttributes> unprotectedAttrs;

  bool operator==(const EnvelopedData&) const = default;
  static constexpr auto asn1_schema() {
    using T = EnvelopedData;
    return sequence<T>("EnvelopedData", field("version", &T::version),
                       field("originatorInfo", &T::originatorInfo, implicit_tag(0)),
                       field("recipientInfos", &T::recipientInfos),
                       field("encryptedContentInfo", &T::encryptedContentInfo),
                       field("unprotectedAttrs", &T::unprotectedAttrs, implicit_tag(1)));
  }
};

// PKCS #7 only: the signers' encryptedDigest is itself encrypted under the
// content-encryption key.
struct SignedAndEnvelopedData {
  // The version covers the whole structure; each recipient and signer entry has its own.
  Integer version;
  SetOf<RecipientInfo> recipientInfos;
  SetOf<AlgorithmIdentifier> digestAlgorithms;
  EncryptedContentInfo encryptedContentInfo;
  std::optional<CertificateSet> certificates;
  std::optional<RevocationInfoChoices> crls;
  // Decrypt the content first: the content key recovered through recipientInfos is also needed to
  // open each encryptedDigest before a signature can be checked.
  SetOf<SignerInfo> signerInfos;

  bool operator==(const SignedAndEnvelopedData&) const = default;
  static constexpr auto asn1_schema() {
    using T = SignedAndEnvelopedData;
    // The tags [0] and [1] keep the two optional sets apart from each other and from the untagged
    // SET (31) of signerInfos that follows.
    return sequence<T>("SignedAndEnvelopedData", field("version", &T::version),
                       field("recipientInfos", &T::recipientInfos),
                       field("digestAlgorithms", &T::digestAlgorithms),
                       field("encryptedContentInfo", &T::encryptedContentInfo),
                       field("certificates", &T::certificates, implicit_tag(0)),
                       field("crls", &T::crls, implicit_tag(1)),
                       field("signerInfos", &T::signerInfos));
  }
};

struct DigestedData {
  Integer version;
  AlgorithmIdentifier digestAlgorithm;
  EncapsulatedContentInfo encapContentInfo;
  // Computed over the content octets alone, without the tag and length of the OCTET STRING around
  // them.
  OctetString digest;

  bool operator==(const DigestedData&) const = default;
  static constexpr auto asn1_schema() {
    using T = DigestedData;
    return sequence<T>("DigestedData", field("version", &T::version),
                       field("digestAlgorithm", &T::digestAlgorithm),
                       field("encapContentInfo", &T::encapContentInfo),
                       field("digest", &T::digest));
  }
};

// Has no recipient list, so the key must reach the reader some other way, for example derived from
// a password.
struct EncryptedData {
  Integer version;
  EncryptedContentInfo encryptedContentInfo;
  std::optional<UnsignedAttributes> unprotectedAttrs;

  bool operator==(const EncryptedData&) const = default;
  static constexpr auto asn1_schema() {
    using T = EncryptedData;
    return sequence<T>("EncryptedData", field("version", &T::version),
                       field("encryptedContentInfo", &T::encryptedContentInfo),
                       field("unprotectedAttrs", &T::unprotectedAttrs, implicit_tag(1)));
  }
};

// The MAC covers authAttrs the way a signature covers signed attributes.
struct AuthenticatedData {
  Integer version;
  std::optional<OriginatorInfo> originatorInfo;
  SetOf<RecipientInfo> recipientInfos;
  AlgorithmIdentifier macAlgorithm;
  // Goes together with authAttrs: it names the digest whose value over the content is carried as
  // one of those attributes.
  std::optional<AlgorithmIdentifier> digestAlgorithm;
  EncapsulatedContentInfo encapContentInfo;
  // Keeps the received bytes, since the MAC has to be checked over the sender's encoding. The MAC
  // input uses the SET tag 31, not the A2 that the attributes start with inside the message.
  std::optional<WithRaw<SetOf<Attribute>>> authAttrs;
  // With authAttrs present this covers the attributes, and the content only through the digest
  // among them; without them it covers the content directly.
  OctetString mac;
  // Not covered by the MAC, so it can change without the check failing.
  std::optional<UnsignedAttributes> unauthAttrs;

  bool operator==(const AuthenticatedData&) const = default;
  static constexpr auto asn1_schema() {
    using T = AuthenticatedData;
    return sequence<T>("AuthenticatedData", field("version", &T::version),
                       field("originatorInfo", &T::originatorInfo, implicit_tag(0)),
                       field("recipientInfos", &T::recipientInfos),
                       field("macAlgorithm", &T::macAlgorithm),
                       field("digestAlgorithm", &T::digestAlgorithm, implicit_tag(1)),
                       field("encapContentInfo", &T::encapContentInfo),
                       field("authAttrs", &T::authAttrs, implicit_tag(2)), field("mac", &T::mac),
                       field("unauthAttrs", &T::unauthAttrs, implicit_tag(3)));
  }
};

// The IV of DES, 3DES, SEED and the other CBC ciphers.
using CBCParameter = OctetString;

// RC2 parameters; the version (the effective key size) may be left out.
struct RC2CBCParameter {
  // A coded value, not the bit count: 58 stands for 128 effective bits. When it is missing, 32
  // bits are meant.
  std::optional<Integer> rc2ParameterVersion;
  // Eight bytes, the block size of RC2.
  OctetString iv;

  bool operator==(const RC2CBCParameter&) const = default;
  static constexpr auto asn1_schema() {
    // Without the version the SEQUENCE begins directly with the OCTET STRING (04) instead of an
    // INTEGER (02). It remains a SEQUENCE, unlike the bare OCTET STRING of CBCParameter.
    return sequence<RC2CBCParameter>(
        "RC2CBCParameter", field("rc2ParameterVersion", &RC2CBCParameter::rc2ParameterVersion),
        field("iv", &RC2CBCParameter::iv));
  }
};

}  // namespace asn1
