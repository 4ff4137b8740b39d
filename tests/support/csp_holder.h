// A context holder filled by one of the crypto service layer's create
// operations on a toolkit context's session, freed as the facades free
// them: the context, then the holder.
#pragma once

#include "cipher/csp/context.h"
#include "support/toolkit_context.h"

namespace tk_test {

class CspHolder {
 public:
  using Create = void (*)(T_ASN1_SESSION*, CSP_CONTEXT_HOLDER*);

  // The toolkit context must have its session open (open_context).
  CspHolder(T_CONTEXT* toolkit, Create create)
      : toolkit_(toolkit),
        holder_(static_cast<CSP_CONTEXT_HOLDER*>(T_Alloc(toolkit, 1, sizeof(CSP_CONTEXT_HOLDER)))) {
    create(toolkit->session, holder_);
  }
  ~CspHolder() {
    T_Free(toolkit_, holder_->context);
    T_Free(toolkit_, holder_);
  }
  CspHolder(const CspHolder&) = delete;
  CspHolder& operator=(const CspHolder&) = delete;

  CSP_CONTEXT_HOLDER* get() const { return holder_; }
  CSP_CONTEXT* context() const { return holder_->context; }
  CSSM_CONTEXT& header() const { return holder_->context->header; }
  CSSM_CC_HANDLE handle() const { return csp::handle_of(holder_->context); }
  T_ASN1_SESSION* session() const { return toolkit_->session; }

 private:
  T_CONTEXT* toolkit_;
  CSP_CONTEXT_HOLDER* holder_;
};

}  // namespace tk_test
