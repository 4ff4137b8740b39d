// The signature service: a digest of the data on a signature context,
// signed or verified by the algorithm's signature descriptor.
#include <cstdlib>

#include "cipher/base/key_data.h"
#include "cipher/base/last_error.h"
#include "cipher/csp/digest_service.h"
#include "plat/secure.h"
#include "pubkey/csp/asymmetric.h"
#include "pubkey/csp/keypair_service.h"

namespace {

// Used in start alone, where it fixes the class of key the context must hold.
enum class Role { kSign, kVerify };

// Checks the context and its key, each refusal with its own error code, and starts the digest only
// when all of them pass. Both the streaming Init calls and the one-shot calls enter here, so a
// context is judged by the same rules either way.
int start(CSP_CONTEXT* context, Role role) {
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  if (context->header.ContextType != CSSM_ALGCLASS_SIGNATURE) {
    return CSP_SetLastError(CSP_ERR_CONTEXT_TYPE);
  }
  const CSSM_CONTEXT_ATTRIBUTE* attribute = CSP_FindContextAttribute(context, CSSM_ATTRIBUTE_KEY);
  if (attribute == nullptr) return CSP_SetLastError(CSP_ERR_NO_KEY_ATTRIBUTE);
  const CSSM_KEY* key = attribute->Attribute.Key;
  // Comes before the key's header is read below, so a key refused here is not dereferenced in this
  // function.
  if (!csp::plain_key_for(key, context->header.AlgorithmType)) {
    return CSP_SetLastError(CSP_ERR_KEY_UNUSABLE);
  }
  // Signing needs the private half and verifying the public half; a key of the right algorithm but
  // the wrong half is refused.
  const uint32_t keyClass =
      role == Role::kSign ? CSSM_KEYCLASS_PRIVATE_KEY : CSSM_KEYCLASS_PUBLIC_KEY;
  if (key->KeyHeader.KeyClass != keyClass) return CSP_SetLastError(CSP_ERR_KEY_CLASS);
  // Cleared before the digest starts, so that no count from earlier use of the context carries
  // over.
  context->bufferedCount = 0;
  return csp::start_digest(context);
}

// The digest of the data hashed so far, in a C-heap block that is wiped
// and freed when this goes; ends the digest under way.
class FinishedDigest {
 public:
  // Finishing the digest is part of construction, so the hashing cannot go on once this object
  // exists. Callers must test ok() before they use get().
  explicit FinishedDigest(CSP_CONTEXT* context)
      : ok_(CSP_DigestDataFinal(0, csp::handle_of(context), &digest_) == 0) {}
  ~FinishedDigest() {
    // Data stays null when the final call delivered no block, and then there is nothing to wipe or
    // free.
    if (digest_.Data == nullptr) return;
    plat::secure_wipe(digest_.Data, digest_.Length);
    std::free(digest_.Data);
  }
  // A copy would hold the same block and free it a second time.
  FinishedDigest(const FinishedDigest&) = delete;
  FinishedDigest& operator=(const FinishedDigest&) = delete;

  bool ok() const { return ok_; }
  const CSSM_DATA* get() const { return &digest_; }

