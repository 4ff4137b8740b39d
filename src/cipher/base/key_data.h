// The key data of a service key (a CSSM_KEY's KeyData) as the schedule or
// state it holds. The slots work on it in place; only key data that a
// caller placed at an address unfit for the schedule's words goes through a
// local copy, which is written back (so RC4's advanced state is kept) and
// wiped.
#pragma once

#include <cstdint>
#include <cstring>

#include "cipher/base/cssm_types.h"
#include "plat/secure.h"

namespace csp {

// Length and Data agree: both zero (nothing there yet) or both set.
inline bool consistent(const CSSM_DATA& data) {
  return (data.Length == 0) == (data.Data == nullptr);
}

// A plain key of the algorithm with key data: BlobType 2, Format 0.
inline bool plain_key_for(const CSSM_KEY* key, uint32_t algorithmId) {
  return key != nullptr && key->KeyData.Data != nullptr &&
         key->KeyHeader.BlobType == CSP_KEYBLOB_PLAIN &&
         key->KeyHeader.Format == CSP_KEYFORMAT_PLAIN && key->KeyHeader.AlgorithmId == algorithmId;
}

// The key's KeyData.Data when it holds at least `size` bytes, else null.
inline uint8_t* key_data(const CSSM_KEY* key, uint32_t size) {
  if (key == nullptr || key->KeyData.Data == nullptr || key->KeyData.Length < size) {
    return nullptr;
  }
  return key->KeyData.Data;
}

// Runs f(Schedule*) on the schedule stored at `data` (sizeof(Schedule)
// bytes).
template <class Schedule, class F>
void with_key_data(uint8_t* data, F&& f) {
  if (reinterpret_cast<uintptr_t>(data) % alignof(Schedule) == 0) {
    f(reinterpret_cast<Schedule*>(data));
    return;
  }
  Schedule local;
  plat::WipeOnExit wipe(&local, sizeof local);
  std::memcpy(&local, data, sizeof local);
  f(&local);
  std::memcpy(data, &local, sizeof local);
}

}  // namespace csp
