// The CRMF and CMP family: certificate requests and their controls, and
// the CMP message with the part its protection covers.
#include "foundation/asn1/cmp.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/registry.h"

namespace asn1 {

namespace {

using namespace pdu;

constexpr PduEntry kCmpPdus[] = {
    pdu_entry<CertReqMessages>(kCertReqMessages, "CertReqMessages"),
    pdu_entry<CertReqMsg>(kCertReqMsg, "CertReqMsg"),
    pdu_entry<CertRequest>(kCertRequest, "CertRequest"),
    pdu_entry<Controls>(kControls, "Controls"),
    pdu_entry<POPOSigningKeyInput>(kPOPOSigningKeyInput, "POPOSigningKeyInput"),
    pdu_entry<PBMParameter>(kPBMParameter, "PBMParameter"),
    pdu_entry<RegToken>(kRegToken, "RegToken"),
    pdu_entry<Authenticator>(kAuthenticator, "Authenticator"),
    pdu_entry<PKIArchiveOptions>(kPKIArchiveOptions, "PKIArchiveOptions"),
    pdu_entry<OldCertId>(kOldCertId, "OldCertId"),
    pdu_entry<ProtocolEncrKey>(kProtocolEncrKey, "ProtocolEncrKey"),
    pdu_entry<PKIMessage>(kPKIMessage, "PKIMessage"),
    pdu_entry<ProtectedPart>(kProtectedPart, "ProtectedPart"),
};

}  // namespace

std::span<const PduEntry> cmp_pdus() { return kCmpPdus; }

}  // namespace asn1
