// OCSP requests and responses (RFC 2560, RFC 6960). The signed parts
// (TBSRequest, ResponseData) keep the bytes they were decoded from: a
// response's signature is checked over those bytes, never over a
// re-encoding.
#pragma once

#include <variant>

#include "foundation/asn1/x509_certificate.h"

namespace asn1 {

struct CertID {
  AlgorithmIdentifier hashAlgorithm;
  OctetString issuerNameHash;
  OctetString issuerKeyHash;
  Integer serialNumber;

  // The hash algorithm is compared too, so two CertIDs for the same certificate made with
  // different hashes are unequal.
  bool operator==(const CertID&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<CertID>("CertID", field("hashAlgorithm", &CertID::hashAlgorithm),
                            field("issuerNameHash", &CertID::issuerNameHash),
                            field("issuerKeyHash", &CertID::issuerKeyHash),
                            field("serialNumber", &CertID::serialNumber));
  }
};

struct OcspSingleRequest {
  CertID reqCert;
  std::optional<Extensions> singleRequestExtensions;

  bool operator==(const OcspSingleRequest&) const = default;
  static constexpr auto asn1_schema() {
    // The schema name is the ASN.1 one, which differs from the C++ name here.
    return sequence<OcspSingleRequest>(
        "Request", field("reqCert", &OcspSingleRequest::reqCert),
        field("singleRequestExtensions", &OcspSingleRequest::singleRequestExtensions,
              explicit_tag(0)));
  }
};

struct TBSRequest {
  RawEncoding raw;
  // A reader takes nullopt as 0. DER omits a field that equals its default, so a v1 request is
  // built with this left unset.
  std::optional<Integer> version;  // DEFAULT v1 (0)
  std::optional<GeneralName> requestorName;
  SequenceOf<OcspSingleRequest> requestList;
  std::optional<Extensions> requestExtensions;

  bool operator==(const TBSRequest&) const = default;
  static constexpr auto asn1_schema() {
    using T = TBSRequest;
    // The tags 0, 1 and 2 tell the optional fields apart, while requestList is recognised by its
    // plain SEQUENCE tag. The tag on requestorName has to be explicit because GeneralName is a
    // CHOICE and has no single tag to replace.
    return sequence<T>("TBSRequest", keep_raw(&T::raw),
                       field("version", &T::version, explicit_tag(0)),
                       field("requestorName", &T::requestorName, explicit_tag(1)),
                       field("requestList", &T::requestList),
                       field("requestExtensions", &T::requestExtensions, explicit_tag(2)));
  }
};

struct OcspSignature {
  AlgorithmIdentifier signatureAlgorithm;
  BitString signature;
  // nullopt and an empty list are different encodings: the first writes nothing, the second A0 02
  // 30 00.
  std::optional<SequenceOf<Certificate>> certs;

  bool operator==(const OcspSignature&) const = default;
  static constexpr auto asn1_schema() {
    using T = OcspSignature;
    return sequence<T>("Signature", field("signatureAlgorithm", &T::signatureAlgorithm),
                       field("signature", &T::signature),
                       field("certs", &T::certs, explicit_tag(0)));
  }
};

struct OCSPRequest {
  TBSRequest tbsRequest;
  // nullopt means an unsigned request.
  std::optional<OcspSignature> optionalSignature;

  bool operator==(const OCSPRequest&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<OCSPRequest>(
        "OCSPRequest", field("tbsRequest", &OCSPRequest::tbsRequest),
        field("optionalSignature", &OCSPRequest::optionalSignature, explicit_tag(0)));
  }
};

// A typed envelope: responseType has to be compared before response is decoded, since it decides
// which type the octets hold.
struct ResponseBytes {
  Oid responseType;
  OctetString response;  // a BasicOCSPResponse for id-pkix-ocsp-basic

  bool operator==(const ResponseBytes&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<ResponseBytes>("ResponseBytes",
                                   field("responseType", &ResponseBytes::responseType),
                                   field("response", &ResponseBytes::response));
  }
};

// responseStatus: 0 successful, 1 malformedRequest, 2 internalError,
// 3 tryLater, 5 sigRequired, 6 unauthorized.
struct OCSPResponse {
  // Lies outside the signed ResponseData, so the signature says nothing about it.
  Enumerated responseStatus;
  // Test this before use: an error status comes without response bytes, and so without a signature
  // to check.
  std::optional<ResponseBytes> responseBytes;

  bool operator==(const OCSPResponse&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<OCSPResponse>(
        "OCSPResponse", field("responseStatus", &OCSPResponse::responseStatus),
        field("responseBytes", &OCSPResponse::responseBytes, explicit_tag(0)));
  }
};

struct ResponderID {
  // The enumerators are indices into the variant, so they, the variant's types and the
  // alternatives in the schema must keep one order.
  enum : std::size_t { kByName, kByKey };
  std::variant<Name, OctetString> value;

