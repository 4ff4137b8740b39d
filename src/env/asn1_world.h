// The ASN.1 codec's world: the settings an operation runs with and the
// diagnostic text of its last failure. The environment keeps one template
// world; every operation works on a copy of it, so one failed operation
// never leaves state behind for the next.
#pragma once

#include <cstdint>

// Encoding-rules words of T_SetAsn1Flags.
inline constexpr uint32_t T_ASN1_RULES_DEFAULT = 0;
inline constexpr uint32_t T_ASN1_RULES_DER = 3;

inline constexpr uint32_t T_ASN1_DIAG_TEXT_SIZE = 512;

// Receives what T_PrintAsn1Value prints; null prints to the standard output.
typedef void (*T_ASN1_TRACE_FN)(void* user, const char* text);

struct T_ASN1_WORLD {
  uint32_t initialised;                  // nonzero once the codec set the world up
  uint32_t rules;                        // T_ASN1_RULES_*
  char diagText[T_ASN1_DIAG_TEXT_SIZE];  // NUL-terminated; empty after success
  T_ASN1_TRACE_FN trace;
  void* traceUser;
};

// Sets up a template world (what the runtime's initialisation does).
void TI_InitAsn1World(T_ASN1_WORLD* world);
// Ends a world; nothing it holds survives.
void TI_EndAsn1World(T_ASN1_WORLD* world);
