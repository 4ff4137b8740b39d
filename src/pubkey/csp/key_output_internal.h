// What the asymmetric slots share: handing encoded keys and signatures to
// the caller's buffers, and key records that decode a CSSM_KEY's DER and
// wipe themselves.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cipher/base/cssm_types.h"
#include "cipher/base/last_error.h"
#include "plat/secure.h"
#include "pubkey/dsa/dsa.h"
#include "pubkey/rsa/rsa_key.h"

namespace csp::detail {

// Octets that may be secret (encoded private keys), wiped when they go.
class SecretBytes {
 public:
  explicit SecretBytes(std::size_t n) : bytes_(n) {}
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { plat::secure_wipe(bytes_.data(), bytes_.size()); }

  uint8_t* data() { return bytes_.data(); }
  // The first n octets (n not above the size).
  std::span<const uint8_t> first(std::size_t n) const { return {bytes_.data(), n}; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

// Copies `bytes` into the caller's buffer: one of at least `needed` octets
// (1011 when shorter), or, with Data null, a new zeroed one of `needed`
// octets (1010). Length becomes bytes.size(). needed >= bytes.size().
// 0, or -1 with the code stored and the buffer unchanged.
int place(CSSM_DATA* out, std::span<const uint8_t> bytes, uint32_t needed);

// The DER of an encoder `encode(key, out)` that returns the length written
// (-1 on failure; a null out only measures) handed to `out` as place() does.
// 1095 when the encoder fails.
template <class Key, class Encode>
int place_encoded(CSSM_DATA* out, const Key* key, Encode encode) {
  const int32_t size = encode(key, nullptr);
  if (size <= 0) return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  SecretBytes der(static_cast<std::size_t>(size));
  if (encode(key, der.data()) != size) return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  return place(out, der.first(der.size()), static_cast<uint32_t>(size));
}

// The key's DER as a span; empty for a null key or key data.
std::span<const uint8_t> key_der(const CSSM_KEY* key);

// An RSA, DSA or KCDSA record on the stack, wiped when it goes.
template <class Record, void (*Init)(Record*)>
class WipedRecord {
 public:
  WipedRecord() { Init(&record_); }
  WipedRecord(const WipedRecord&) = delete;
  WipedRecord& operator=(const WipedRecord&) = delete;
  ~WipedRecord() { plat::secure_wipe(&record_, sizeof record_); }
  Record* get() { return &record_; }

 private:
  Record record_;
};

using RsaKey = WipedRecord<RSA_KEY, RSA_InitKey>;
using DlKey = WipedRecord<DSA_KEY, DSA_InitKey>;

// Decodes the key's DER with `decode(record, der, length)` (nonzero on
// success); false for a key without data or one that does not decode.
template <class Record, class Decode>
bool decode_key(Record* record, const CSSM_KEY* key, Decode decode) {
  const std::span<const uint8_t> der = key_der(key);
  return !der.empty() && der.size() <= INT32_MAX &&
         decode(record, der.data(), static_cast<int32_t>(der.size())) != 0;
}

}  // namespace csp::detail