  bool operator==(const ResponderID&) const = default;
  static constexpr auto asn1_schema() {
    // Explicit tags wrap the inner encoding whole: a 20-byte key hash is written as A2 16 04 14
    // and then the hash.
    return choice("ResponderID", &ResponderID::value, alt("byName", explicit_tag(1)),
                  alt("byKey", explicit_tag(2)));
  }
};

struct RevokedInfo {
  GeneralizedTime revocationTime;
  // nullopt means that no reason was given, which is not the same as a stated reason of 0. With
  // the explicit tag, reason 1 is written A0 03 0A 01 01.
  std::optional<CRLReason> revocationReason;

  bool operator==(const RevokedInfo&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<RevokedInfo>(
        "RevokedInfo", field("revocationTime", &RevokedInfo::revocationTime),
        field("revocationReason", &RevokedInfo::revocationReason, explicit_tag(0)));
  }
};

// Null occurs twice in the variant, so the alternatives can be told apart only by index: std::get
// by the type Null does not compile. A default-constructed status holds the first alternative,
// good, so code that builds one must set it deliberately.
struct CertStatus {
  enum : std::size_t { kGood, kRevoked, kUnknown };
  std::variant<Null, RevokedInfo, Null> value;

  bool operator==(const CertStatus&) const = default;
  static constexpr auto asn1_schema() {
    // Implicit tags replace the inner tag: good is 80 00, unknown is 82 00, and revoked starts
    // with A1 in place of the SEQUENCE's 30.
    return choice("CertStatus", &CertStatus::value, alt("good", implicit_tag(0)),
                  alt("revoked", implicit_tag(1)), alt("unknown", implicit_tag(2)));
  }
};

struct SingleResponse {
  CertID certID;
  CertStatus certStatus;
  GeneralizedTime thisUpdate;
  // nullopt means the responder gave no time for newer information, so a freshness check needs a
  // rule of its own for that case.
  std::optional<GeneralizedTime> nextUpdate;
  std::optional<Extensions> singleExtensions;

  bool operator==(const SingleResponse&) const = default;
  static constexpr auto asn1_schema() {
    using T = SingleResponse;
    return sequence<T>("SingleResponse", field("certID", &T::certID),
                       field("certStatus", &T::certStatus), field("thisUpdate", &T::thisUpdate),
                       field("nextUpdate", &T::nextUpdate, explicit_tag(0)),
                       field("singleExtensions", &T::singleExtensions, explicit_tag(1)));
  }
};

struct ResponseData {
  RawEncoding raw;
  std::optional<Integer> version;  // DEFAULT v1 (0)
  ResponderID responderID;
  GeneralizedTime producedAt;
  SequenceOf<SingleResponse> responses;
  std::optional<Extensions> responseExtensions;

  bool operator==(const ResponseData&) const = default;
  static constexpr auto asn1_schema() {
    using T = ResponseData;
    // responderID has no tag of its own here because its alternatives carry 1 and 2, which keeps
    // them distinct from the optional version's 0. Tag 1 can serve again for responseExtensions,
    // since the untagged fields in between fix the position.
    return sequence<T>("ResponseData", keep_raw(&T::raw),
                       field("version", &T::version, explicit_tag(0)),
                       field("responderID", &T::responderID), field("producedAt", &T::producedAt),
                       field("responses", &T::responses),
                       field("responseExtensions", &T::responseExtensions, explicit_tag(1)));
  }
};

// The signature covers tbsResponseData alone; signatureAlgorithm and certs travel beside it
// unsigned.
struct BasicOCSPResponse {
  ResponseData tbsResponseData;
  AlgorithmIdentifier signatureAlgorithm;
  BitString signature;
  std::optional<SequenceOf<Certificate>> certs;

  bool operator==(const BasicOCSPResponse&) const = default;
  static constexpr auto asn1_schema() {
    using T = BasicOCSPResponse;
    return sequence<T>("BasicOCSPResponse", field("tbsResponseData", &T::tbsResponseData),
                       field("signatureAlgorithm", &T::signatureAlgorithm),
                       field("signature", &T::signature),
                       field("certs", &T::certs, explicit_tag(0)));
  }
};

// The value of the acceptable-responses request extension.
using AcceptableResponses = SequenceOf<Oid>;

namespace oids {
// Compared with ResponseBytes::responseType. Its content octets are 2B 06 01 05 05 07 30 01 01,
// where 2B is 1 * 40 + 3.
inline constexpr OidLiteral kOcspBasic = oid_literal("1.3.6.1.5.5.7.48.1.1");
// Identifies an extension, sent in requestExtensions and returned in responseExtensions, that ties
// a response to its request.
inline constexpr OidLiteral kOcspNonce = oid_literal("1.3.6.1.5.5.7.48.1.2");
inline constexpr OidLiteral kOcspAcceptableResponses = oid_literal("1.3.6.1.5.5.7.48.1.4");
}  // namespace oids

}  // namespace asn1
