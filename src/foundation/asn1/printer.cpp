/*
 * Builds the text in out_ piece by piece. A caller brackets the members with open() and close()
 * and calls item() before each one. These three share indent_ and first_, where first_ means that
 * no member has been started since the last open().
 */
#include "foundation/asn1/printer.h"

#include <cstdio>

namespace asn1 {

namespace {

// Length of the valid UTF-8 sequence at s[i] (2 to 4), or 0.
std::size_t utf8_sequence(std::span<const uint8_t> s, std::size_t i) {
  const uint8_t b = s[i];
  std::size_t n = 0;
  // 0xC0 and 0xC1 could only start overlong forms and 0xF5 upwards would pass U+10FFFF, so all of
  // them give 0.
  if (b >= 0xC2 && b <= 0xDF)
    n = 2;
  else if (b >= 0xE0 && b <= 0xEF)
    n = 3;
  else if (b >= 0xF0 && b <= 0xF4)
    n = 4;
  if (n == 0 || s.size() - i < n) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((s[i + k] & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

void Printer::hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out_ += '\'';
  for (uint8_t b : bytes) {
    out_ += kDigits[b >> 4];
    out_ += kDigits[b & 15];
  }
  out_ += "'H";
}

void Printer::quoted(std::span<const uint8_t> bytes, bool utf8) {
  out_ += '"';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t b = bytes[i];
    if (b == '"') {
      out_ += "\"\"";
    } else if (b >= 0x20 && b < 0x7F) {
      out_ += static_cast<char>(b);
    } else if (std::size_t n = utf8 && b >= 0x80 ? utf8_sequence(bytes, i) : 0; n != 0) {
      out_.append(reinterpret_cast<const char*>(&bytes[i]), n);
      // The loop's own ++i makes the last step past the sequence.
      i += n - 1;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out_ += buf;
    }
  }
  out_ += '"';
}

void Printer::newline() {
  out_ += '\n';
  out_.append(static_cast<std::size_t>(indent_) * 2, ' ');
}

void Printer::open() {
  out_ += '{';
  ++indent_;
  first_ = true;
}

void Printer::item() {
  if (!first_) out_ += ',';
  first_ = false;
  newline();
}

void Printer::close() {
  --indent_;
  if (!first_)
    newline();
  else
    out_ += ' ';
  out_ += '}';
  // The level just closed was itself part of a member of the outer level, so the next item() there
  // needs its comma.
  first_ = false;
}

}  // namespace asn1
