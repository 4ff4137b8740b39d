// The crypto library's last-error word. Every failing service operation
// stores one code here and returns -1; a success never clears it, so the
// word may hold the code of an earlier failure (10304 in particular, which
// attribute look-ups store for optional attributes too).
#pragma once

#include <cstdint>

inline constexpr uint32_t CSP_ERR_MEMORY = 1010;             // an allocation failed
inline constexpr uint32_t CSP_ERR_BUFFER_TOO_SMALL = 1011;   // the caller's buffer is too small
inline constexpr uint32_t CSP_ERR_UNKNOWN_ALGORITHM = 1023;  // no descriptor for the id
inline constexpr uint32_t CSP_ERR_CONTEXT_TYPE = 1026;       // wrong kind of context
inline constexpr uint32_t CSP_ERR_NO_CONTEXT = 1027;         // no working context
inline constexpr uint32_t CSP_ERR_NULL_POINTER = 1029;       // a required pointer is null
inline constexpr uint32_t CSP_ERR_ZERO_COUNT = 1030;         // a buffer count is zero
inline constexpr uint32_t CSP_ERR_MAC_KEY_SHORT = 1031;      // MAC key schedule too short
inline constexpr uint32_t CSP_ERR_KEY_UNUSABLE = 1032;       // no key data, or a header unfit
inline constexpr uint32_t CSP_ERR_NO_KEY = 1033;             // no CSSM_KEY given
inline constexpr uint32_t CSP_ERR_MODE = 1034;               // no mode, or one the algorithm lacks
inline constexpr uint32_t CSP_ERR_NO_KEY_ATTRIBUTE = 1036;   // no key attribute
inline constexpr uint32_t CSP_ERR_NO_SIGNATURE = 1039;       // no signature to verify
inline constexpr uint32_t CSP_ERR_KEY_CLASS = 1041;          // wrong key class
inline constexpr uint32_t CSP_ERR_IV = 1045;                 // IV missing or too short
inline constexpr uint32_t CSP_ERR_BAD_DATA = 1046;           // empty or inconsistent CSSM_DATA
inline constexpr uint32_t CSP_ERR_NO_OUTPUT_SIZE = 1047;     // no output-size attribute
inline constexpr uint32_t CSP_ERR_NO_BASE_KEY = 1048;        // no base key to derive from
inline constexpr uint32_t CSP_ERR_DH_FAILED = 1094;          // Diffie-Hellman computation failed
inline constexpr uint32_t CSP_ERR_SLOT_FAILED = 1095;        // an algorithm slot failed
inline constexpr uint32_t CSP_ERR_ATTRIBUTE_NOT_FOUND = 10304;

// Stores the code (one below 1000 with 2000 added) and returns -1, so a
// failing operation can end with `return CSP_SetLastError(code);`.
int CSP_SetLastError(uint32_t code);
uint32_t CSP_GetLastError();
