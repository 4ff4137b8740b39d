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
  void raw(std::span<const uint8_t> bytes);
  // The identifier octets alone (class, constructed bit and number).
  void identifier(Tag tag);

  // A value that cannot be written (an empty INTEGER, a malformed OID):
  // the first failure is kept, with the path; the output is then void.
  void fail(std::string_view what);
  bool failed() const { return failed_; }
  const std::string& message() const { return message_; }

  std::span<uint8_t> bytes() { return out_.bytes(); }
  std::size_t size() const { return out_.size(); }
  // Room for `more` bytes beyond those written, taken at once: an encoder
  // that knows a large content is coming makes one block for it.
  void reserve(std::size_t more) { out_.reserve(out_.size() + more); }

 private:
  // The output: one block grown by copying, wiped whenever it is given back
  // (it may hold key material). Unlike a vector, it grows and shifts with
  // plain copies of the bytes, and room reserved ahead is kept.
  class Buffer {
   public:
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer();

    std::span<uint8_t> bytes() { return {data_, size_}; }
    std::size_t size() const { return size_; }
    void reserve(std::size_t capacity);
    // `n` new bytes at the end, for the caller to fill.
    uint8_t* extend(std::size_t n);
    // `n` new bytes at `at`, the bytes from there moved up behind them.
    uint8_t* open_gap(std::size_t at, std::size_t n);

   private:
    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
  };

  bool der_;
  Path path_;
  bool failed_ = false;
  std::string message_;
  Buffer out_;
};

}  // namespace asn1
