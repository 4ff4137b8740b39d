// Certificate request messages (CRMF, RFC 2511): templates, controls,
// proof of possession and the encrypted values and archive options that
// carry private keys. The module tags implicitly, except where the tagged
// type is a CHOICE (Name, GeneralName, Time, POPOPrivKey, EncryptedKey),
// whose tag is explicit.
#pragma once

#include <variant>

#include "foundation/asn1/cms_enveloped.h"

namespace asn1 {

// Both bounds carry explicit tags because Time is itself a CHOICE of two types: an implicit tag
// would replace the very tag that says which time form was used. With [0] and [1] around them, a
// lone notAfter can't be taken for notBefore.
struct OptionalValidity {
  std::optional<Time> notBefore;
  std::optional<Time> notAfter;

  bool operator==(const OptionalValidity&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<OptionalValidity>(
        "OptionalValidity", field("notBefore", &OptionalValidity::notBefore, explicit_tag(0)),
        field("notAfter", &OptionalValidity::notAfter, explicit_tag(1)));
  }
};

// A partly filled certificate: each field is optional, so a requester can give just the parts it
// cares about. Since the tags run from [0] to [9] in field order, the tag alone shows what was
// left out: an element tagged [5] straight after [0] is the subject, with fields 1 to 4 absent.
struct CertTemplate {
  std::optional<Integer> version;
  std::optional<Integer> serialNumber;
  std::optional<AlgorithmIdentifier> signingAlg;
  std::optional<Name> issuer;
  std::optional<OptionalValidity> validity;
  std::optional<Name> subject;
  std::optional<SubjectPublicKeyInfo> publicKey;
  std::optional<BitString> issuerUID;
  std::optional<BitString> subjectUID;
  std::optional<Extensions> extensions;

  // Comparison is member by member, and an absent field equals only another absent one; a field
  // that is present but empty is different.
  bool operator==(const CertTemplate&) const = default;
  static constexpr auto asn1_schema() {
    using T = CertTemplate;
    // issuer and subject are explicit as Name is a CHOICE. The other fields have a tag of their
    // own that the implicit one can replace.
    return sequence<T>("CertTemplate", field("version", &T::version, implicit_tag(0)),
                       field("serialNumber", &T::serialNumber, implicit_tag(1)),
                       field("signingAlg", &T::signingAlg, implicit_tag(2)),
                       field("issuer", &T::issuer, explicit_tag(3)),
                       field("validity", &T::validity, implicit_tag(4)),
                       field("subject", &T::subject, explicit_tag(5)),
                       field("publicKey", &T::publicKey, implicit_tag(6)),
                       field("issuerUID", &T::issuerUID, implicit_tag(7)),
                       field("subjectUID", &T::subjectUID, implicit_tag(8)),
                       field("extensions", &T::extensions, implicit_tag(9)));
  }
};

// Controls and registration information: an identifier and a value
// defined by it (oldCertID, protocolEncrKey, pkiArchiveOptions, ...).
using Controls = SequenceOf<AttributeTypeAndValue>;

// controls needs no tag: it is the last field and the only optional one, so whatever follows
// certTemplate must be it.
struct CertRequest {
  Integer certReqId;
  CertTemplate certTemplate;
  std::optional<Controls> controls;

  bool operator==(const CertRequest&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<CertRequest>("CertRequest", field("certReqId", &CertRequest::certReqId),
                                 field("certTemplate", &CertRequest::certTemplate),
                                 field("controls", &CertRequest::controls));
  }
};

// Stands untagged as an alternative of POPOSigningKeyAuthInfo, so its SEQUENCE tag is what
// identifies it there.
struct PKMACValue {
  AlgorithmIdentifier algId;
  BitString value;

  bool operator==(const PKMACValue&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<PKMACValue>("PKMACValue", field("algId", &PKMACValue::algId),
                                field("value", &PKMACValue::value));
  }
};

struct POPOSigningKeyAuthInfo {
  enum : std::size_t { kSender, kPublicKeyMac };
  // The order of the variant's types, the enum and the alt() list must stay the same, here and in
  // the other CHOICE types below, since the position is what links them.
  std::variant<GeneralName, PKMACValue> value;

  bool operator==(const POPOSigningKeyAuthInfo&) const = default;
  static constexpr auto asn1_schema() {
    // The [0] wraps the GeneralName's own tag: a DNS name as sender starts with A0, its length,
    // then 82. A publicKeyMAC starts with 30, so the first byte decides.
    return choice("POPOSigningKeyInput.authInfo", &POPOSigningKeyAuthInfo::value,
                  alt("sender", explicit_tag(0)), alt("publicKeyMAC"));
  }
};

struct POPOSigningKeyInput {
  POPOSigningKeyAuthInfo authInfo;
  SubjectPublicKeyInfo publicKey;

