/*
 * Builds names octet by octet, bypassing the library's encoder, so tests can pair an attribute
 * with a string type it does not allow. The text helpers wrap the library calls and hand back
 * ordinary strings and names. The fixture readers load one PEM file either as DER or as bare
 * Base64.
 */
#include "x509_test_util.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../asn1/asn1_test_util.h"
#include "env/alloc.h"
#include "foundation/x509/dn_text.h"
#include "support/test_paths.h"

namespace x509_test {

asn1::Any string_value(uint8_t tag, const std::string& content) {
  asn1::Any any;
  any.encoding.push_back(tag);
  const std::size_t n = content.size();
  if (n < 0x80) {
    any.encoding.push_back(static_cast<uint8_t>(n));
  } else {
    // 0x82 announces two length octets, high one first: 508 becomes 82 01 FC. Content must stay
    // below 65536 octets, as higher bits are cut off.
    any.encoding.push_back(0x82);
    any.encoding.push_back(static_cast<uint8_t>(n >> 8));
    any.encoding.push_back(static_cast<uint8_t>(n));
  }
  any.encoding.insert(any.encoding.end(), content.begin(), content.end());
  return any;
}

asn1::Name make_name(std::initializer_list<std::vector<Value>> rdns) {
  asn1::Name name;
  for (const auto& values : rdns) {
    auto& rdn = name.rdnSequence.emplace_back();
    for (const Value& v : values)
      rdn.push_back({*asn1::Oid::from_text(v.oid), string_value(v.tag, v.content)});
  }
  return name;
}

std::string dn_text(T_CONTEXT* ctx, const asn1::Name& name) {
  char* text = nullptr;
  const int rc = T_NameToDNText(ctx, &name, &text);
  // On failure text is neither read nor freed.
  if (rc != 0) return "error " + std::to_string(rc);
  std::string out(text);
  T_Free(ctx, text);
  return out;
}

asn1::Name parse_dn(T_CONTEXT* ctx, const std::string& text, int* rc) {
  asn1::Name name;
  const int code = T_DNTextToName(ctx, &name, text.c_str());
  if (rc != nullptr) *rc = code;
  return name;
}

std::vector<uint8_t> fixture_der(const std::string& name) {
  return asn1_test::pem_items(
             asn1_test::read_file(tk_test::data_path("x509/certs/" + name + ".pem")))
      .at(0)
      .der;
}

std::string fixture_base64(const std::string& name) {
  std::ifstream in(tk_test::data_path("x509/certs/" + name + ".pem"));
  std::string line, text;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // rfind with position 0 tests for a prefix, so the armour lines are skipped.
    if (line.rfind("-----", 0) != 0) text += line;
  }
  return text;
}

}  // namespace x509_test
