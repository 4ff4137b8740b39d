// The MAC half of the crypto service layer: generate and verify on a MAC
// context (type 8) whose key attribute holds the MAC key, and the MAC
// registry: DES CBC-MAC (algorithm 14), two-key triple-DES CBC-MAC (18) and
// MD5-MAC (7), all with 8-byte MACs (cipher/mac/).
//
// Every operation returns 0, or -1 with the code in the last-error word; the
// CSP handle is not examined. A verify that finds a different MAC returns -1
// and leaves the last-error word as it was.
//
// MD5-MAC keeps what its key derives in a state of the context's own, made
// by the init and released when the MAC ends: by a successful final, by any
// verify final, by a failing one-shot, or by the next init. A context freed
// with a MAC under way leaks that state: callers end every MAC they start.
#pragma once

#include <cstdint>

#include "cipher/csp/context.h"

struct CSP_MAC_DESCRIPTOR {
  uint32_t keyDataSize;  // least KeyData length: 128, 256, or 0 for any key bytes
  uint32_t chunkSize;    // bytes handed to the update slot at a time
  uint32_t macLength;
  // Prepares a new MAC; an algorithm that keeps state allocates it into
  // *state. 0, or -1 with the slot's code.
  int (*initSlot)(const CSSM_KEY* key, void** state, uint8_t* chunk, uint8_t* chaining);
  // Absorbs one chunk of chunkSize bytes. 0 or -1.
  int (*updateSlot)(const CSSM_KEY* key, void* state, uint8_t* chunk, uint8_t* chaining);
  // Absorbs the last `count` (< chunkSize) bytes and writes the MAC. 0, or
  // -1 with the slot's code; nothing is absorbed on failure.
  int (*finalSlot)(const CSSM_KEY* key, CSSM_DATA* mac, void* state, uint8_t* chunk, uint32_t count,
                   uint8_t* chaining);
  // As the final, then compares with the given MAC: 0 equal, -1 different.
  int (*verifySlot)(const CSSM_KEY* key, const CSSM_DATA* mac, void* state, uint8_t* chunk,
                    uint32_t count, uint8_t* chaining);
  // Frees what the init slot allocated; null for algorithms without state.
  void (*releaseSlot)(void* state);
};

const CSP_MAC_DESCRIPTOR* CSP_GetDESMacDescriptor();
const CSP_MAC_DESCRIPTOR* CSP_GetDES3MacDescriptor();
const CSP_MAC_DESCRIPTOR* CSP_GetMD5MacDescriptor();

// 0 and the descriptor of id 7, 14 or 18; another id: -1 with 1023.
int CSP_LookupMacDescriptor(uint32_t algorithmId, const CSP_MAC_DESCRIPTOR** out);

// Starts a MAC in the context, dropping one under way: 1027 no context (or
// a CSSM_CONTEXT given besides the handle); 1026 not a MAC context; 1036 no
// key attribute; 1032 no key, or for the CBC-MACs a key without key data or
// whose header has not BlobType 2, Format 0 and the context's AlgorithmType,
// or for MD5-MAC empty key data; 1041 a CBC-MAC key that is not a session
// key; 1023 unknown algorithm; 1031 CBC-MAC key data shorter than its
// schedules; 1010 no memory.
int CSP_GenerateMacInit(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context);
int CSP_VerifyMacInit(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context);

// Absorbs the buffers in order, every chunk as soon as it is complete.
// 1027; 1029 null array; 1030 count 0; 1046 a buffer without Data (the ones
// before it absorbed already); 1095 no MAC under way.
int CSP_GenerateMacUpdate(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_DATA* data,
                          uint32_t count);
int CSP_VerifyMacUpdate(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_DATA* data,
                        uint32_t count);

// Writes the 8-byte MAC into `mac`: a buffer of at least 128 bytes (1011
// when shorter) or an empty one (Length 0, Data null), which receives a new
// 8-byte C-heap block that the caller frees; Length becomes 8. 1027; 1029
// null `mac`; 1046 only one of Length and Data set; 1010; 1095 no MAC under
// way. A failed final changes nothing, so it may be repeated with a fit
// buffer; a successful one ends the MAC.
int CSP_GenerateMacFinal(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, CSSM_DATA* mac);

// Compares the MAC with the first 8 bytes of `mac` (a shorter one never
// matches) and ends the MAC, whatever the outcome. 1027; 1029 null `mac`;
// 1046 no Data; 1095 no MAC under way.
int CSP_VerifyMacFinal(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_DATA* mac);

// Init, update and final (verify) in turn, on a copy of `context` when one
// is given; -1 at the first failure, and the MAC is ended then too.
int CSP_GenerateMac(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context,
                    const CSSM_DATA* data, uint32_t count, CSSM_DATA* mac);
int CSP_VerifyMac(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context,
                  const CSSM_DATA* data, uint32_t count, const CSSM_DATA* mac);
