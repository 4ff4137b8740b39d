// The OCSP family: requests, responses and the acceptable-responses
// extension value.
#include "foundation/asn1/ocsp.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/registry.h"

namespace asn1 {

namespace {

using namespace pdu;

// An OCSPResponse carries its BasicOCSPResponse as the contents of an OCTET STRING, so reading the
// inner one takes a second decode under its own number.
constexpr PduEntry kOcspPdus[] = {
    pdu_entry<OCSPRequest>(kOCSPRequest, "OCSPRequest"),
    pdu_entry<TBSRequest>(kTBSRequest, "TBSRequest"),
    pdu_entry<OCSPResponse>(kOCSPResponse, "OCSPResponse"),
    pdu_entry<BasicOCSPResponse>(kBasicOCSPResponse, "BasicOCSPResponse"),
    pdu_entry<ResponseData>(kResponseData, "ResponseData"),
    pdu_entry<AcceptableResponses>(kAcceptableResponses, "AcceptableResponses"),
};

}  // namespace

// Views the static table; the length follows from its rows.
std::span<const PduEntry> ocsp_pdus() { return kOcspPdus; }

}  // namespace asn1
