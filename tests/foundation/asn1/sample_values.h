// One value built in C++ (not decoded) for every registered PDU, with the
// optional parts filled in: the codec must encode each, decode it back to
// an equal value, and other decoders must read the encodings.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/asn1/x509_certificate.h"

namespace asn1_test {

struct Sample {
  int pdu;
  const char* label;
  std::shared_ptr<const void> value;
};

// Every sample: the X.509 family's and the message families'.
std::vector<Sample> sample_values();
std::vector<Sample> message_samples();

template <class T>
Sample sample(int pdu, const char* label, T value) {
  return {pdu, label, std::make_shared<const T>(std::move(value))};
}

// Building blocks shared by the families' samples.
using Bytes = std::vector<uint8_t>;

template <class T>
asn1::Any any_of(const T& v) {
  asn1::Any a;
  std::string why;
  if (!asn1::encode(v, a.encoding, true, nullptr, &why)) throw std::runtime_error(why);
  return a;
}

template <class T>
asn1::OctetString der_of(const T& v) {
  return any_of(v).encoding;
}

// Alternative I of a CHOICE.
template <std::size_t I, class Choice, class V>
Choice alternative(V v) {
  return Choice{decltype(Choice::value)(std::in_place_index<I>, std::move(v))};
}

template <std::size_t I, class V>
asn1::GeneralName gn(V v) {
  return alternative<I, asn1::GeneralName>(std::move(v));
}

inline constexpr auto kSha256 = asn1::oid_literal("2.16.840.1.101.3.4.2.1");
inline constexpr auto kRsa = asn1::oid_literal("1.2.840.113549.1.1.1");
inline constexpr auto kSha256Rsa = asn1::oid_literal("1.2.840.113549.1.1.11");

// n bytes that differ from each other and from other fillers by seed.
Bytes filler(std::size_t n, uint8_t seed);
asn1::AlgorithmIdentifier alg(const asn1::OidLiteral& oid,
                              std::optional<asn1::Any> params = asn1::Any::of_null());
asn1::Name sample_name(const char* cn);
asn1::GeneralName uri(const char* s);
asn1::Certificate sample_certificate();
asn1::CertificateList sample_crl();

}  // namespace asn1_test
