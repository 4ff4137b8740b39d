// The PrivateKeyInfo inside a protected key: built from key octets, the
// key algorithm of the verification context and the VID random value R;
// read back into key octets, R and the recorded key algorithm.
#pragma once

#include <cstdint>
#include <span>

#include "env/asn1_world.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/asn1/pkcs_keys.h"
#include "storage/keys/key_blocks_internal.h"

namespace tk::keys {

// The DER PrivateKeyInfo {0, algorithm by the context's key algorithm and
// curve, privateKey, randomNum R when R is not empty, then the further
// attributes given}. 0; 60004 an EC key on a curve without a named-curve
// identifier; 10001 (the codec's text in the detail text).
int build_private_key_info(T_VERIFY_CONTEXT* vctx, std::span<const uint8_t> key,
                           std::span<const uint8_t> random, SecretBytes& der,
                           std::span<const asn1::Attribute> further = {});

// Decodes a DER PrivateKeyInfo. 0, or 10002 with the codec's text.
int decode_private_key_info(T_CONTEXT* ctx, std::span<const uint8_t> der,
                            asn1::PrivateKeyInfo& out);

// Records the key's algorithm, curve and (when there are any) parameters in
// the verification context; an algorithm the toolkit does not know changes
// nothing.
void record_key_algorithm(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world,
                          const asn1::AlgorithmIdentifier& algorithm);

// R of the first attribute when it is randomNum with a value that decodes;
// false (nothing written) otherwise.
bool random_of(const asn1::PrivateKeyInfo& info, SecretBytes& random);
// R of one attribute, on the same terms.
bool random_of_attribute(const asn1::Attribute& attribute, SecretBytes& random);

using WorkingWorld = tk::WorkingWorld;

}  // namespace tk::keys