  bool operator==(const POPOSigningKeyInput&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<POPOSigningKeyInput>("POPOSigningKeyInput",
                                         field("authInfo", &POPOSigningKeyInput::authInfo),
                                         field("publicKey", &POPOSigningKeyInput::publicKey));
  }
};

// poposkInput and algorithmIdentifier are both SEQUENCEs. The [0] on the optional one keeps them
// apart: A0 means the input is present, 30 means it was left out and the algorithm comes first.
struct POPOSigningKey {
  std::optional<POPOSigningKeyInput> poposkInput;
  AlgorithmIdentifier algorithmIdentifier;
  BitString signature;

  bool operator==(const POPOSigningKey&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<POPOSigningKey>(
        "POPOSigningKey", field("poposkInput", &POPOSigningKey::poposkInput, implicit_tag(0)),
        field("algorithmIdentifier", &POPOSigningKey::algorithmIdentifier),
        field("signature", &POPOSigningKey::signature));
  }
};

struct POPOPrivKey {
  enum : std::size_t { kThisMessage, kSubsequentMessage, kDhMac };
  // BitString appears twice, so std::get by type does not compile for it and a plain BitString
  // can't be assigned. Use the enum as index: kThisMessage is 0 and kDhMac is 2.
  std::variant<BitString, Integer, BitString> value;

  bool operator==(const POPOPrivKey&) const = default;
  static constexpr auto asn1_schema() {
    return choice("POPOPrivKey", &POPOPrivKey::value, alt("thisMessage", implicit_tag(0)),
                  alt("subsequentMessage", implicit_tag(1)), alt("dhMAC", implicit_tag(2)));
  }
};

struct ProofOfPossession {
  enum : std::size_t { kRaVerified, kSignature, kKeyEncipherment, kKeyAgreement };
  // Key encipherment and key agreement hold the same type; only the index, 2 or 3, tells which was
  // proved. Read and set them by index.
  std::variant<Null, POPOSigningKey, POPOPrivKey, POPOPrivKey> value;

  bool operator==(const ProofOfPossession&) const = default;
  static constexpr auto asn1_schema() {
    // The last two are explicit as POPOPrivKey is a CHOICE. A keyEncipherment holding
    // subsequentMessage 0 is A2 03 81 01 00: the outer tag names the kind of proof, the inner one
    // the alternative. raVerified has no content and is just 80 00.
    return choice("ProofOfPossession", &ProofOfPossession::value,
                  alt("raVerified", implicit_tag(0)), alt("signature", implicit_tag(1)),
                  alt("keyEncipherment", explicit_tag(2)), alt("keyAgreement", explicit_tag(3)));
  }
};

// Either optional part may be missing without doubt about the other: a proof starts with a context
// tag from [0] to [3], while regInfo starts with the plain SEQUENCE tag.
struct CertReqMsg {
  CertRequest certReq;
  std::optional<ProofOfPossession> pop;
  std::optional<SequenceOf<AttributeTypeAndValue>> regInfo;

  bool operator==(const CertReqMsg&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<CertReqMsg>("CertReqMsg", field("certReq", &CertReqMsg::certReq),
                                field("pop", &CertReqMsg::pop),
                                field("regInfo", &CertReqMsg::regInfo));
  }
};

using CertReqMessages = SequenceOf<CertReqMsg>;

// The parameters of the password-based MAC.
struct PBMParameter {
  OctetString salt;
  // owf and mac have the same type and no tags, so only their position tells the hash from the MAC
  // algorithm. Keep the field order.
  AlgorithmIdentifier owf;
  Integer iterationCount;
  AlgorithmIdentifier mac;

  bool operator==(const PBMParameter&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<PBMParameter>(
        "PBMParameter", field("salt", &PBMParameter::salt), field("owf", &PBMParameter::owf),
        field("iterationCount", &PBMParameter::iterationCount), field("mac", &PBMParameter::mac));
  }
};

using RegToken = Utf8String;
using Authenticator = Utf8String;

// A value encrypted under a symmetric key, with that key itself encrypted in encSymmKey. All but
// encValue may be absent, and the struct does not tie the optional fields together: code that
// decrypts has to check that those it needs are there.
struct EncryptedValue {
  std::optional<AlgorithmIdentifier> intendedAlg;
  std::optional<AlgorithmIdentifier> symmAlg;
  std::optional<BitString> encSymmKey;
  std::optional<AlgorithmIdentifier> keyAlg;
  std::optional<OctetString> valueHint;
  // Required and untagged. Its BIT STRING tag 03 marks the end of the optional fields and sets it
  // apart from encSymmKey, which is also a BIT STRING but starts with 82.
  BitString encValue;

