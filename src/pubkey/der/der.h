// The public-key library's own small DER codec: identifier and length
// octets, a SEQUENCE reading context, INTEGER contents as counted octet
// strings, the SEQUENCE-of-INTEGER forms of keys and signatures, and a
// simple element reader for walking a buffer.
//
// Every reader is bounded by the octets it is given: positions advance only
// on success, and nothing is read past the stated end.
#pragma once

#include <cstdint>

#include "env/cssm_data.h"
#include "pubkey/mp/mp_int.h"

inline constexpr int32_t DER_TYPE_INTEGER = 2;
inline constexpr int32_t DER_TYPE_NEG_INTEGER = 258;

// Results of DER_GetObject: flags of a good header, or the failure flag.
inline constexpr int DER_CONSTRUCTED = 0x20;
inline constexpr int DER_INDEFINITE = 1;
inline constexpr int DER_FAILED = 0x80;

inline constexpr int32_t DER_TAG_INTEGER = 2;
inline constexpr int32_t DER_TAG_SEQUENCE = 16;

// An INTEGER's content: the big-endian magnitude, with the sign in `type`.
// data comes from the C heap with one spare zero octet after the content;
// DER_StringFree wipes and frees it.
struct DER_STRING {
  int32_t length;
  int32_t type;  // DER_TYPE_INTEGER, or DER_TYPE_NEG_INTEGER for a negative value
  uint8_t* data;
  int32_t flags;
};

// The state of reading one SEQUENCE.
struct DER_CTX {
  const uint8_t* p;    // current position
  int32_t eos;         // end-of-contents seen
  int32_t inf;         // header flags: DER_CONSTRUCTED, DER_INDEFINITE
  int32_t tag;         // tag number of the header
  int32_t xclass;      // class bits of the header (0x00, 0x40, 0x80, 0xC0)
  int32_t slen;        // content octets not yet consumed
  const uint8_t* max;  // end of the input, null for an empty input
  const uint8_t* q;    // position before the element being read
  const uint8_t** pp;  // the caller's start position
};

// Reads identifier and length octets within max octets. Returns the flags
// (DER_CONSTRUCTED, plus DER_INDEFINITE for the indefinite form), or
// DER_FAILED when the input ends inside the header, the length exceeds the
// octets after the header, a tag number does not fit 31 bits, or a
// primitive element claims the indefinite form. *pp and the outputs are
// written only on success.
int DER_GetObject(const uint8_t** pp, int32_t* length, int32_t* tag, int32_t* xclass, int32_t max);
// Reads length octets within max octets: 0x80 alone is the indefinite form
// (*inf 1, *length 0); below 0x80 the octet is the length; else its low 7
// bits count the big-endian length octets that follow, and at least one
// octet must remain after them. 1, or 0 when the input ends too early or
// the length does not fit 31 bits.
int DER_GetLength(const uint8_t** pp, int32_t* inf, int32_t* length, int32_t max);
// 1 when remaining <= 0, or when the next two octets (within remaining)
// are end-of-contents (then *pp moves past them); else 0.
int DER_CheckEndOfContents(const uint8_t** pp, int32_t remaining);

// Writes an identifier (class bits, constructed flag, tag number) and the
// definite length octets at *pp and moves *pp past them. length >= 0.
void DER_PutObject(uint8_t** pp, int constructed, int32_t length, int32_t tag, int32_t xclass);
// Writes a definite length: one octet below 128, else 0x80 + n and the n
// big-endian octets (the fewest that hold it).
void DER_PutLength(uint8_t** pp, int32_t length);
// Octets of a whole element with `length` content octets; -1 when that
// does not fit 31 bits.
int32_t DER_ObjectSize(int constructed, int32_t length, int32_t tag);

// Reads a SEQUENCE header at ctx->p within *length octets. Fails (0) on a
// bad header or another tag; *length loses the header's octets; ctx->slen
// gets the content length (for the indefinite form, *length less the
// distance from *ctx->pp to ctx->p). 1 on success.
int DER_GetSequence(DER_CTX* ctx, int32_t* length);
// Ends the SEQUENCE: the indefinite form needs its end-of-contents octets;
// a definite SEQUENCE must have been consumed exactly (slen 0), an
// indefinite one not overrun (slen >= 0). 1 or 0.
int DER_FinishSequence(DER_CTX* ctx);

