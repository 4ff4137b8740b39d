// What the public-key facades share: the argument checks, service-layer key
// records over a caller's DER key, and wiped RSA and KCDSA records.
#pragma once

#include <cstdint>
#include <span>

#include "cipher/base/cssm_types.h"
#include "env/cssm_data.h"
#include "pubkey/kcdsa/kcdsa_key.h"
#include "pubkey/rsa/rsa_key.h"

namespace facade {

// A buffer with bytes: not null, Data set, Length above 0.
inline bool has_bytes(const CSSM_DATA* data) {
  return data != nullptr && data->Data != nullptr && data->Length > 0;
}

// The service layer's key record over the caller's key: a zero header, the
// DER as key data (only read).
CSSM_KEY key_record(const CSSM_DATA& der);

// An RSA key record decoded from DER, wiped when it goes.
class RsaRecord {
 public:
  RsaRecord();
  ~RsaRecord();
  RsaRecord(const RsaRecord&) = delete;
  RsaRecord& operator=(const RsaRecord&) = delete;

  bool decode_public(const CSSM_DATA& der);
  bool decode_private(const CSSM_DATA& der);
  // The modulus length in octets (0 before a decode).
  std::size_t modulus_octets() const;
  RSA_KEY* get() { return &key_; }

 private:
  RSA_KEY key_;
};

// A KCDSA key record, wiped when it goes.
class KcdsaRecord {
 public:
  KcdsaRecord();
  ~KcdsaRecord();
  KcdsaRecord(const KcdsaRecord&) = delete;
  KcdsaRecord& operator=(const KcdsaRecord&) = delete;

  KCDSA_KEY* get() { return &key_; }

 private:
  KCDSA_KEY key_;
};

}  // namespace facade
