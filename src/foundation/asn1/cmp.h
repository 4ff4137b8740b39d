// CMP messages (RFC 2510, and the pvno 2 messages of RFC 4210 that use the
// same types). The module tags explicitly. A received message keeps the
// bytes of its header and body: its protection covers ProtectedPart made
// of those bytes (protected_part()), never a re-encoding. The bodies that
// no exchange of the toolkit sends or reads (p10cr, popdecc, popdecr, the
// announcements, nested, certConf, pollReq, pollRep) stay encoded.
#pragma once

#include <variant>

#include "foundation/asn1/crmf.h"

namespace asn1 {

using PKIFreeText = SequenceOf<Utf8String>;

// The type of infoValue depends on infoType, so the value stays encoded here and the reader
// decodes it after looking at the OID.
struct InfoTypeAndValue {
  Oid infoType;
  std::optional<Any> infoValue;

  bool operator==(const InfoTypeAndValue&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<InfoTypeAndValue>("InfoTypeAndValue",
                                      field("infoType", &InfoTypeAndValue::infoType),
                                      field("infoValue", &InfoTypeAndValue::infoValue));
  }
};

// The three leading fields are required and carry no tag of their own from this schema. The nine
// optional ones are numbered 0 to 8, which is how a reader knows which of them are present.
struct PKIHeader {
  Integer pvno;
  GeneralName sender;
  GeneralName recipient;
  std::optional<GeneralizedTime> messageTime;
  // Names the algorithm behind PKIMessage::protection. It sits in the header and so is itself
  // covered by the protection.
  std::optional<AlgorithmIdentifier> protectionAlg;
  std::optional<KeyIdentifier> senderKID;
  std::optional<KeyIdentifier> recipKID;
  // Ties the messages of one exchange together: an answer carries the value of its request.
  std::optional<OctetString> transactionID;
  std::optional<OctetString> senderNonce;
  // Repeats the senderNonce of the message being answered, so that the requester can tell a fresh
  // answer from a replayed one.
  std::optional<OctetString> recipNonce;
  std::optional<PKIFreeText> freeText;
  std::optional<SequenceOf<InfoTypeAndValue>> generalInfo;

  bool operator==(const PKIHeader&) const = default;
  static constexpr auto asn1_schema() {
    using T = PKIHeader;
    // The order of the fields here is their order in the encoding. An explicit tag wraps the whole
    // inner encoding: messageTime starts with A0, then the length, then the GeneralizedTime with
    // its own tag 18.
    return sequence<T>("PKIHeader", field("pvno", &T::pvno), field("sender", &T::sender),
                       field("recipient", &T::recipient),
                       field("messageTime", &T::messageTime, explicit_tag(0)),
                       field("protectionAlg", &T::protectionAlg, explicit_tag(1)),
                       field("senderKID", &T::senderKID, explicit_tag(2)),
                       field("recipKID", &T::recipKID, explicit_tag(3)),
                       field("transactionID", &T::transactionID, explicit_tag(4)),
                       field("senderNonce", &T::senderNonce, explicit_tag(5)),
                       field("recipNonce", &T::recipNonce, explicit_tag(6)),
                       field("freeText", &T::freeText, explicit_tag(7)),
                       field("generalInfo", &T::generalInfo, explicit_tag(8)));
  }
};

// status: 0 accepted, 1 grantedWithMods, 2 rejection, 3 waiting, ...
struct PKIStatusInfo {
  Integer status;
  std::optional<PKIFreeText> statusString;
  // Named bits, of which several may be set at once, giving the reasons for a failure.
  std::optional<BitString> failInfo;

  bool operator==(const PKIStatusInfo&) const = default;
  static constexpr auto asn1_schema() {
    // Neither optional field needs a tag: statusString starts as a SEQUENCE (30) and failInfo as a
    // BIT STRING (03), so either can be left out without ambiguity.
    return sequence<PKIStatusInfo>("PKIStatusInfo", field("status", &PKIStatusInfo::status),
                                   field("statusString", &PKIStatusInfo::statusString),
                                   field("failInfo", &PKIStatusInfo::failInfo));
  }
};

struct CertOrEncCert {
  // Indexes into value. The order has to match both the variant's types and the alternatives in
  // the schema.
  enum : std::size_t { kCertificate, kEncryptedCert };
  std::variant<Certificate, EncryptedValue> value;

  bool operator==(const CertOrEncCert&) const = default;
  static constexpr auto asn1_schema() {
    return choice("CertOrEncCert", &CertOrEncCert::value, alt("certificate", explicit_tag(0)),
                  alt("encryptedCert", explicit_tag(1)));
  }
};

struct CertifiedKeyPair {
  CertOrEncCert certOrEncCert;
  // Present when the private key is sent along with the certificate, encrypted for its receiver;
  // the usual case of a key made by the requester leaves it out.
  std::optional<EncryptedValue> privateKey;
  std::optional<PKIPublicationInfo> publicationInfo;

