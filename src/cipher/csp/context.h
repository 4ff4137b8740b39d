// The working context of the crypto service layer and the holder that the
// context builders fill. The context handle is the context's address.
//
// Each service keeps in the context only what the fields below name; its
// descriptor type is its own (declared here, defined by the service), so a
// new service needs no change to this record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/base/cssm_types.h"

struct CSP_CIPHER_DESCRIPTOR;
struct CSP_DIGEST_DESCRIPTOR;
struct CSP_MAC_DESCRIPTOR;

inline constexpr std::size_t CSP_CHAINING_SIZE = 40;
inline constexpr std::size_t CSP_DATA_BUFFER_SIZE = 1024;
inline constexpr std::size_t CSP_HOLDER_ATTRIBUTES = 4;
inline constexpr std::size_t CSP_BUILDER_IV_SIZE = 8;

struct CSP_CONTEXT {
  CSSM_CONTEXT header;
  uint32_t reserved;
  const CSP_CIPHER_DESCRIPTOR* cipherDescriptor;  // set by the symmetric init
  const CSP_DIGEST_DESCRIPTOR* digestDescriptor;  // set by the digest and signature inits
  void* algorithmState;                           // digest or MAC state, owned by the context
  const CSP_MAC_DESCRIPTOR* macDescriptor;        // set by the MAC inits
  uint8_t chaining[CSP_CHAINING_SIZE];            // IV and chaining value of the modes and MACs
  uint8_t buffer[CSP_DATA_BUFFER_SIZE];           // input held back between updates
  uint32_t bufferedCount;                         // bytes held in buffer
  // The IV that the symmetric builders set: their own copy, so that the
  // caller's IV is only read, and is free to go once the builder returns.
  CSSM_DATA builderIv;
  uint8_t builderIvBytes[CSP_BUILDER_IV_SIZE];
};

// What the caller allocates (zeroed, with T_Alloc, sizeof bytes) and a
// builder fills: the context and the context's attribute array. The holder
// must outlive the context; the caller frees the context, then the holder.
struct CSP_CONTEXT_HOLDER {
  CSP_CONTEXT* context;
  CSSM_CONTEXT_ATTRIBUTE attributes[CSP_HOLDER_ATTRIBUTES];
};

// The context at the handle's address; null for the null handle.
CSP_CONTEXT* CSP_GetContext(CSSM_CC_HANDLE handle);

// A new zeroed context (C heap; free with free or T_Free) carrying the
// header's ContextType, AlgorithmType, NumberOfAttributes and
// ContextAttributes (the attributes are shared, not copied). Null for a null
// header or when memory is exhausted; stores no code.
CSP_CONTEXT* CSP_DuplicateContext(const CSSM_CONTEXT* context);

// The first attribute of that type, in array order; none (or no context):
// last error 10304 and null.
CSSM_CONTEXT_ATTRIBUTE* CSP_FindContextAttribute(const CSP_CONTEXT* context, uint32_t type);

namespace csp {

// As CSP_FindContextAttribute, but a miss leaves the last-error word alone:
// for attributes that an operation reads again after its init checked them.
CSSM_CONTEXT_ATTRIBUTE* find_attribute(const CSP_CONTEXT* context, uint32_t type);

// The key of the key attribute, read with find_attribute; null when none.
CSSM_KEY* context_key(const CSP_CONTEXT* context);

// The value of an optional attribute found with CSP_FindContextAttribute
// (so a miss leaves 10304 in the last-error word): the Uint32, or `absent`;
// the date, or null.
uint32_t uint32_attribute(const CSP_CONTEXT* context, uint32_t type, uint32_t absent);
const CSSM_DATE* date_attribute(const CSP_CONTEXT* context, uint32_t type);

inline CSSM_CC_HANDLE handle_of(const CSP_CONTEXT* context) {
  return reinterpret_cast<CSSM_CC_HANDLE>(context);
}

// The context of a staged operation's init (init, updates and final on the
// handle): the handle's context. A CSSM_CONTEXT given besides the handle is
// refused (null): the work of an init on a copy would be out of reach of the
// update and final, which take only the handle.
CSP_CONTEXT* staged_context(CSSM_CC_HANDLE handle, const CSSM_CONTEXT* given);

// The context of a one-shot operation: a copy of the CSSM_CONTEXT when one is
// given (freed when this object goes), else the handle's context. get() is
// null when there is neither, or the copy could not be made. An operation
// that hangs state on the context must release it before this object goes.
class OneShotContext {
 public:
  OneShotContext(CSSM_CC_HANDLE handle, const CSSM_CONTEXT* given);
  ~OneShotContext();
  OneShotContext(const OneShotContext&) = delete;
  OneShotContext& operator=(const OneShotContext&) = delete;

  CSP_CONTEXT* get() const { return context_; }

 private:
  CSP_CONTEXT* context_;
  bool owned_;
};

}  // namespace csp
