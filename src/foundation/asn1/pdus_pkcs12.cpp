// The PKCS #12 family: the file, its safes and bags, and the two OCTET
// STRING values of its attributes and certificate bags.
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pkcs12.h"
#include "foundation/asn1/registry.h"

namespace asn1 {

namespace {

using namespace pdu;

constexpr PduEntry kPkcs12Pdus[] = {
    pdu_entry<PFX>(kPFX, "PFX"),
    pdu_entry<AuthenticatedSafe>(kAuthenticatedSafe, "AuthenticatedSafe"),
    pdu_entry<SafeContents>(kSafeContents, "SafeContents"),
    pdu_entry<CertBag>(kCertBag, "CertBag"),
    pdu_entry<LocalKeyId>(kLocalKeyId, "LocalKeyId-WITH-SYNTAX"),
    pdu_entry<X509CertificateOctetString>(kX509CertificateOctetString,
                                          "X509Certificate-octetString"),
};

}  // namespace

std::span<const PduEntry> pkcs12_pdus() { return kPkcs12Pdus; }

}  // namespace asn1
