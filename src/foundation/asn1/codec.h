// The contract every ASN.1 type of the codec fulfils, and the front doors
// that decode, encode and print a whole value.
//
// Codec<T> is specialised once per primitive type (primitives.h) and once
// for all described types (schema.h). It offers:
//   kTag      the type's own tag (kNoTag for CHOICE and open types)
//   kName     what a diagnostic says was expected ("SEQUENCE", "Time")
//   matches(tag)                 can an untagged T start with this tag
//   decode(element, value, st)   the element's tag was already checked
//   encode(writer, value, tag)   tag is kTag or an implicit tag
//   print(printer, value)
#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/asn1/printer.h"
#include "foundation/asn1/reader.h"
#include "foundation/asn1/writer.h"

namespace asn1 {

template <class T, class Enable = void>
struct Codec;

template <class T>
concept Codable = requires(const Element& e, T& v, DecodeState& st, Writer& w, Printer& p, Tag t) {
  { Codec<T>::kTag } -> std::convertible_to<Tag>;
  { Codec<T>::kName } -> std::convertible_to<const char*>;
  { Codec<T>::matches(t) } -> std::same_as<bool>;
  { Codec<T>::decode(e, v, st) } -> std::same_as<bool>;
  Codec<T>::encode(w, std::as_const(v), t);
  Codec<T>::print(p, std::as_const(v));
};

// Decodes one whole value of type T from `input`: exactly one element,
// nothing after it (else `trailing` is the diagnostic).
template <Codable T>
bool decode_value(ByteView input, T& out, DecodeState& st,
                  std::string_view trailing = "unexpected data after the value") {
  Reader r(input, st);
  Element e;
  if (!r.next(e)) return false;
  if (!Codec<T>::matches(e.tag)) return st.fail_tag(e.whole.data(), e.tag, Codec<T>::kName);
  if (!Codec<T>::decode(e, out, st)) return false;
  return r.finish(trailing);
}

// Convenience for C++ callers: the value, or null with the diagnostic in
// *error (when given).
template <Codable T>
std::unique_ptr<T> decode(ByteView input, const char* root, std::string* error = nullptr) {
  DecodeState st(input, root);
  auto value = std::make_unique<T>();
  if (decode_value(input, *value, st)) return value;
  if (error != nullptr) *error = st.message();
  return nullptr;
}

// The same for bytes that already live in Octets (a field of a decoded
// value): the new value's fields view the same block.
template <Codable T, std::same_as<Octets> In>
std::unique_ptr<T> decode(const In& input, const char* root, std::string* error = nullptr) {
  DecodeState st(input, root);
  auto value = std::make_unique<T>();
  if (decode_value(input.span(), *value, st)) return value;
  if (error != nullptr) *error = st.message();
  return nullptr;
}

template <Codable T>
void encode_value(Writer& w, const T& value) {
  Codec<T>::encode(w, value, Codec<T>::kTag);
}

// The encoding of a value into any byte vector (SecretBytes for private
// keys); false with the diagnostic in *error when the value cannot be
// encoded.
template <Codable T, class Out>
bool encode(const T& value, Out& out, bool der_rules = false, const char* root = nullptr,
            std::string* error = nullptr) {
  Writer w(der_rules, root != nullptr ? root : Codec<T>::kName);
  encode_value(w, value);
  if (w.failed()) {
    if (error != nullptr) *error = w.message();
    return false;
  }
  out.assign(w.bytes().begin(), w.bytes().end());
  return true;
}

template <Codable T>
std::string print(const T& value) {
  Printer p;
  Codec<T>::print(p, value);
  return p.str();
}

}  // namespace asn1
