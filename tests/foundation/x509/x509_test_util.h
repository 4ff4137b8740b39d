// Helpers of the x509 tests: names built attribute by attribute with any
// string tag, DN texts as strings, extensions of encoded values, and a
// verification context that is only its owner pointer (all the x509
// library reads of it).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "env/context.h"
#include "foundation/asn1/x509_certificate.h"
#include "foundation/asn1/x509_name.h"

namespace x509_test {

// One attribute value: OID text, string tag and content octets.
struct Value {
  const char* oid;
  uint8_t tag;
  std::string content;
};

// An encoded string value (short or long definite length).
asn1::Any string_value(uint8_t tag, const std::string& content);

// A Name of the RDNs in encoded order (c first), each of one or more values.
asn1::Name make_name(std::initializer_list<std::vector<Value>> rdns);

// The formatter's text, or "error <code>".
std::string dn_text(T_CONTEXT* ctx, const asn1::Name& name);

// The parser's name; *rc gets its code.
asn1::Name parse_dn(T_CONTEXT* ctx, const std::string& text, int* rc = nullptr);

// The DER of a certificate of tests/data/x509/certs ("fields" for
// fields.pem), and the same as Base64 text without armour or line breaks.
std::vector<uint8_t> fixture_der(const std::string& name);
std::string fixture_base64(const std::string& name);

// An extension holding the encoding of value.
template <class T>
asn1::Extension extension(const asn1::OidLiteral& id, const T& value, bool critical = false) {
  asn1::Extension e{id, std::nullopt, {}};
  if (critical) e.critical = asn1::Boolean(true);
  EXPECT_TRUE(asn1::encode(value, e.extnValue));
  return e;
}

// A verification context that holds only its owner pointer.
class OwnerOnly {
 public:
  explicit OwnerOnly(T_CONTEXT* owner) : owner_(owner) {}
  T_VERIFY_CONTEXT* get() { return reinterpret_cast<T_VERIFY_CONTEXT*>(&owner_); }

 private:
  T_CONTEXT* owner_;
};

}  // namespace x509_test
