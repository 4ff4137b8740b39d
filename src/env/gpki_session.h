// One bracket of GPKI library work: a session initialised with the toolkit
// folder and finished when it goes, byte strings created and deleted by
// the library, and the library's text of a failure.
#pragma once

#include <cstdint>
#include <span>

#include "env/context.h"
#include "env/gpki_api.h"

namespace gpki {

class Session {
 public:
  Session(const T_GPKI_API& api, const char* folder) : api_(api) {
    status_ = api_.GPKI_API_Init(&handle_, folder);
  }
  ~Session() {
    if (status_ == 0) api_.GPKI_API_Finish(&handle_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  int status() const { return status_; }
  void* handle() const { return handle_; }

 private:
  const T_GPKI_API& api_;
  void* handle_ = nullptr;
  int status_;
};

class BinStr {
 public:
  explicit BinStr(const T_GPKI_API& api) : api_(api) { api_.GPKI_BINSTR_Create(&s_); }
  ~BinStr() { api_.GPKI_BINSTR_Delete(&s_); }
  BinStr(const BinStr&) = delete;
  BinStr& operator=(const BinStr&) = delete;

  int set(std::span<const uint8_t> bytes) {
    return api_.GPKI_BINSTR_SetData(bytes.data(), static_cast<int>(bytes.size()), &s_);
  }
  GPKI_BINSTR* get() { return &s_; }
  std::span<const uint8_t> bytes() const {
    if (s_.data == nullptr || s_.length <= 0) return {};
    return {s_.data, static_cast<std::size_t>(s_.length)};
  }

 private:
  const T_GPKI_API& api_;
  GPKI_BINSTR s_{};
};

// The bound library of the context's environment, or null.
inline const T_GPKI_API* bound_api(const T_CONTEXT* ctx) {
  if (ctx == nullptr || ctx->env == nullptr || ctx->env->gpki.module == nullptr) return nullptr;
  return &ctx->env->gpki;
}

// Leaves the library's text of the failure in the context's second detail
// text, or "GPKI ErrCode = <code>" when it has none.
void report_error(T_CONTEXT* ctx, const T_GPKI_API& api, void* handle, int code);

}  // namespace gpki
