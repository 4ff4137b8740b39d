// Conversions between the big-endian octet strings that cross interfaces
// and the little-endian word arrays of the arithmetic, the encoding of
// points, and the hex reader of built-in constants.
#pragma once

#include <cstdint>

#include "pubkey/ec/ec_curves.h"

// Reads a big-endian string into little-endian words: the last four bytes
// form word 0, and leading bytes left over form the top, partial word.
// -1 for an empty string, -2 when it needs more than six words (nothing is
// written then). Mode 1 writes exactly six words, zeros above the value, and
// returns 6; any other mode writes only the words of the value and returns
// their count.
int EC_OctetsToWords(int mode, const EC_OCTETS* in, uint32_t* out);

// Writes count (1 to 6) words big-endian into out->Data and sets Length:
// count x 4 bytes, except that six words drop the leading zero bytes of the
// top word, at most three (so a binary-field element takes 21 bytes).
// 1, or -1 for any other count. out->Data must have room for 24 bytes.
int EC_WordsToOctets(int count, const uint32_t* in, EC_OCTETS* out);

// Point forms: 1 uncompressed, 2 compressed, 3 hybrid.
// Form 1 writes 04 || X || Y with fixed-width coordinates (43 bytes on the
// binary curves, 41 on secp160r1) into out->Data, sets Length and returns
// 1. The library writes no other form: 2 gives -1, 3 gives -2, anything
// else -3; an unknown curve gives -4. Nothing is written on failure.
int EC_EncodePoint(EC_CURVE_ID curve, int form, const EC_POINT* in, EC_OCTETS* out);

// Reads an uncompressed point of the curve: 04 || X || Y, exactly 43 bytes
// on the binary curves and 41 on secp160r1, each coordinate an element of
// the field (below 2^163, or below p). 1 on success. Failures write
// nothing: -1 for a compressed point (02), -2 for a hybrid one (06), -3 for
// any other first byte or an empty input, -4 for a wrong length or a
// coordinate outside the field, -5 for an unknown curve. 04 followed by
// zeros decodes to the point at infinity; whether a point lies on the curve
// is not checked here.
int EC_DecodePoint(EC_CURVE_ID curve, const EC_OCTETS* in, EC_POINT* out);

// The bytes written by a hex text, two digits (either case) a byte; a last
// lone digit is a byte of its own. *out receives a C-heap block of
// *count + 1 bytes (the last one zero), which the caller releases with
// free(). 0, or -1 for a character that is not a hex digit (nothing is
// allocated then).
int EC_HexToOctets(const char* text, uint8_t** out, int32_t* count);

// The hex and print utilities of the curve unit.
//
// As EC_HexToOctets, also returning the block (null on failure).
uint8_t* EC_HexToBytes(const char* text, uint8_t** out, int32_t* count);
// The bytes of a hex text into the caller's buffer of `capacity` bytes:
// 0 and *count set, or -1 (nothing written) for a bad digit or a text
// whose bytes do not fit.
int EC_HexToBytesInto(const char* text, uint8_t* buffer, int32_t capacity, int32_t* count);
// "%02X" per byte, NUL-terminated, in a new C-heap block of 2 count + 1
// characters at *out (released with free()). 0, or -1 for a negative count
// or no memory.
int EC_BytesToHex(const uint8_t* bytes, int32_t count, char** out);
// Standard output: the bytes as "%02X" each, then "\n".
void EC_PrintHex(const uint8_t* bytes, int32_t count);
// Standard output: the label (when not null), the integer's big-endian
// bytes through EC_PrintHex, and one more "\n" when lineEnd is set.
struct MP_INT;
void EC_PrintMP(const MP_INT* a, const char* label, int lineEnd);
// Standard output: the record's field description and its cofactor, a, b,
// base point and order in hex, one item a line.
struct EC_PARAMS;
void EC_PrintParams(const EC_PARAMS* params);
// A binary-field point in projective coordinates, six words each.
struct EC_PROJECTIVE_POINT {
  uint32_t x[6];
  uint32_t y[6];
  uint32_t z[6];
};
// Standard output: "x : ", "y : " and "z : ", each followed by the first
// 20 octets of the coordinate's words in memory order (the low octet of
// word 0 first) as "%02X" and a line end.
void EC_PrintProjectivePoint(const EC_PROJECTIVE_POINT* p);
