// The digest service of the crypto service layer: init, update and final on
// a digest context (type 5), and the hash registry behind it. One static
// descriptor per digest; all nine share the three slots, which choose the
// core by the algorithm id they are given. The signature ids 42, 43, 49, 81
// and 90 stand for their digests (MD5, MD2, SHA-1, SHA-1, HAS-160).
#pragma once

#include <cstdint>

#include "cipher/csp/context.h"

struct CSP_DIGEST_DESCRIPTOR {
  uint32_t digestLength;
  // Creates and initialises the algorithm state. 0, or -1.
  int (*initSlot)(void** state, uint32_t algorithmId);
  // Hashes the input's Length bytes at Data. 0, or -1.
  int (*updateSlot)(const CSSM_DATA* input, void* state, uint32_t algorithmId);
  // Writes the digest at the output's Data (digestLength bytes of room) and
  // sets its Length. The state is spent but not released. 0, or -1.
  int (*finalSlot)(CSSM_DATA* output, void* state, uint32_t algorithmId);
};

const CSP_DIGEST_DESCRIPTOR* CSP_GetMD2DigestDescriptor();
const CSP_DIGEST_DESCRIPTOR* CSP_GetMD4DigestDescriptor();
const CSP_DIGEST_DESCRIPTOR* CSP_GetMD5DigestDescriptor();
const CSP_DIGEST_DESCRIPTOR* CSP_GetSHA1DigestDescriptor();
const CSP_DIGEST_DESCRIPTOR* CSP_GetRIPEMD160DigestDescriptor();
const CSP_DIGEST_DESCRIPTOR* CSP_GetHAS160DigestDescriptor();
const CSP_DIGEST_DESCRIPTOR* CSP_GetSHA256DigestDescriptor();
const CSP_DIGEST_DESCRIPTOR* CSP_GetSHA384DigestDescriptor();
const CSP_DIGEST_DESCRIPTOR* CSP_GetSHA512DigestDescriptor();

// 0 and the descriptor of a digest id or signature id; another id: -1 with
// 1023 and *out untouched.
int CSP_LookupDigestDescriptor(uint32_t algorithmId, const CSP_DIGEST_DESCRIPTOR** out);

// The slots. Init allocates the state (C heap) and fails only when memory
// is exhausted or the id is unknown; update and final fail for a missing
// state or input, or a state made for another digest.
int HASH_CspInit(void** state, uint32_t algorithmId);
int HASH_CspUpdate(const CSSM_DATA* input, void* state, uint32_t algorithmId);
int HASH_CspFinal(CSSM_DATA* output, void* state, uint32_t algorithmId);
// Wipes and frees a state made by HASH_CspInit; null is ignored.
void HASH_CspRelease(void* state);

// Every operation returns 0, or -1 with the code in the last-error word;
// the CSP handle is not examined.
//
// Looks the context's AlgorithmType up and starts a digest in the context
// (1027 no context, or a CSSM_CONTEXT given besides the handle; 1026 not a
// digest context; 1023 unknown id; 1095 the state cannot be made). A digest
// already under way in the context is dropped.
int CSP_DigestDataInit(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context);
// Hashes the buffers in order (1027; 1029 null array; 1030 count 0; 1046 a
// buffer with null Data, the ones before it hashed already; 1095 no digest
// under way).
int CSP_DigestDataUpdate(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_DATA* data,
                         uint32_t count);
// Writes the digest and its length into `digest` and ends the digest.
// `digest` is a buffer of at least the digest length (1011 when shorter), or
// empty (Length 0, Data null): it then receives a new C-heap block of the
// digest length, which the caller frees. 1027; 1029 null `digest`; 1046 only
// one of Length and Data set; 1010 no memory; 1095 no digest under way. On
// failure the digest stays under way and `digest` as it was. A context freed
// with a digest under way leaks its state: callers end every digest they
// start with a final, also after a failed update.
int CSP_DigestDataFinal(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, CSSM_DATA* digest);

namespace csp {

// What the digest init does after its context-type check, for the
// operations that hash on a context of another type (signatures): looks the
// AlgorithmType up (1023) and starts a digest in the context, dropping one
// under way (1095 when the state cannot be made). 0, or -1.
int start_digest(CSP_CONTEXT* context);
// Drops the digest under way in the context, if any.
void end_digest(CSP_CONTEXT* context);

}  // namespace csp
