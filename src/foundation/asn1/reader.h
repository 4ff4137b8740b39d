// The decoding side of the codec: a bounded cursor over the input, in the
// manner of BoringSSL's CBS. Every read checks the length against what is
// left and advances only on success. BER is read where real files use it:
// indefinite lengths, constructed strings, long-form lengths that could be
// shorter. Nesting is capped, and a failure records the path of the field,
// what was wrong and the offset in the input. The bytes of a decoded value
// are views into one copy of the input (or into the Octets it was decoded
// from), made when the first field needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/asn1/octets.h"
#include "foundation/asn1/path.h"
#include "foundation/asn1/tag.h"

namespace asn1 {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// One element as found in the input.
struct Element {
  Tag tag = kNoTag;  // the constructed bit as encoded
  ByteView content;  // without the end-of-contents octets of an indefinite length
  ByteView whole;    // identifier, length, content and end-of-contents octets
  bool constructed() const { return (tag & kConstructed) != 0; }
};

// The state of one decoding: where the input starts (for offsets), the
// path, the nesting depth, the memory budget and the first failure.
class DecodeState {
 public:
  static constexpr int kMaxDepth = 48;
  // What the decoded value may take in memory: kMemoryFactor times the
  // input plus kMemorySlack, the copy of the input included. Real files
  // stay well below it (their fields are views into that copy); a hostile
  // input of many tiny elements (each item of a list is a whole struct in
  // memory) fails instead of making the reader allocate tens of times its
  // size.
  static constexpr std::size_t kMemoryFactor = 8;
  static constexpr std::size_t kMemorySlack = 16 * 1024;

  DecodeState(ByteView input, const char* root)
      : input_(input), path_(root), budget_(memory_budget(input.size())) {}
  // Decoding bytes that already live in Octets: the fields view the same
  // block, nothing is copied.
  DecodeState(const Octets& input, const char* root);
  ~DecodeState();
  DecodeState(const DecodeState&) = delete;
  DecodeState& operator=(const DecodeState&) = delete;

  // What is decoded: the bytes handed in (views of them are made by view()).
  ByteView input() const { return input_; }

  static std::size_t memory_budget(std::size_t input_size);

  Path& path() { return path_; }
  bool failed() const { return failed_; }
  // "Certificate.tbsCertificate.validity: bad tag 0x17 at offset 123".
  const std::string& message() const { return message_; }

  // Records the failure (only the first one counts) and returns false, so
  // that callers can write `return st.fail(at, "...")`.
  bool fail(const uint8_t* at, std::string_view what);
  bool fail_tag(const uint8_t* at, Tag found, std::string_view expected);

  // Entering a constructed value; false (and a failure) beyond kMaxDepth.
  bool descend(const uint8_t* at);
  void ascend() { --depth_; }

  // Takes `bytes` from the memory budget before they are allocated; false
  // (and a failure) when the budget would be exceeded.
  bool charge(const uint8_t* at, std::size_t bytes);
  std::size_t memory_charged() const { return charged_; }

  // Octets viewing `part`, a span of the input; the input is copied into a
  // block of its own the first time (and charged).
  Octets view(ByteView part);
  // The input holds key material or personal data: its copy is wiped when
  // the last value that views it goes.
  void mark_secret();

 private:
  ByteView input_;
  detail::OctetBlock* block_ = nullptr;
  uint32_t base_ = 0;  // where input_ starts in block_
  bool secret_ = false;
  Path path_;
  std::size_t budget_;
  std::size_t charged_ = 0;
  int depth_ = 0;
  bool failed_ = false;
  std::string message_;
};

// Enters a constructed value for one scope; check ok() first.
class DepthScope {
 public:
  DepthScope(DecodeState& st, const uint8_t* at) : st_(st), ok_(st.descend(at)) {}
  ~DepthScope() {
    if (ok_) st_.ascend();
  }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
  bool ok() const { return ok_; }

 private:
  DecodeState& st_;
  bool ok_;
};

class Reader {
 public:
  Reader(ByteView data, DecodeState& st) : data_(data), st_(st) {}

  bool empty() const { return data_.empty(); }
  const uint8_t* position() const { return data_.data(); }

  // The identifier of the next element without consuming it. False when the
  // reader is empty or the identifier is malformed (next() then says why).
  bool peek_tag(Tag& tag) const;

  // Reads the next element; on failure nothing is consumed.
  bool next(Element& e);

  // Fails unless everything was read.
  bool finish(std::string_view what = "unexpected data after the last field");

 private:
  ByteView data_;
  DecodeState& st_;
};

// Calls sink(ctx, piece) for the content of a primitive string element, or
// for every segment of a constructed one (BER), each segment of the
// universal tag `segment_tag`, nested at most to the depth cap.
bool walk_string_segments(const Element& e, Tag segment_tag, DecodeState& st,
                          void (*sink)(void* ctx, ByteView piece), void* ctx);

// The content octets of a string type in one piece, into any byte
// container (secrets go into wiping storage and are never copied elsewhere).
template <class Container>
bool read_string_content(const Element& e, Tag segment_tag, DecodeState& st, Container& out) {
  out.clear();
  // The joined segments never exceed the content.
  if (!st.charge(e.whole.data(), e.content.size())) return false;
  if (!e.constructed()) {
    out.assign(e.content.begin(), e.content.end());
    return true;
  }
  return walk_string_segments(
      e, segment_tag, st,
      [](void* c, ByteView piece) {
        auto& o = *static_cast<Container*>(c);
        o.insert(o.end(), piece.begin(), piece.end());
      },
      &out);
}

// The content octets of a string type as Octets: a view of a primitive
// element, the BER segments of a constructed one joined into a block of
// their own.
bool read_octets_content(const Element& e, Tag segment_tag, DecodeState& st, Octets& out);

// BIT STRING content: the unused-bit count and the octets, joining BER
// segments (only the last may have unused bits).
bool read_bit_string_content(const Element& e, DecodeState& st, uint8_t& unused, Octets& out);

}  // namespace asn1
