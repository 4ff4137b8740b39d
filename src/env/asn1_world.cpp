/*
 * Prepares and clears a world by zeroing it whole, which also empties the diagnostic text and
 * removes the trace function.
 */
#include "env/asn1_world.h"

#include <cstring>

void TI_InitAsn1World(T_ASN1_WORLD* world) {
  std::memset(world, 0, sizeof *world);
  world->initialised = 1;
  world->rules = T_ASN1_RULES_DEFAULT;
}

void TI_EndAsn1World(T_ASN1_WORLD* world) { std::memset(world, 0, sizeof *world); }
