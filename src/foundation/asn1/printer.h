// ASN.1 value notation for people: what the trace shows of a value.
//   { version 2, serialNumber 4660, subject rdnSequence : { ... } }
// written one field per line with two blanks of indentation per level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace asn1 {

class Printer {
 public:
  void text(std::string_view s) { out_ += s; }
  // 'hex'H
  void hex(std::span<const uint8_t> bytes);
  // "text", with bytes outside printable ASCII shown as \xNN; utf8 keeps
  // valid UTF-8 sequences as they are.
  void quoted(std::span<const uint8_t> bytes, bool utf8);

  // Braces around the members of a SEQUENCE or a SEQUENCE OF; item() before
  // each member puts the separator and the indentation.
  void open();
  void item();
  void close();

  const std::string& str() const { return out_; }

 private:
  void newline();

  std::string out_;
  int indent_ = 0;
  bool first_ = true;
};

}  // namespace asn1