  bool operator==(const CertifiedKeyPair&) const = default;
  static constexpr auto asn1_schema() {
    using T = CertifiedKeyPair;
    return sequence<T>("CertifiedKeyPair", field("certOrEncCert", &T::certOrEncCert),
                       field("privateKey", &T::privateKey, explicit_tag(0)),
                       field("publicationInfo", &T::publicationInfo, explicit_tag(1)));
  }
};

struct CertResponse {
  // Repeats the certReqId of the request it answers; match on this number when one message carries
  // several requests.
  Integer certReqId;
  PKIStatusInfo status;
  // Missing when no certificate was issued, for example after a rejection, so check status and
  // presence before reading it.
  std::optional<CertifiedKeyPair> certifiedKeyPair;
  std::optional<OctetString> rspInfo;

  bool operator==(const CertResponse&) const = default;
  static constexpr auto asn1_schema() {
    using T = CertResponse;
    // The two optional fields differ by their universal tags: certifiedKeyPair is a SEQUENCE (30),
    // rspInfo an OCTET STRING (04).
    return sequence<T>("CertResponse", field("certReqId", &T::certReqId),
                       field("status", &T::status), field("certifiedKeyPair", &T::certifiedKeyPair),
                       field("rspInfo", &T::rspInfo));
  }
};

struct CertRepMessage {
  std::optional<SequenceOf<Certificate>> caPubs;
  SequenceOf<CertResponse> response;

  bool operator==(const CertRepMessage&) const = default;
  static constexpr auto asn1_schema() {
    // The numbering starts at 1, not 0: caPubs opens with A1, and a message without it goes
    // straight to the SEQUENCE (30) of response.
    return sequence<CertRepMessage>("CertRepMessage",
                                    field("caPubs", &CertRepMessage::caPubs, explicit_tag(1)),
                                    field("response", &CertRepMessage::response));
  }
};

// The body of a key recovery answer (krp). Apart from status everything may be missing, so a
// reader has to test each field.
struct KeyRecRepContent {
  PKIStatusInfo status;
  std::optional<Certificate> newSigCert;
  std::optional<SequenceOf<Certificate>> caCerts;
  // Earlier key pairs of the owner, each with its certificate and, where given, the encrypted
  // private key.
  std::optional<SequenceOf<CertifiedKeyPair>> keyPairHist;

  bool operator==(const KeyRecRepContent&) const = default;
  static constexpr auto asn1_schema() {
    using T = KeyRecRepContent;
    return sequence<T>("KeyRecRepContent", field("status", &T::status),
                       field("newSigCert", &T::newSigCert, explicit_tag(0)),
                       field("caCerts", &T::caCerts, explicit_tag(1)),
                       field("keyPairHist", &T::keyPairHist, explicit_tag(2)));
  }
};

struct ErrorMsgContent {
  PKIStatusInfo pKIStatusInfo;
  std::optional<Integer> errorCode;
  std::optional<PKIFreeText> errorDetails;

  bool operator==(const ErrorMsgContent&) const = default;
  static constexpr auto asn1_schema() {
    // An INTEGER (02) and a SEQUENCE (30) cannot be confused, so errorDetails is still recognised
    // when errorCode is left out.
    return sequence<ErrorMsgContent>("ErrorMsgContent",
                                     field("pKIStatusInfo", &ErrorMsgContent::pKIStatusInfo),
                                     field("errorCode", &ErrorMsgContent::errorCode),
                                     field("errorDetails", &ErrorMsgContent::errorDetails));
  }
};

// A revocation request names the certificate by what the template gives
// (issuer and serial number) and asks for CRL entry extensions (the
// reason code) in the form of RFC 4210, which RFC 2510 readers accept too.
struct RevDetails {
  // Used here as a search pattern rather than as the contents of a new certificate: only the
  // fields that identify the certificate need to be filled.
  CertTemplate certDetails;
  std::optional<Extensions> crlEntryDetails;

  bool operator==(const RevDetails&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<RevDetails>("RevDetails", field("certDetails", &RevDetails::certDetails),
                                field("crlEntryDetails", &RevDetails::crlEntryDetails));
  }
};

using RevReqContent = SequenceOf<RevDetails>;

struct RevRepContent {
  // One entry for each RevDetails of the request, in the same order, so results are matched by
  // position.
  SequenceOf<PKIStatusInfo> status;
  std::optional<SequenceOf<CertId>> revCerts;
  std::optional<SequenceOf<CertificateList>> crls;