// Reads one element of tag number 2 within max octets into *a (a new
// string when *a is null; the old content is wiped and freed). Content with
// its top bit clear becomes type 2 without one leading 00 octet; with the
// top bit set, type 258 and the magnitude of the two's-complement value
// (one leading FF dropped first). 1 and *pp moved past the element; -1 on a
// bad header, another tag, the indefinite form or no memory.
int DER_DecodeInteger(DER_STRING** a, const uint8_t** pp, int32_t max);
// Writes tag, length and two's-complement content of the string at *pp
// (when pp is not null, moving it) and returns the element's octet count:
// type 2 gets a 00 in front of a first octet above 0x7F; type 258 gets an
// FF in front when the magnitude needs it; an empty string is written as 00.
int32_t DER_EncodeInteger(const DER_STRING* a, uint8_t** pp);
// A new empty string of the given type (null when memory is exhausted).
DER_STRING* DER_StringNew(int32_t type);
// Wipes and frees the content and the string; null is ignored.
void DER_StringFree(DER_STRING* a);
// Replaces the content of a string with a copy of `length` octets (and
// the spare zero octet), wiping the old one; the type stays. 1, or 0 for
// a null string, a negative length or no memory (the string unchanged).
int DER_StringSet(DER_STRING* a, const uint8_t* data, int32_t length);
// Sets a string to a 32-bit value: its magnitude in the fewest big-endian
// octets (one 00 octet for zero), type 258 for a negative value, else 2.
// 1, or 0 as DER_StringSet.
int DER_IntegerSetLong(DER_STRING* a, int32_t value);
// Reads an INTEGER as DER_DecodeInteger does, but as an unsigned value:
// the content octets as they stand, one leading 00 octet dropped when
// more follow, type 2 whatever the top bit.
int DER_DecodeUnsignedInteger(DER_STRING** a, const uint8_t** pp, int32_t max);

// Reads a SEQUENCE of `count` INTEGERs from `length` octets into the
// members in order (a null member is read and skipped); an INTEGER's sign is
// ignored. Fails (0) at the first bad element, at a member's capacity, or
// when the SEQUENCE holds anything more. Members read before a failure keep
// their values. 1 on success.
int DER_DecodeIntegers(const uint8_t* der, int32_t length, MP_INT* const* members, int32_t count);
// Writes the SEQUENCE of the members' magnitudes as INTEGERs at out (when
// not null) and returns its octet count; -1 for a member beyond the
// arithmetic's largest value.
int32_t DER_EncodeIntegers(const MP_INT* const* members, int32_t count, uint8_t* out);

// Reads the element at *position of buffer[0..length-1]: the content of an
// INTEGER (0x02), OCTET STRING (0x04) or OBJECT IDENTIFIER (0x06), or the
// whole element of a PrintableString (0x13) or UTF8String (0x0C), into a new
// C-heap block in *out, moving *position past it (1). A SEQUENCE (0x30) or
// SET (0x31) header is stepped into and the first element inside read. A
// NULL (0x05) returns 5 with *position at it. Anything else, a length
// beyond the buffer, or no memory: -1, *position unchanged.
int BER_ReadElement(const uint8_t* buffer, int32_t length, CSSM_DATA* out, int32_t* position);
// Reads length octets at *position: the short form, or 0x81 to 0x84 and one
// to four big-endian octets. 1 and *position moved; -1 for the indefinite
// form, longer forms, a value beyond 31 bits, or the buffer's end.
int BER_ReadLength(const uint8_t* buffer, int32_t length, int32_t* outLength, int32_t* position);

// Octets of the DER length form of `length` (>= 0): 1 below 128, else
// 1 + the fewest octets that hold it.
int32_t BER_LengthSize(int32_t length);
// Writes that length form at out and returns its octet count.
int32_t BER_WriteLength(uint8_t* out, int32_t length);
// A whole element in a new C-heap block in *out: the identifier octet, the
// DER length of `length` and the content octets. 1, or -1 for a negative
// length, a size beyond 31 bits or no memory (*out untouched).
int BER_BuildElement(uint8_t identifier, const uint8_t* content, int32_t length, CSSM_DATA* out);
