// Keys for the key-pair service tests: CSSM_KEYs holding DER, owned either
// by the test (the DER in a vector) or by the service (a C-heap buffer that
// is freed here), and the DER of test keys.
#pragma once

#include <cstdlib>

#include "cipher/base/last_error.h"
#include "cipher/csp/key_records.h"
#include "cipher/csp/service_fixtures.h"
#include "pubkey/dsa/dsa.h"
#include "pubkey/rsa/rsa_key.h"

namespace csp_test {

// A code no operation stores, put in the last-error word before a call.
inline constexpr uint32_t kUnset = 4242;

// A CSSM_KEY whose key data the service allocated (or that points into a
// buffer of the test's, then not freed here).
class OwnedKey {
 public:
  OwnedKey() = default;
  // A caller's buffer of `capacity` octets.
  explicit OwnedKey(uint32_t capacity) : buffer_(capacity) {
    key_.KeyData = {capacity, buffer_.data()};
  }
  OwnedKey(const OwnedKey&) = delete;
  OwnedKey& operator=(const OwnedKey&) = delete;
  ~OwnedKey() {
    if (key_.KeyData.Data != nullptr && key_.KeyData.Data != buffer_.data()) {
      std::free(key_.KeyData.Data);
    }
  }

  CSSM_KEY* get() { return &key_; }
  CSSM_KEY* operator->() { return &key_; }
  const CSSM_KEYHEADER& header() const { return key_.KeyHeader; }
  Bytes der() const {
    if (key_.KeyData.Data == nullptr) return {};
    return Bytes(key_.KeyData.Data, key_.KeyData.Data + key_.KeyData.Length);
  }

 private:
  Bytes buffer_;
  CSSM_KEY key_{};
};

// A plain key of the algorithm and class over DER held by the test.
class DerKey {
 public:
  DerKey(Bytes der, uint32_t algorithmId, uint32_t keyClass) : der_(std::move(der)) {
    CSP_SetKeyHeader(&key_.KeyHeader, CSP_KEYBLOB_PLAIN, CSP_KEYFORMAT_PLAIN, algorithmId, keyClass,
                     static_cast<uint32_t>(der_.size() * 8), 0, 0, nullptr, nullptr, 0, 0);
    key_.KeyData = {static_cast<uint32_t>(der_.size()), der_.data()};
  }
  DerKey(const DerKey&) = delete;
  DerKey& operator=(const DerKey&) = delete;

  CSSM_KEY* get() { return &key_; }
  const Bytes& der() const { return der_; }

 private:
  Bytes der_;
  CSSM_KEY key_{};
};

template <class Key>
Bytes encoded(const Key* key, int32_t (*encode)(const Key*, uint8_t*)) {
  Bytes der(static_cast<std::size_t>(encode(key, nullptr)));
  encode(key, der.data());
  return der;
}

inline CSSM_DATA text_of(const char* text) {
  return {static_cast<uint32_t>(std::strlen(text)),
          reinterpret_cast<uint8_t*>(const_cast<char*>(text))};
}

}  // namespace csp_test
