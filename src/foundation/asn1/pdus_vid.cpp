// The identity-check family: VID, its hash input, the identity data of a
// certificate and the encrypted random value.
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/registry.h"
#include "foundation/asn1/vid.h"

namespace asn1 {

namespace {

using namespace pdu;

constexpr PduEntry kVidPdus[] = {
    pdu_entry<VID>(kVID, "VID"),
    pdu_entry<HashContent>(kHashContent, "HashContent"),
    pdu_entry<EncryptedVID>(kEncryptedVID, "EncryptedVID"),
    pdu_entry<IdentifyData>(kIdentifyData, "IdentifyData"),
    pdu_entry<RandomNum>(kRandomNum, "RandomNum"),
};

}  // namespace

std::span<const PduEntry> vid_pdus() { return kVidPdus; }

}  // namespace asn1
