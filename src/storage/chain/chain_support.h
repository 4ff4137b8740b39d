// Small helpers the chain and search functions share: owned buffers,
// bounded copies into the fixed fields of a media record, DN tests.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "env/alloc.h"
#include "env/context.h"
#include "env/cssm_data.h"

namespace tk::chain {

// A toolkit buffer freed when the scope ends.
class Buffer {
 public:
  explicit Buffer(T_CONTEXT* ctx) : ctx_(ctx) {}
  ~Buffer() { reset(); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  CSSM_DATA* get() { return &data_; }
  const CSSM_DATA* view() const { return &data_; }
  bool empty() const { return data_.Data == nullptr || data_.Length == 0; }
  void reset() {
    T_Free(ctx_, data_.Data);
    data_ = {0, nullptr};
  }
  void swap(Buffer& other) { std::swap(data_, other.data_); }

 private:
  T_CONTEXT* ctx_;
  CSSM_DATA data_{0, nullptr};
};

// Copies text into a fixed field; false (field untouched) when it does not
// fit with its terminating zero.
template <std::size_t N>
bool copy_field(char (&field)[N], std::string_view text) {
  if (text.size() >= N) return false;
  std::memcpy(field, text.data(), text.size());
  field[text.size()] = '\0';
  return true;
}

// Whether a DN is one of the government PKI.
bool is_gpki_dn(T_CONTEXT* ctx, const char* dn);

}  // namespace tk::chain
