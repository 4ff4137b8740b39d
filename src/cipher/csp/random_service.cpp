/*
 * Answers a random-generation request by taking the byte count from the context's output-size
 * attribute and the generator from its AlgorithmType. The id is looked up in a static table of
 * getters, and the descriptor's slot then fills the output through one helper that both generators
 * share. The context is checked before the output and the output before the algorithm, so the
 * first failure in that order sets the last error.
 */
#include "cipher/csp/random_service.h"

#include "cipher/base/last_error.h"
#include "cipher/csp/registry.h"
#include "cipher/random/rng.h"

namespace {

constexpr uint32_t kHashChainKind = 0;
constexpr uint32_t kBlockCipherKind = 1;

// Returns -1 for a null output without setting the last error; CSP_GenerateRandom supplies the
// code when a slot fails.
int generate(CSSM_DATA* output, uint32_t kind) {
  if (output == nullptr) return -1;
  if (kind == kHashChainKind) {
    RNG_HashGenerate(output->Data, output->Length);
  } else {
    RNG_X917Generate(output->Data, output->Length);
  }
  return 0;
}

constexpr CSP_RANDOM_DESCRIPTOR kMD5Random = {MD5Random_CspGenerate};
constexpr CSP_RANDOM_DESCRIPTOR kDESRandom = {DESRandom_CspGenerate};

}  // namespace

int MD5Random_CspGenerate(CSSM_DATA* output) { return generate(output, kHashChainKind); }
int DESRandom_CspGenerate(CSSM_DATA* output) { return generate(output, kBlockCipherKind); }

const CSP_RANDOM_DESCRIPTOR* CSP_GetMD5RandomDescriptor() { return &kMD5Random; }
const CSP_RANDOM_DESCRIPTOR* CSP_GetDESRandomDescriptor() { return &kDESRandom; }

namespace {

constexpr csp::DescriptorRow<CSP_RANDOM_DESCRIPTOR> kRandomTable[] = {
    {CSSM_ALGID_MD5Random, CSP_GetMD5RandomDescriptor},
    {CSSM_ALGID_DESRandom, CSP_GetDESRandomDescriptor},
};

}  // namespace

int CSP_LookupRandomDescriptor(uint32_t algorithmId, const CSP_RANDOM_DESCRIPTOR** out) {
  return csp::lookup_descriptor(kRandomTable, algorithmId, out);
}

int CSP_GenerateRandom(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* given,
                       CSSM_DATA* output) {
  const csp::OneShotContext working(handle, given);
  CSP_CONTEXT* context = working.get();
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  if (context->header.ContextType != CSSM_ALGCLASS_RANDOMGEN) {
    return CSP_SetLastError(CSP_ERR_CONTEXT_TYPE);
  }
  const CSSM_CONTEXT_ATTRIBUTE* size =
      CSP_FindContextAttribute(context, CSSM_ATTRIBUTE_OUTPUT_SIZE);
  if (size == nullptr) return CSP_SetLastError(CSP_ERR_NO_OUTPUT_SIZE);
  if (output == nullptr || output->Data == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  const uint32_t requested = size->Attribute.Uint32;
  if (output->Length < requested) return CSP_SetLastError(CSP_ERR_BAD_DATA);
  const CSP_RANDOM_DESCRIPTOR* descriptor = nullptr;
  if (CSP_LookupRandomDescriptor(context->header.AlgorithmType, &descriptor) != 0) return -1;
  // The slot fills Length bytes, so Length is cut to the requested size first: a 64-byte buffer
  // with an output size of 20 gets 20 bytes and Length 20. The refusals above leave Length as it
  // was.
  output->Length = requested;
  if (descriptor->generateSlot(output) != 0) return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  return 0;
}
