/*
 * Hashes data in three calls on one crypto context: init picks a descriptor by algorithm id and
 * has its init slot make a state, update feeds buffers to that state, and final writes the digest
 * and releases the state. Descriptor and state stay in the context between the calls, so all three
 * must be given the same handle. A refusal is returned as -1, with the reason in the last-error
 * word.
 */
#include "cipher/csp/digest_service.h"

#include <cstdlib>
#include <span>

#include "cipher/base/last_error.h"

namespace {

// end_digest clears the state but not the descriptor, so a descriptor alone does not mean that a
// digest is running.
bool digest_under_way(const CSP_CONTEXT* context) {
  return context->digestDescriptor != nullptr && context->algorithmState != nullptr;
}

}  // namespace

namespace csp {

void end_digest(CSP_CONTEXT* context) {
  HASH_CspRelease(context->algorithmState);
  context->algorithmState = nullptr;
}

int start_digest(CSP_CONTEXT* context) {
  const CSP_DIGEST_DESCRIPTOR* descriptor = nullptr;
  // The look-up comes before anything is dropped, so an unknown id leaves a running digest intact.
  if (CSP_LookupDigestDescriptor(context->header.AlgorithmType, &descriptor) != 0) return -1;
  if (digest_under_way(context)) end_digest(context);
  context->digestDescriptor = descriptor;
  void* state = nullptr;
  // The state is stored in the context only after the slot succeeds.
  if (descriptor->initSlot(&state, context->header.AlgorithmType) != 0) {
    return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  }
  context->algorithmState = state;
  return 0;
}

}  // namespace csp

int CSP_DigestDataInit(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* given) {
  CSP_CONTEXT* context = csp::staged_context(handle, given);
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  if (context->header.ContextType != CSSM_ALGCLASS_DIGEST) {
    return CSP_SetLastError(CSP_ERR_CONTEXT_TYPE);
  }
  return csp::start_digest(context);
}

int CSP_DigestDataUpdate(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_DATA* data,
                         uint32_t count) {
  CSP_CONTEXT* context = CSP_GetContext(handle);
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  if (data == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  if (count == 0) return CSP_SetLastError(CSP_ERR_ZERO_COUNT);
  for (const CSSM_DATA& buffer : std::span(data, count)) {
    if (buffer.Data == nullptr) return CSP_SetLastError(CSP_ERR_BAD_DATA);
    // Tested per buffer, after the null check, so null Data is reported ahead of a missing digest.
    if (!digest_under_way(context) ||
        context->digestDescriptor->updateSlot(&buffer, context->algorithmState,
                                              context->header.AlgorithmType) != 0) {
      return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
    }
  }
  return 0;
}

int CSP_DigestDataFinal(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, CSSM_DATA* digest) {
  CSP_CONTEXT* context = CSP_GetContext(handle);
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  if (digest == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  if (!digest_under_way(context)) return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  const uint32_t length = context->digestDescriptor->digestLength;

  // For a 20-byte digest, Length 0 with null Data gets a new block, Length 19 is refused and 20 or
  // more is accepted.
  const bool allocate = digest->Length == 0 && digest->Data == nullptr;
  if (allocate) {
    digest->Data = static_cast<uint8_t*>(std::calloc(length, 1));
    if (digest->Data == nullptr) return CSP_SetLastError(CSP_ERR_MEMORY);
  } else if (digest->Length == 0 || digest->Data == nullptr) {
    return CSP_SetLastError(CSP_ERR_BAD_DATA);
  } else if (digest->Length < length) {
    return CSP_SetLastError(CSP_ERR_BUFFER_TOO_SMALL);
  }

  if (context->digestDescriptor->finalSlot(digest, context->algorithmState,
                                           context->header.AlgorithmType) != 0) {
    // Only a block allocated here is freed; a buffer that came in stays with the caller.
    if (allocate) {
      std::free(digest->Data);
      *digest = CSSM_DATA{};
    }
    return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  }
  csp::end_digest(context);
  return 0;
}
