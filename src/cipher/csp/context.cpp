/*
 * Resolves context handles, copies caller headers into working contexts and reads attributes from
 * them. Attribute reads end in one linear search, either directly or through a wrapper that
 * records a miss in the last-error word. One-shot operations may run on a temporary copy, while
 * staged ones must use the context behind the handle, because their state has to last between
 * calls.
 */
#include "cipher/csp/context.h"

#include <cstdlib>

#include "cipher/base/last_error.h"

// A plain cast without a check: the handle must be null or the address of a live context.
CSP_CONTEXT* CSP_GetContext(CSSM_CC_HANDLE handle) {
  return reinterpret_cast<CSP_CONTEXT*>(handle);
}

CSP_CONTEXT* CSP_DuplicateContext(const CSSM_CONTEXT* context) {
  if (context == nullptr) return nullptr;
  auto* copy = static_cast<CSP_CONTEXT*>(std::calloc(1, sizeof(CSP_CONTEXT)));
  if (copy == nullptr) return nullptr;
  copy->header.ContextType = context->ContextType;
  copy->header.AlgorithmType = context->AlgorithmType;
  copy->header.NumberOfAttributes = context->NumberOfAttributes;
  // Only the pointer is copied, so the caller's attribute array must outlive the copy.
  copy->header.ContextAttributes = context->ContextAttributes;
  return copy;
}

CSSM_CONTEXT_ATTRIBUTE* CSP_FindContextAttribute(const CSP_CONTEXT* context, uint32_t type) {
  CSSM_CONTEXT_ATTRIBUTE* attribute = csp::find_attribute(context, type);
  if (attribute == nullptr) CSP_SetLastError(CSP_ERR_ATTRIBUTE_NOT_FOUND);
  return attribute;
}

namespace csp {

CSSM_CONTEXT_ATTRIBUTE* find_attribute(const CSP_CONTEXT* context, uint32_t type) {
  if (context == nullptr || context->header.ContextAttributes == nullptr) return nullptr;
  for (uint32_t i = 0; i < context->header.NumberOfAttributes; ++i) {
    CSSM_CONTEXT_ATTRIBUTE& attribute = context->header.ContextAttributes[i];
    // Points into the shared array, so a write through the result changes the caller's attribute.
    // Of two with the same type, the first wins.
    if (attribute.AttributeType == type) return &attribute;
  }
  return nullptr;
}

CSSM_KEY* context_key(const CSP_CONTEXT* context) {
  const CSSM_CONTEXT_ATTRIBUTE* attribute = find_attribute(context, CSSM_ATTRIBUTE_KEY);
  return attribute != nullptr ? attribute->Attribute.Key : nullptr;
}

// A present attribute with the value 0 returns 0, not `absent`.
uint32_t uint32_attribute(const CSP_CONTEXT* context, uint32_t type, uint32_t absent) {
  const CSSM_CONTEXT_ATTRIBUTE* attribute = CSP_FindContextAttribute(context, type);
  return attribute != nullptr ? attribute->Attribute.Uint32 : absent;
}

const CSSM_DATE* date_attribute(const CSP_CONTEXT* context, uint32_t type) {
  const CSSM_CONTEXT_ATTRIBUTE* attribute = CSP_FindContextAttribute(context, type);
  return attribute != nullptr ? attribute->Attribute.Date : nullptr;
}

CSP_CONTEXT* staged_context(CSSM_CC_HANDLE handle, const CSSM_CONTEXT* given) {
  return given == nullptr ? CSP_GetContext(handle) : nullptr;
}

OneShotContext::OneShotContext(CSSM_CC_HANDLE handle, const CSSM_CONTEXT* given)
    : context_(given != nullptr ? CSP_DuplicateContext(given) : CSP_GetContext(handle)),
      owned_(given != nullptr) {}

OneShotContext::~OneShotContext() {
  // Frees the context record alone; the attributes and any algorithmState are left. After a failed
  // copy the pointer is null, which free accepts.
  if (owned_) std::free(context_);
}

}  // namespace csp