  bool operator==(const EncryptedValue&) const = default;
  static constexpr auto asn1_schema() {
    using T = EncryptedValue;
    return sequence<T>("EncryptedValue", field("intendedAlg", &T::intendedAlg, implicit_tag(0)),
                       field("symmAlg", &T::symmAlg, implicit_tag(1)),
                       field("encSymmKey", &T::encSymmKey, implicit_tag(2)),
                       field("keyAlg", &T::keyAlg, implicit_tag(3)),
                       field("valueHint", &T::valueHint, implicit_tag(4)),
                       field("encValue", &T::encValue));
  }
};

// The older form is an untagged SEQUENCE (first byte 30), the CMS form has [0] in place of its
// SEQUENCE tag (first byte A0), so one byte selects the alternative.
struct EncryptedKey {
  enum : std::size_t { kEncryptedValue, kEnvelopedData };
  std::variant<EncryptedValue, EnvelopedData> value;

  bool operator==(const EncryptedKey&) const = default;
  static constexpr auto asn1_schema() {
    return choice("EncryptedKey", &EncryptedKey::value, alt("encryptedValue"),
                  alt("envelopedData", implicit_tag(0)));
  }
};

struct PKIArchiveOptions {
  enum : std::size_t { kEncryptedPrivKey, kKeyGenParameters, kArchiveRemGenPrivKey };
  std::variant<EncryptedKey, OctetString, Boolean> value;

  bool operator==(const PKIArchiveOptions&) const = default;
  static constexpr auto asn1_schema() {
    // encryptedPrivKey keeps the inner tag of the EncryptedKey CHOICE: A0, a length, then 30 or
    // A0. The other two replace their own tags, so a true archiveRemGenPrivKey is 82 01 FF in DER.
    return choice(
        "PKIArchiveOptions", &PKIArchiveOptions::value, alt("encryptedPrivKey", explicit_tag(0)),
        alt("keyGenParameters", implicit_tag(1)), alt("archiveRemGenPrivKey", implicit_tag(2)));
  }
};

// Unlike IssuerAndSerialNumber of CMS, the issuer is a GeneralName: a directory name sits inside
// its [4] tag here, so the two encodings can't be swapped.
struct CertId {
  GeneralName issuer;
  Integer serialNumber;

  bool operator==(const CertId&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<CertId>("CertId", field("issuer", &CertId::issuer),
                            field("serialNumber", &CertId::serialNumber));
  }
};

using OldCertId = CertId;
// The key under which the CA encrypts a private key it generates.
using ProtocolEncrKey = SubjectPublicKeyInfo;

struct SinglePubInfo {
  // Held as a plain Integer, as is action below, so a number without a known meaning still
  // decodes; the code that uses it has to check the range.
  Integer pubMethod;
  std::optional<GeneralName> pubLocation;

  bool operator==(const SinglePubInfo&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<SinglePubInfo>("SinglePubInfo", field("pubMethod", &SinglePubInfo::pubMethod),
                                   field("pubLocation", &SinglePubInfo::pubLocation));
  }
};

struct PKIPublicationInfo {
  Integer action;
  std::optional<SequenceOf<SinglePubInfo>> pubInfos;

  bool operator==(const PKIPublicationInfo&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<PKIPublicationInfo>("PKIPublicationInfo",
                                        field("action", &PKIPublicationInfo::action),
                                        field("pubInfos", &PKIPublicationInfo::pubInfos));
  }
};

namespace oids {
// These identify entries of Controls. The identifier decides under which type the value is
// decoded, for instance kPkiArchiveOptions goes with PKIArchiveOptions and kOldCertId with
// OldCertId.
inline constexpr OidLiteral kRegToken = oid_literal("1.3.6.1.5.5.7.5.1.1");
inline constexpr OidLiteral kAuthenticator = oid_literal("1.3.6.1.5.5.7.5.1.2");
inline constexpr OidLiteral kPkiArchiveOptions = oid_literal("1.3.6.1.5.5.7.5.1.4");
inline constexpr OidLiteral kOldCertId = oid_literal("1.3.6.1.5.5.7.5.1.5");
inline constexpr OidLiteral kProtocolEncrKey = oid_literal("1.3.6.1.5.5.7.5.1.6");
// Not a control but an algorithm: it stands in an AlgorithmIdentifier, such as PKMACValue::algId,
// with PBMParameter as the parameters.
inline constexpr OidLiteral kPasswordBasedMac = oid_literal("1.2.840.113533.7.66.13");
}  // namespace oids

}  // namespace asn1
