// Small helpers of the ASN.1 tests: files, PEM blocks, a 64-bit FNV-1a
// fingerprint (the same as the expectation script's), decoding by PDU.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/asn1/registry.h"
#include "support/vector_file.h"

namespace asn1_test {

using tk_test::Bytes;

Bytes read_file(const std::string& native_path);
// Base64 text to bytes; line breaks and blanks are skipped.
Bytes from_base64(const std::string& text);

struct PemItem {
  std::string kind;  // "CERTIFICATE", "X509 CRL", ..., or "DER" for a binary file
  Bytes der;
};
// The PEM blocks of a file in order, or the whole file as one DER item
// when it has none.
std::vector<PemItem> pem_items(const Bytes& file);

// The x509 folder of python3-cryptography-vectors as a native path ending
// in a separator; empty when the build found no vectors.
std::string pyca_x509_root();

std::string fnv(std::span<const uint8_t> bytes);

// A decoded value of one PDU, freed on scope exit.
class Decoded {
 public:
  Decoded(int pdu, std::span<const uint8_t> der);
  ~Decoded();
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;

  bool ok() const { return value_ != nullptr; }
  const std::string& diag() const { return diag_; }
  const asn1::PduEntry& entry() const { return *entry_; }
  template <class T>
  const T& as() const {
    return *static_cast<const T*>(value_);
  }
  // Encoding under the default rules (false on failure).
  bool encode(Bytes& out, bool der_rules = false) const;

 private:
  const asn1::PduEntry* entry_;
  void* value_ = nullptr;
  std::string diag_;
};

}  // namespace asn1_test
