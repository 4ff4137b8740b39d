// The PDU registry: every type that the toolkit encodes or decodes by
// number, with the operations the C interface needs on a value it only
// sees as void*. Each module of types contributes a table of entries; the
// operations of one entry come from the type's Codec, so a new type needs
// one line in its module's table and nothing else:
//   pdu_entry<SignedData>(pdu::kSignedData, "SignedData"),
// A new module adds its table function below (like x509_pdus(), defined
// in its pdus_*.cpp) and one item to the list in registry.cpp; its
// numbers go to pdu_numbers.h.
#pragma once

#include <memory>
#include <new>
#include <span>
#include <string>

#include "foundation/asn1/codec.h"

namespace asn1 {

struct PduOps {
  // A new value (free it with destroy), or null with the diagnostic.
  void* (*decode)(ByteView input, const char* name, std::string& diag);
  bool (*encode)(const void* value, bool der_rules, const char* name, Bytes& out,
                 std::string& diag);
  void (*destroy)(void* value);
  void* (*copy)(const void* value);  // null when memory runs out
  bool (*equal)(const void* a, const void* b);
  std::string (*print)(const void* value);
};

struct PduEntry {
  int number;
  const char* name;  // the type name of the interface, also the root of diagnostics
  const PduOps* ops;
};

// The entry of a PDU number, or null.
const PduEntry* find_pdu(int number);
// Every registered entry, in number order.
std::span<const PduEntry* const> all_pdus();

// The operations of a type. Allocation failures come back as failures,
// never as exceptions, since the callers are C-style functions (print is
// the exception: its callers catch).
template <Codable T>
struct PduOpsOf {
  static void* decode(ByteView input, const char* name, std::string& diag) {
    try {
      DecodeState st(input, name);
      auto value = std::make_unique<T>();
      if (decode_value(input, *value, st)) return value.release();
      diag = st.message();
    } catch (const std::exception&) {
      diag.assign("out of memory");  // short enough not to allocate
    }
    return nullptr;
  }
  static bool encode(const void* value, bool der_rules, const char* name, Bytes& out,
                     std::string& diag) {
    try {
      return asn1::encode(*static_cast<const T*>(value), out, der_rules, name, &diag);
    } catch (const std::exception&) {
      diag.assign("out of memory");
      return false;
    }
  }
  static void destroy(void* value) { std::unique_ptr<T>(static_cast<T*>(value)).reset(); }
  static void* copy(const void* value) {
    try {
      return std::make_unique<T>(*static_cast<const T*>(value)).release();
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  static bool equal(const void* a, const void* b) {
    return *static_cast<const T*>(a) == *static_cast<const T*>(b);
  }
  static std::string print(const void* value) { return asn1::print(*static_cast<const T*>(value)); }

  static constexpr PduOps kOps{decode, encode, destroy, copy, equal, print};
};

template <Codable T>
constexpr PduEntry pdu_entry(int number, const char* name) {
  return {number, name, &PduOpsOf<T>::kOps};
}

// The module tables (one per family of types).
std::span<const PduEntry> x509_pdus();
std::span<const PduEntry> cms_pdus();
std::span<const PduEntry> ocsp_pdus();
std::span<const PduEntry> pkcs12_pdus();
std::span<const PduEntry> cmp_pdus();
std::span<const PduEntry> vid_pdus();

}  // namespace asn1
