// The CMS and PKCS #7 family: content types, signed attributes, trust
// lists and the parameters of the CBC content ciphers.
#include "foundation/asn1/cms_enveloped.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/registry.h"
#include "foundation/asn1/trust_list.h"

namespace asn1 {

namespace {

using namespace pdu;

// Each row ties a C++ type to its number and its registered name. The numbers are plain ints, so a
// row that pairs a type with another type's constant has no type mismatch to give it away. Rows
// are in ascending order of number; 132 is absent because DigestInfo is in the X.509 table.
constexpr PduEntry kCmsPdus[] = {
    pdu_entry<ContentInfo>(kContentInfo, "ContentInfo"),
    pdu_entry<SignedDataCTL>(kSignedDataCTL, "SignedDataCTL"),
    pdu_entry<SignedData>(kSignedData, "SignedData"),
    pdu_entry<SignedAttributes>(kSignedAttributes, "SignedAttributes"),
    pdu_entry<EnvelopedData>(kEnvelopedData, "EnvelopedData"),
    pdu_entry<DigestedData>(kDigestedData, "DigestedData"),
    pdu_entry<EncryptedData>(kEncryptedData, "EncryptedData"),
    pdu_entry<AuthenticatedData>(kAuthenticatedData, "AuthenticatedData"),
    pdu_entry<SignedAndEnvelopedData>(kSignedAndEnvelopedData, "SignedAndEnvelopedData"),
    pdu_entry<MessageDigest>(kMessageDigest, "MessageDigest"),
    pdu_entry<CBCParameter>(kCBCParameter, "CBCParameter"),
    pdu_entry<RC2CBCParameter>(kRC2CBCParameter, "RC2CBCParameter"),
    pdu_entry<CertificateTrustList>(kCertificateTrustList, "CertificateTrustList"),
};

}  // namespace

// The span views the constant table itself, so it stays valid for the whole run.
std::span<const PduEntry> cms_pdus() { return kCmsPdus; }

}  // namespace asn1
