// The facades' use of the ASN.1 glue: a working world per operation, the
// one-shot encoding of a value by PDU number, and the runtime's diagnostic
// copied into the context's detail text.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "env/asn1_world.h"
#include "env/context.h"
#include "foundation/asn1/pdu_value.h"

namespace facade {

// A working world per operation (ok() is false without an environment:
// 10000 for the caller).
using WorkWorld = tk::WorkingWorld;

// The DER of a value of the PDU; null when it does not encode (the world
// holds the diagnostic).
std::optional<std::vector<uint8_t>> encode_pdu(T_CONTEXT* ctx, T_ASN1_WORLD* world, int pdu,
                                               const void* value);

// Replaces the context's detail text with the world's diagnostic (cut to
// fit).
void set_detail_text(T_CONTEXT* ctx, const T_ASN1_WORLD& world);

}  // namespace facade
