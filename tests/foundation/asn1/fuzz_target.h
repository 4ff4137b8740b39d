// One fuzz input through the decoders of material that comes from outside:
// whatever decodes must encode, decode back to an equal value and encode
// to the same bytes again, and so must the values it carries; a broken
// invariant aborts. One entry per family, each a libFuzzer target of its
// own and a kept corpus that the tests replay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/asn1/reader.h"

// Certificates, revocation lists and PKCS#8 keys (also through the glue).
void asn1_fuzz_one(const uint8_t* data, std::size_t size);
// CMS and PKCS#7 messages, read as the toolkit reads them: a ContentInfo
// and its content, or a bare SignedData, EnvelopedData or
// SignedAndEnvelopedData.
void cms_fuzz_one(const uint8_t* data, std::size_t size);
// OCSP responses down to the signed response data.
void ocsp_fuzz_one(const uint8_t* data, std::size_t size);
// PKCS#12 files down to the bags.
void pkcs12_fuzz_one(const uint8_t* data, std::size_t size);
// CMP messages, their protected part and their certificate requests.
void cmp_fuzz_one(const uint8_t* data, std::size_t size);

// Shared by the families.
void fuzz_require(bool condition);
// Decodes `input` as the PDU; when it decodes, checks the invariants.
void fuzz_round_trip(int pdu, asn1::ByteView input);
