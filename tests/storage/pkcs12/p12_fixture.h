// The test PKI's sets and a started toolkit for the PKCS#12 tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "foundation/asn1/codec.h"
#include "foundation/asn1/pkcs_keys.h"
#include "storage/keys/keys_fixture.h"
#include "storage/media/media_fixture.h"

namespace tk_test {

// The password of the fixtures and of the files the tests write, and
// "인증서암호1" in the system code page.
inline constexpr const char* kP12Password = "Npki#P12";
inline constexpr const char* kKoreanPassword =
    "\xc0\xce\xc1\xf5\xbc\xad\xbe\xcf\xc8\xa3"
    "1";

inline Bytes pki_cert(const std::string& id) {
  return file_bytes(data_path("pki/certs/" + id + ".der"));
}

// The privateKey octets of a test PKI key.
inline Bytes pki_key(const std::string& id) {
  const Bytes info = file_bytes(data_path("pki/keys/" + id + ".p8"));
  auto decoded = asn1::decode<asn1::PrivateKeyInfo>(info, nullptr);
  EXPECT_NE(decoded, nullptr) << id;
  return decoded ? Bytes(decoded->privateKey.begin(), decoded->privateKey.end()) : Bytes();
}

// A DER PCaPubs around the concatenated certificates.
inline Bytes ca_pubs_of(const Bytes& content) {
  Bytes der{0x30};
  if (content.size() < 0x80) {
    der.push_back(static_cast<uint8_t>(content.size()));
  } else {
    der.insert(der.end(), {0x82, static_cast<uint8_t>(content.size() >> 8),
                           static_cast<uint8_t>(content.size())});
  }
  der.insert(der.end(), content.begin(), content.end());
  return der;
}

inline Bytes ca_pubs(std::initializer_list<Bytes> certs) {
  Bytes content;
  for (const Bytes& c : certs) content.insert(content.end(), c.begin(), c.end());
  return ca_pubs_of(content);
}

// What a reader gave back.
struct ReadSet {
  int rc = -99;
  Bytes key, random, cert, key2, random2, cert2, ca;
};

}  // namespace tk_test
