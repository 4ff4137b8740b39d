// A toolkit buffer that the control owns for one scope: wiped and freed
// when the scope ends, whatever path leaves it.
#pragma once

#include "env/alloc.h"
#include "env/cssm_data.h"
#include "plat/secure.h"

struct OwnedData {
  T_CONTEXT* ctx;
  CSSM_DATA data{};
  explicit OwnedData(T_CONTEXT* context) : ctx(context) {}
  ~OwnedData() {
    if (data.Data != nullptr) plat::secure_wipe(data.Data, data.Length);
    T_Free(ctx, data.Data);
  }
  OwnedData(const OwnedData&) = delete;
  OwnedData& operator=(const OwnedData&) = delete;
  // Hands the block to the caller, who frees it.
  char* release_text() {
    char* text = reinterpret_cast<char*>(data.Data);
    data = {};
    return text;
  }
};