  bool operator==(const RevRepContent&) const = default;
  static constexpr auto asn1_schema() {
    using T = RevRepContent;
    return sequence<T>("RevRepContent", field("status", &T::status),
                       field("revCerts", &T::revCerts, explicit_tag(0)),
                       field("crls", &T::crls, explicit_tag(1)));
  }
};

using GenMsgContent = SequenceOf<InfoTypeAndValue>;
using GenRepContent = SequenceOf<InfoTypeAndValue>;
using PKIConfirmContent = Null;

// The enum, the variant and the schema are three parallel lists that must change together. The
// position is also the explicit tag number: kCp is 3, element 3 of the variant is CertRepMessage,
// and cp is tagged [3], so its encoding starts with A3.
struct PKIBody {
  enum : std::size_t {
    kIr,
    kIp,
    kCr,
    kCp,
    kP10cr,
    kPopdecc,
    kPopdecr,
    kKur,
    kKup,
    kKrr,
    kKrp,
    kRr,
    kRp,
    kCcr,
    kCcp,
    kCkuann,
    kCann,
    kRann,
    kCrlann,
    kConf,
    kNested,
    kGenm,
    kGenp,
    kError,
    kCertConf,
    kPollReq,
    kPollRep
  };
  // Several types occur more than once, so std::get and std::holds_alternative by type do not
  // compile for them. Use the index, as in std::get<PKIBody::kIp>(value), and compare
  // value.index() to tell ip from cp, which hold the same type.
  std::variant<CertReqMessages, CertRepMessage, CertReqMessages, CertRepMessage, Any, Any, Any,
               CertReqMessages, CertRepMessage, CertReqMessages, KeyRecRepContent, RevReqContent,
               RevRepContent,
               CertReqMessages, CertRepMessage, Any, Any, Any, Any, PKIConfirmContent, Any,
               GenMsgContent, GenRepContent, ErrorMsgContent, Any, Any, Any>
      value;

  bool operator==(const PKIBody&) const = default;
  static constexpr auto asn1_schema() {
    // The highest number, 26, still fits the one-byte tag form, which ends at 30: pollRep starts
    // with BA (A0 plus 1A).
    return choice(
        "PKIBody", &PKIBody::value, alt("ir", explicit_tag(0)), alt("ip", explicit_tag(1)),
        alt("cr", explicit_tag(2)), alt("cp", explicit_tag(3)), alt("p10cr", explicit_tag(4)),
        alt("popdecc", explicit_tag(5)), alt("popdecr", explicit_tag(6)),
        alt("kur", explicit_tag(7)), alt("kup", explicit_tag(8)), alt("krr", explicit_tag(9)),
        alt("krp", explicit_tag(10)), alt("rr", explicit_tag(11)), alt("rp", explicit_tag(12)),
        alt("ccr", explicit_tag(13)), alt("ccp", explicit_tag(14)), alt("ckuann", explicit_tag(15)),
        alt("cann", explicit_tag(16)), alt("rann", explicit_tag(17)),
        alt("crlann", explicit_tag(18)), alt("conf", explicit_tag(19)),
        alt("nested", explicit_tag(20)), alt("genm", explicit_tag(21)),
        alt("genp", explicit_tag(22)), alt("error", explicit_tag(23)),
        alt("certConf", explicit_tag(24)), alt("pollReq", explicit_tag(25)),
        alt("pollRep", explicit_tag(26)));
  }
};

// What the protection covers.
struct ProtectedPart {
  PKIHeader header;
  PKIBody body;

  bool operator==(const ProtectedPart&) const = default;
  static constexpr auto asn1_schema() {
    // PKIMessage::protected_part() writes this same layout by hand, header then body in one
    // SEQUENCE; a change here has to be made there too.
    return sequence<ProtectedPart>("ProtectedPart", field("header", &ProtectedPart::header),
                                   field("body", &ProtectedPart::body));
  }
};

struct PKIMessage {
  // While the raw bytes of both header and body are filled, protected_part() uses them and a
  // change to the decoded fields does not show in its result. Emptying either one makes it encode
  // both parts again.
  WithRaw<PKIHeader> header;
  WithRaw<PKIBody> body;
  // A signature or a MAC, as protectionAlg in the header says. It is missing from an unprotected
  // message, so test it before verifying.
  std::optional<BitString> protection;
  // Outside ProtectedPart, so the protection says nothing about these certificates; each has to be
  // validated on its own.
  std::optional<SequenceOf<Certificate>> extraCerts;

  // The encoding of ProtectedPart that the protection covers: made of the
  // header and body bytes as received, or, for a message built here, of
  // their DER encoding. Empty when a built header or body cannot be encoded.
  Bytes protected_part() const;

  bool operator==(const PKIMessage&) const = default;
  static constexpr auto asn1_schema() {
    using T = PKIMessage;
    return sequence<T>("PKIMessage", field("header", &T::header), field("body", &T::body),
                       field("protection", &T::protection, explicit_tag(0)),
                       field("extraCerts", &T::extraCerts, explicit_tag(1)));
  }
};

namespace oids {
// The info type of the key-policy request (a CA protocol encryption certificate).
inline constexpr OidLiteral kItCaProtEncCert = oid_literal("1.3.6.1.5.5.7.4.1");
}  // namespace oids

}  // namespace asn1