 private:
  // Must stay declared before ok_. Members are initialised in declaration order, and the
  // initialiser of ok_ fills digest_; with the order reversed, the zeroing of digest_ would come
  // afterwards and lose the block.
  CSSM_DATA digest_{};
  bool ok_;
};

// Turns a failed lookup into null; the callers then return -1 without setting an error of their
// own.
const CSP_SIGN_DESCRIPTOR* sign_descriptor(const CSP_CONTEXT* context) {
  const CSP_SIGN_DESCRIPTOR* descriptor = nullptr;
  return CSP_LookupSignDescriptor(context->header.AlgorithmType, &descriptor) == 0 ? descriptor
                                                                                   : nullptr;
}

// Both arguments are checked before the digest is finished, so a call refused for a null pointer
// leaves the hashing under way.
int sign_final(CSP_CONTEXT* context, CSSM_DATA* signature) {
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  if (signature == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  // Lives until the descriptor has returned, so the digest is still there while it is signed and
  // is wiped on each way out.
  const FinishedDigest digest(context);
  if (!digest.ok()) return -1;
  const CSP_SIGN_DESCRIPTOR* descriptor = sign_descriptor(context);
  if (descriptor == nullptr) return -1;
  return descriptor->sign(csp::context_key(context), digest.get(), signature);
}

// Follows the same order as sign_final, but the signature is input here, so its Data must be
// present as well. The descriptor's answer is passed on unchanged, so callers must tell it apart
// from the -1 returned when a step before it fails.
int verify_final(CSP_CONTEXT* context, const CSSM_DATA* signature) {
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  if (signature == nullptr || signature->Data == nullptr) {
    return CSP_SetLastError(CSP_ERR_NO_SIGNATURE);
  }
  const FinishedDigest digest(context);
  if (!digest.ok()) return -1;
  const CSP_SIGN_DESCRIPTOR* descriptor = sign_descriptor(context);
  if (descriptor == nullptr) return -1;
  return descriptor->verify(csp::context_key(context), digest.get(), signature);
}

// Init and one update on the one-shot context. The one-shot operations
// drop the digest state whatever happens, as the context may be a copy
// about to go.
int start_and_hash(CSP_CONTEXT* context, Role role, const CSSM_DATA* data, uint32_t count) {
  if (start(context, role) != 0) return -1;
  if (CSP_DigestDataUpdate(0, csp::handle_of(context), data, count) != 0) {
    // The one-shot callers return at once on failure, so the digest begun by start has to be
    // dropped here.
    csp::end_digest(context);
    return -1;
  }
  return 0;
}

}  // namespace

// A null result from staged_context needs no test here, as start turns it into an error.
int CSP_SignDataInit(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context) {
  return start(csp::staged_context(handle, context), Role::kSign);
}

int CSP_VerifyDataInit(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context) {
  return start(csp::staged_context(handle, context), Role::kVerify);
}

// Signing adds nothing to the hashing at this stage: the data goes to the digest that Init
// started, and the key is not used until Final.
int CSP_SignDataUpdate(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_DATA* data,
                       uint32_t count) {
  return CSP_DigestDataUpdate(csp, handle, data, count);
}

int CSP_VerifyDataUpdate(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_DATA* data,
                         uint32_t count) {
  return CSP_DigestDataUpdate(csp, handle, data, count);
}

// Looks the context up by handle again, so Init and the updates must have used the same handle.
int CSP_SignDataFinal(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, CSSM_DATA* signature) {
  return sign_final(CSP_GetContext(handle), signature);
}

int CSP_VerifyDataFinal(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_DATA* signature) {
  return verify_final(CSP_GetContext(handle), signature);
}

// Init, one update and final in a row on the context held by the local object, which must outlive
// all three steps.
int CSP_SignData(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* given,
                 const CSSM_DATA* data, uint32_t count, CSSM_DATA* signature) {
  const csp::OneShotContext context(handle, given);
  if (start_and_hash(context.get(), Role::kSign, data, count) != 0) return -1;
  // Kept in a variable so that the clean-up that follows cannot change what the caller gets.
  const int result = sign_final(context.get(), signature);
  csp::end_digest(context.get());
  return result;
}

int CSP_VerifyData(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* given,
                   const CSSM_DATA* data, uint32_t count, const CSSM_DATA* signature) {
  const csp::OneShotContext context(handle, given);
  if (start_and_hash(context.get(), Role::kVerify, data, count) != 0) return -1;
  const int result = verify_final(context.get(), signature);
  // Also needed when verify_final refused the signature argument, because the digest was not
  // finished then.
  csp::end_digest(context.get());
  return result;
}
