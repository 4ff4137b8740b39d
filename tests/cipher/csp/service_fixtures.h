// Contexts and keys for the symmetric and MAC service tests. The contexts
// here are records of the test's own (the handle is the record's address);
// the builders' own contexts are used where the tests follow a facade.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "cipher/base/last_error.h"
#include "cipher/csp/context.h"
#include "cipher/csp/symmetric_service.h"
#include "support/vector_file.h"

namespace csp_test {

using tk_test::Bytes;

inline constexpr CSSM_CSP_HANDLE kCsp = 100;

inline CSSM_DATA data_of(const Bytes& bytes) {
  return {static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
}

// A working context with the attributes the test sets, in the order set.
class Context {
 public:
  Context(uint32_t contextType, uint32_t algorithmId) {
    record_.header.ContextType = contextType;
    record_.header.AlgorithmType = algorithmId;
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  void set_uint32(uint32_t type, uint32_t value) { slot(type).Attribute.Uint32 = value; }
  void set_key(CSSM_KEY* key) { slot(CSSM_ATTRIBUTE_KEY).Attribute.Key = key; }
  void set_data(uint32_t type, CSSM_DATA* data) { slot(type).Attribute.Data = data; }
  void set_date(uint32_t type, CSSM_DATE* date) { slot(type).Attribute.Date = date; }

  CSP_CONTEXT& record() { return record_; }
  CSSM_CC_HANDLE handle() { return csp::handle_of(&record_); }

 private:
  CSSM_CONTEXT_ATTRIBUTE& slot(uint32_t type) {
    for (auto& a : attributes_) {
      if (a.AttributeType == type) return a;
    }
    attributes_.push_back(CSSM_CONTEXT_ATTRIBUTE{type, 0, {}});
    record_.header.NumberOfAttributes = static_cast<uint32_t>(attributes_.size());
    record_.header.ContextAttributes = attributes_.data();
    return attributes_.back();
  }

  CSP_CONTEXT record_{};
  std::vector<CSSM_CONTEXT_ATTRIBUTE> attributes_;
};

// A session key made by CSP_GenerateKey from raw key bytes; its key data is
// allocated by the service and freed here. Copies get their own key data
// (RC4's state advances with every use).
class ServiceKey {
 public:
  // A key-generation context of the caller's may carry further attributes.
  // With `buffer` bytes the key data goes into a buffer of the caller's
  // instead of one the service allocates (the null cipher writes none).
  ServiceKey(uint32_t algorithmId, const Bytes& raw, Context* keyGen = nullptr,
             uint32_t buffer = 0) {
    if (buffer != 0) key_.KeyData = {buffer, static_cast<uint8_t*>(std::calloc(buffer, 1))};
    Context own(CSSM_ALGCLASS_KEYGEN, algorithmId);
    Context& context = keyGen != nullptr ? *keyGen : own;
    CSSM_DATA material = data_of(raw);
    result_ = CSP_GenerateKey(kCsp, context.handle(), nullptr, 0, 0, &material, &key_);
  }
  ServiceKey(const ServiceKey& other) : key_(other.key_), result_(other.result_) {
    if (other.key_.KeyData.Data != nullptr) {
      key_.KeyData.Data = static_cast<uint8_t*>(std::malloc(key_.KeyData.Length));
      std::memcpy(key_.KeyData.Data, other.key_.KeyData.Data, key_.KeyData.Length);
    }
  }
  ServiceKey& operator=(const ServiceKey&) = delete;
  ~ServiceKey() { std::free(key_.KeyData.Data); }

  int result() const { return result_; }
  CSSM_KEY* get() { return &key_; }
  const CSSM_KEY& key() const { return key_; }

 private:
  CSSM_KEY key_{};
  int result_ = -1;
};

}  // namespace csp_test
