// The encoding side of the codec, in the manner of BoringSSL's CBB: one
// growing buffer, constructed elements opened and closed around their
// content, lengths always definite and minimal. Under the DER rules the
// elements of a SET OF are sorted and BOOLEAN TRUE is written as 0xFF;
// otherwise values are written as they are held, so that a value decoded
// from DER is written back byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/asn1/path.h"
#include "foundation/asn1/secret.h"
#include "foundation/asn1/tag.h"

namespace asn1 {

class Writer {
 public:
  explicit Writer(bool der_rules, const char* root = nullptr) : der_(der_rules), path_(root) {}

  bool der() const { return der_; }
  Path& path() { return path_; }

  // Starts a constructed element; close() it with the returned mark once
  // its content is written.
  std::size_t open(Tag tag);
  void close(std::size_t mark);

  void primitive(Tag tag, std::span<const uint8_t> content);
  void raw(std::span<const uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  // The identifier octets alone (class, constructed bit and number).
  void identifier(Tag tag);

  // A value that cannot be written (an empty INTEGER, a malformed OID):
  // the first failure is kept, with the path; the output is then void.
  void fail(std::string_view what);
  bool failed() const { return failed_; }
  const std::string& message() const { return message_; }

  SecretBytes& bytes() { return out_; }
  std::size_t size() const { return out_.size(); }

 private:
  bool der_;
  Path path_;
  bool failed_ = false;
  std::string message_;
  SecretBytes out_;
};

}  // namespace asn1
