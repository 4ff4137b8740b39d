/*
 * Computes and checks message authentication codes on a crypto context, either in init, update and
 * final steps or in one call. Start checks the context and its key and has the algorithm's init
 * slot make a state; update gathers input into full chunks for the update slot; the final step
 * passes the remaining bytes to the final or verify slot. Chunk buffer, byte count, chaining
 * value, state and descriptor all live in the context, and a non-null descriptor marks a MAC as
 * under way. Generating and verifying differ only in the final step.
 */
#include "cipher/csp/mac_service.h"

#include <cstring>
#include <span>

#include "cipher/base/key_data.h"
#include "cipher/base/last_error.h"
#include "cipher/block64/des.h"
#include "cipher/csp/registry.h"
#include "cipher/mac/cbc_mac.h"
#include "cipher/mac/mac_output_internal.h"
#include "cipher/mac/md5_mac.h"

namespace {

using cipher::mac::kServiceMacLength;

// The two DES descriptors have no release slot, so end_mac merely forgets their state.
constexpr CSP_MAC_DESCRIPTOR kDesMac = {
    sizeof(DES_KEY_SCHEDULE), CBCMAC_CHUNK_SIZE, kServiceMacLength, DES_CspMacInit,
    DES_CspMacUpdate,         DES_CspMacFinal,   DES_CspMacVerify,  nullptr};
constexpr CSP_MAC_DESCRIPTOR kDes3Mac = {
    sizeof(DES3_KEY_SCHEDULE2), CBCMAC_CHUNK_SIZE, kServiceMacLength, DES3_CspMacInit,
    DES3_CspMacUpdate,          DES3_CspMacFinal,  DES3_CspMacVerify, nullptr};
// The first value is 0 where the DES rows give a key schedule size, as this key is raw bytes. This
// is the one descriptor with a release slot.
constexpr CSP_MAC_DESCRIPTOR kMd5Mac = {0,
                                        MD5MAC_CHUNK_SIZE,
                                        kServiceMacLength,
                                        MD5MAC_CspInit,
                                        MD5MAC_CspUpdate,
                                        MD5MAC_CspFinal,
                                        MD5MAC_CspVerify,
                                        MD5MAC_CspRelease};

}  // namespace

const CSP_MAC_DESCRIPTOR* CSP_GetDESMacDescriptor() { return &kDesMac; }
const CSP_MAC_DESCRIPTOR* CSP_GetDES3MacDescriptor() { return &kDes3Mac; }
const CSP_MAC_DESCRIPTOR* CSP_GetMD5MacDescriptor() { return &kMd5Mac; }

