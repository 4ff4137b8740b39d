// Calls of the public-key and signature facades with the test's own byte
// vectors; results are copied out of their toolkit blocks, which are freed.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "facade_calls.h"
#include "foundation/facade/pubkey.h"
#include "support/test_paths.h"

namespace facade_test {

using tk_test::bytes_of;
using tk_test::from_hex;
using tk_test::to_hex;

struct KeyPair {
  int rc = -1;
  Bytes publicKey;
  Bytes privateKey;
  Bytes params;
};

inline KeyPair generate(T_CONTEXT* ctx, int pkAlg, int sizeOrCurve) {
  CSSM_DATA pub{0, nullptr}, priv{0, nullptr}, params{0, nullptr};
  KeyPair pair;
  pair.rc = T_GenerateKeyPair(ctx, pkAlg, sizeOrCurve, &pub, &priv, &params);
  pair.publicKey = take(pub);
  pair.privateKey = take(priv);
  pair.params = take(params);
  return pair;
}

struct Result {
  int rc;
  Bytes bytes;
};

// Runs a facade of the form f(ctx, key, in, out) and takes its output.
template <class F>
Result run(F f, T_CONTEXT* ctx, const Bytes& key, const Bytes& in) {
  const CSSM_DATA k = data_of(key), i = data_of(in);
  CSSM_DATA out{0, nullptr};
  const int rc = f(ctx, &k, &i, &out);
  return {rc, take(out)};
}

// A DER element of the tag and content (definite length up to 65535).
inline Bytes der_element(uint8_t tag, const Bytes& content) {
  Bytes out{tag};
  const std::size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else if (n < 0x100) {
    out.insert(out.end(), {0x81, static_cast<uint8_t>(n)});
  } else {
    out.insert(out.end(), {0x82, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// A DER INTEGER of big-endian magnitude octets (a 00 put in front when the
// top bit is set).
inline Bytes der_integer(Bytes magnitude) {
  while (magnitude.size() > 1 && magnitude[0] == 0) magnitude.erase(magnitude.begin());
  if (magnitude.empty() || (magnitude[0] & 0x80) != 0) magnitude.insert(magnitude.begin(), 0x00);
  return der_element(0x02, magnitude);
}

// A DER SEQUENCE of encoded elements.
inline Bytes der_sequence(const std::vector<Bytes>& elements) {
  Bytes content;
  for (const Bytes& e : elements) content.insert(content.end(), e.begin(), e.end());
  return der_element(0x30, content);
}

// The bytes of a file under tests/data, and of a test-PKI certificate.
inline Bytes read_data(const std::string& relative) {
  std::ifstream in(tk_test::data_path(relative), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline Bytes pki_cert(const std::string& id) { return read_data("pki/certs/" + id + ".der"); }

// What the OCSP and CMP functions and the certificate accessors read of
// the verification and certificate-manager contexts: the owner in the first
// field.
struct OwnerOnly {
  T_CONTEXT* owner;
};

}  // namespace facade_test
