// ASN.1 identifiers as one word: the class and the constructed bit in the
// top byte, the tag number in the low 29 bits. One word compares, switches
// and prints easily, and a type's "natural" tag is a constant.
#pragma once

#include <cstdint>
#include <string>

namespace asn1 {

using Tag = uint32_t;

inline constexpr Tag kConstructed = 0x20u << 24;
inline constexpr Tag kClassMask = 0xC0u << 24;
inline constexpr Tag kUniversal = 0;
inline constexpr Tag kApplication = 0x40u << 24;
inline constexpr Tag kContext = 0x80u << 24;
inline constexpr Tag kPrivate = 0xC0u << 24;
inline constexpr Tag kNumberMask = (1u << 29) - 1;

// Universal 0 is the end-of-contents marker, never the tag of a type, so it
// doubles as "no single tag" (CHOICE and open types).
inline constexpr Tag kNoTag = 0;

inline constexpr Tag kTagBoolean = 1;
inline constexpr Tag kTagInteger = 2;
inline constexpr Tag kTagBitString = 3;
inline constexpr Tag kTagOctetString = 4;
inline constexpr Tag kTagNull = 5;
inline constexpr Tag kTagOid = 6;
inline constexpr Tag kTagEnumerated = 10;
inline constexpr Tag kTagUtf8String = 12;
inline constexpr Tag kTagSequence = 16 | kConstructed;
inline constexpr Tag kTagSet = 17 | kConstructed;
inline constexpr Tag kTagNumericString = 18;
inline constexpr Tag kTagPrintableString = 19;
inline constexpr Tag kTagTeletexString = 20;
inline constexpr Tag kTagVideotexString = 21;
inline constexpr Tag kTagIa5String = 22;
inline constexpr Tag kTagUtcTime = 23;
inline constexpr Tag kTagGeneralizedTime = 24;
inline constexpr Tag kTagGraphicString = 25;
inline constexpr Tag kTagVisibleString = 26;
inline constexpr Tag kTagGeneralString = 27;
inline constexpr Tag kTagUniversalString = 28;
inline constexpr Tag kTagBmpString = 30;

// Same class and number; the constructed bit is a property of one
// encoding (BER strings may come either way), not of the tag.
constexpr bool same_tag(Tag a, Tag b) { return ((a ^ b) & ~kConstructed) == 0; }

constexpr Tag tag_number(Tag t) { return t & kNumberMask; }

// "0x30" for a one-octet identifier, "[3]", "[APPLICATION 32]" and so on
// otherwise: what a diagnostic shows of a tag.
std::string describe_tag(Tag t);

}  // namespace asn1