namespace {

// In a MAC context these ids select the MAC built on the algorithm, so the MD5 id means the MD5
// MAC here and not the plain digest.
constexpr csp::DescriptorRow<CSP_MAC_DESCRIPTOR> kMacTable[] = {
    {CSSM_ALGID_MD5, CSP_GetMD5MacDescriptor},
    {CSSM_ALGID_DES, CSP_GetDESMacDescriptor},
    {CSSM_ALGID_3DES_2KEY_EDE, CSP_GetDES3MacDescriptor},
};

// Drops the MAC under way in the context, if any.
void end_mac(CSP_CONTEXT* context) {
  const CSP_MAC_DESCRIPTOR* descriptor = context->macDescriptor;
  if (descriptor == nullptr) return;
  // The state is released through the descriptor that made it, so this must happen before either
  // pointer is cleared.
  if (descriptor->releaseSlot != nullptr) descriptor->releaseSlot(context->algorithmState);
  context->algorithmState = nullptr;
  context->macDescriptor = nullptr;
  context->bufferedCount = 0;
}

// 0, or the code that refuses the key for the context's algorithm.
uint32_t key_refusal(const CSSM_KEY* key, uint32_t algorithmId) {
  if (key == nullptr) return CSP_ERR_KEY_UNUSABLE;
  if (algorithmId == CSSM_ALGID_MD5) return 0;  // raw key bytes, checked by the slot
  // The order decides which code is reported: a key that does not fit the algorithm is called
  // unusable before its class is looked at.
  if (!csp::plain_key_for(key, algorithmId)) return CSP_ERR_KEY_UNUSABLE;
  if (key->KeyHeader.KeyClass != CSSM_KEYCLASS_SESSION_KEY) return CSP_ERR_KEY_CLASS;
  return 0;
}

// Shared by generate and verify, stepwise and one-shot. The context may be null, so callers can
// pass on a failed look-up directly.
int start(CSP_CONTEXT* context) {
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  context->bufferedCount = 0;
  if (context->header.ContextType != CSSM_ALGCLASS_MAC) {
    return CSP_SetLastError(CSP_ERR_CONTEXT_TYPE);
  }
  // The old MAC is dropped only once the context type is accepted, but before the key is examined.
  // A missing or refused key therefore leaves no MAC under way, and updates fail until a start
  // succeeds.
  end_mac(context);
  const CSSM_CONTEXT_ATTRIBUTE* keyAttribute =
      CSP_FindContextAttribute(context, CSSM_ATTRIBUTE_KEY);
  if (keyAttribute == nullptr) return CSP_SetLastError(CSP_ERR_NO_KEY_ATTRIBUTE);
  const CSSM_KEY* key = keyAttribute->Attribute.Key;
  if (const uint32_t code = key_refusal(key, context->header.AlgorithmType)) {
    return CSP_SetLastError(code);
  }
  const CSP_MAC_DESCRIPTOR* descriptor = nullptr;
  if (CSP_LookupMacDescriptor(context->header.AlgorithmType, &descriptor) != 0) return -1;
  void* state = nullptr;
  // No error code is set here when the slot fails. State and descriptor are stored only after
  // success, so a failed init leaves nothing for end_mac to release.
  if (descriptor->initSlot(key, &state, context->buffer, context->chaining) != 0) return -1;
  context->algorithmState = state;
  context->macDescriptor = descriptor;
  return 0;
}

int update(CSP_CONTEXT* context, const CSSM_DATA* data, uint32_t count) {
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  if (data == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  if (count == 0) return CSP_SetLastError(CSP_ERR_ZERO_COUNT);
  // The first buffer is tested ahead of the descriptor, so null Data there is reported even when
  // no MAC is under way.
  if (data[0].Data == nullptr) return CSP_SetLastError(CSP_ERR_BAD_DATA);
  const CSP_MAC_DESCRIPTOR* descriptor = context->macDescriptor;
  if (descriptor == nullptr) return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  // The key is fetched from the context again for each call, so it must stay in place and
  // unchanged until the final step.
  const CSSM_KEY* key = csp::context_key(context);
  const uint32_t chunk = descriptor->chunkSize;
  for (const CSSM_DATA& buffer : std::span(data, count)) {
    if (buffer.Data == nullptr) return CSP_SetLastError(CSP_ERR_BAD_DATA);
    const uint8_t* p = buffer.Data;
    uint32_t left = buffer.Length;
    // Were the chunk 64 bytes with 10 already buffered, an input of 120 would give 54 bytes to
    // fill the first chunk, 64 for a second, and leave 2 buffered. A chunk is processed as soon as
    // it is full, so a successful update leaves fewer bytes than a chunk.
    while (context->bufferedCount + left >= chunk) {
      const uint32_t take = chunk - context->bufferedCount;
      // Whole chunks are copied too, because the update slot is given the context's buffer and not
      // the caller's memory.
      std::memcpy(context->buffer + context->bufferedCount, p, take);
      p += take;
      left -= take;
      if (descriptor->updateSlot(key, context->algorithmState, context->buffer,
                                 context->chaining) != 0) {
        return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
      }
      context->bufferedCount = 0;
    }
    // The rest is kept for the next buffer or the final step, so how the message is split into
    // buffers does not change the chunks.
    std::memcpy(context->buffer + context->bufferedCount, p, left);
    context->bufferedCount += left;
  }
  return 0;
}

int generate_final(CSP_CONTEXT* context, CSSM_DATA* mac) {
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  if (mac == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  // Length and Data must be both set or both empty; exactly one of them is refused.
  if ((mac->Length == 0) != (mac->Data == nullptr)) return CSP_SetLastError(CSP_ERR_BAD_DATA);
  const CSP_MAC_DESCRIPTOR* descriptor = context->macDescriptor;
  if (descriptor == nullptr) return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  // The bytes still buffered go to the slot with their count, which may be 0. If the slot fails,
  // the MAC stays under way.
  if (descriptor->finalSlot(csp::context_key(context), mac, context->algorithmState,
                            context->buffer, context->bufferedCount, context->chaining) != 0) {
    return -1;
  }
  end_mac(context);
  return 0;
}

int verify_final(CSP_CONTEXT* context, const CSSM_DATA* mac) {
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  if (mac == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  if (mac->Data == nullptr) return CSP_SetLastError(CSP_ERR_BAD_DATA);
  const CSP_MAC_DESCRIPTOR* descriptor = context->macDescriptor;
  if (descriptor == nullptr) return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  const int result =
      descriptor->verifySlot(csp::context_key(context), mac, context->algorithmState,
                             context->buffer, context->bufferedCount, context->chaining);
  // Once the verify slot has run, the MAC ends whether or not the value matched, so another check
  // needs a new start. Arguments refused above leave it under way.
  end_mac(context);
  return result;
}

}  // namespace

int CSP_LookupMacDescriptor(uint32_t algorithmId, const CSP_MAC_DESCRIPTOR** out) {
  return csp::lookup_descriptor(kMacTable, algorithmId, out);
}

// Identical to CSP_VerifyMacInit: the context does not record which of the two was called, and the
// final call alone decides between writing a MAC and checking one.
int CSP_GenerateMacInit(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context) {
  return start(csp::staged_context(handle, context));
}

int CSP_VerifyMacInit(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context) {
  return start(csp::staged_context(handle, context));
}

int CSP_GenerateMacUpdate(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_DATA* data,
                          uint32_t count) {
  return update(CSP_GetContext(handle), data, count);
}

int CSP_VerifyMacUpdate(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_DATA* data,
                        uint32_t count) {
  return update(CSP_GetContext(handle), data, count);
}

int CSP_GenerateMacFinal(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, CSSM_DATA* mac) {
  return generate_final(CSP_GetContext(handle), mac);
}

int CSP_VerifyMacFinal(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_DATA* mac) {
  return verify_final(CSP_GetContext(handle), mac);
}

int CSP_GenerateMac(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context,
                    const CSSM_DATA* data, uint32_t count, CSSM_DATA* mac) {
  // The start, update and final steps all run on the context held by this object, which must
  // outlive them.
  const csp::OneShotContext working(handle, context);
  if (start(working.get()) != 0) return -1;
  if (update(working.get(), data, count) != 0 || generate_final(working.get(), mac) != 0) {
    // A failed start stores no state and returns above, so this point is reached only with a
    // non-null context whose MAC was started. Ending it releases the state.
    end_mac(working.get());
    return -1;
  }
  return 0;
}

int CSP_VerifyMac(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context,
                  const CSSM_DATA* data, uint32_t count, const CSSM_DATA* mac) {
  const csp::OneShotContext working(handle, context);
  if (start(working.get()) != 0) return -1;
  if (update(working.get(), data, count) != 0) {
    end_mac(working.get());
    return -1;
  }
  // The slot's result is returned unchanged; verify_final ends the MAC itself after the slot has
  // run.
  return verify_final(working.get(), mac);
}
