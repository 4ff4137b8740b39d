/*
 * Turns BER bytes into elements and keeps the state of one decoding. Reader::next() parses a
 * header, scans ahead for the end if the length is indefinite, and cuts the element off the front
 * of its data. The string functions build on it, walking nested segments and joining them, or
 * taking a view when there is just one piece. All of them report through DecodeState, whose first
 * failure stays and whose false result is passed up through the callers.
 */
#include "foundation/asn1/reader.h"

#include <cstdint>
#include <cstring>

namespace asn1 {

namespace {

struct Header {
  Tag tag = kNoTag;
  std::size_t header_length = 0;
  std::size_t length = 0;  // of the content; unknown when indefinite
  bool indefinite = false;
};

// Parses identifier and length octets at the start of d. On failure `why`
// says what was wrong; the offset is always that of the identifier.
bool parse_header(ByteView d, Header& h, const char*& why) {
  if (d.empty()) return why = "truncated identifier", false;
  const uint8_t first = d[0];
  // The class and constructed bits move to the top three bits of the Tag and leave the rest for
  // the number: 0x30 gives 0x20000000, and number 16 is added below.
  Tag tag = (Tag{first} & 0xE0u) << 24;
  std::size_t pos = 1;
  uint32_t number = first & 0x1Fu;
  if (number == 0x1F) {
    number = 0;
    for (;;) {
      if (pos >= d.size()) return why = "truncated identifier", false;
      const uint8_t c = d[pos++];
      if (number == 0 && c == 0x80) return why = "tag number with a leading zero octet", false;
      // Tested before the shift, since a number above kNumberMask >> 7 would outgrow the mask once
      // seven more bits come in. The octets 81 00 give (1 << 7) | 0 = 128.
      if (number > (kNumberMask >> 7)) return why = "tag number too large", false;
      number = (number << 7) | (c & 0x7Fu);
      if ((c & 0x80) == 0) break;
    }
    if (number < 0x1F) return why = "low tag number in the long form", false;
  }
  tag |= number;

  if (pos >= d.size()) return why = "truncated length", false;
  const uint8_t l = d[pos++];
  if (l < 0x80) {
    h.length = l;
  } else if (l == 0x80) {
    if ((tag & kConstructed) == 0) return why = "indefinite length on a primitive element", false;
    h.indefinite = true;
  } else {
    // The low seven bits count the length octets that follow: 82 01 00 has n = 2 and gives a
    // length of 256.
    const std::size_t n = l & 0x7Fu;
    if (n > 4) return why = "length of more than four octets", false;
    if (d.size() - pos < n) return why = "truncated length", false;
    std::size_t len = 0;
    for (std::size_t i = 0; i < n; ++i) len = (len << 8) | d[pos++];
    h.length = len;
  }
  // Compared with what is left instead of adding to pos, so a huge length cannot wrap around and
  // pass.
  if (!h.indefinite && h.length > d.size() - pos)
    return why = "length runs past the end of the data", false;
  if (tag == kNoTag && !(h.length == 0 && !h.indefinite))
    return why = "malformed end-of-contents octets", false;
  h.tag = tag;
  h.header_length = pos;
  return true;
}

bool is_end_of_contents(ByteView d, std::size_t pos) {
  // Needs pos <= d.size(), or the unsigned subtraction would wrap; scan_indefinite() keeps to
  // that.
  return d.size() - pos >= 2 && d[pos] == 0 && d[pos + 1] == 0;
}

// Finds the end of an indefinite-length content that starts at d[0]: the
// content length up to its end-of-contents octets. Nested indefinite
// elements are skipped recursively, at most kMaxDepth deep.
bool scan_indefinite(ByteView d, int depth, std::size_t& content_length, const uint8_t*& bad,
                     const char*& why) {
  if (depth > DecodeState::kMaxDepth)
    return bad = d.data(), why = "indefinite lengths nested too deeply", false;
  std::size_t pos = 0;
  for (;;) {
    // Looked for only where an element would start, so two zero octets within a definite-length
    // content do not end the scan.
    if (is_end_of_contents(d, pos)) {
      content_length = pos;
      return true;
    }
    if (pos == d.size())
      return bad = d.data() + pos, why = "indefinite length without end-of-contents octets", false;
    Header h;
    if (!parse_header(d.subspan(pos), h, why)) return bad = d.data() + pos, false;
    pos += h.header_length;
    if (h.indefinite) {
      std::size_t inner = 0;
      if (!scan_indefinite(d.subspan(pos), depth + 1, inner, bad, why)) return false;
      // The inner length leaves out the two end-of-contents octets, which the nested call has
      // already found to be there.
      pos += inner + 2;
    } else {
      pos += h.length;
    }
  }
}

}  // namespace

bool DecodeState::fail(const uint8_t* at, std::string_view what) {
  // Callers that pass a failure up may call this again; the first message is the one nearest the
  // cause.
  if (failed_) return false;
  failed_ = true;
  message_ = path_.text();
  message_ += ": ";
  message_ += what;
  // A position one past the last octet still gets an offset, as for a field missing at the end. A
  // pointer outside the input, or null when the input is not, gets none.
  if (at == input_.data() ||
      (at != nullptr && at > input_.data() && at <= input_.data() + input_.size())) {
    message_ += " at offset ";
    message_ += std::to_string(at - input_.data());
  }
  return false;
}

bool DecodeState::fail_tag(const uint8_t* at, Tag found, std::string_view expected) {
  // Tested here as well, because fail() would keep an earlier message and the text below would
  // then be appended to it.
  if (failed_) return false;
  std::string what = "bad tag " + describe_tag(found);
  fail(at, what);
  message_ += ", expected ";
  message_ += expected;
  return false;
}

bool DecodeState::descend(const uint8_t* at) {
  // A refused call leaves depth_ as it was, which is why DepthScope calls ascend() only after a
  // success.
  if (depth_ >= kMaxDepth) return fail(at, "values nested too deeply");
  ++depth_;
  return true;
}

std::size_t DecodeState::memory_budget(std::size_t input_size) {
  // Stops at SIZE_MAX instead of overflowing. An input of 1000 bytes gets 8 * 1000 + 16384 =
  // 24384.
  if (input_size > (SIZE_MAX - kMemorySlack) / kMemoryFactor) return SIZE_MAX;
  return input_size * kMemoryFactor + kMemorySlack;
}

bool DecodeState::charge(const uint8_t* at, std::size_t bytes) {
  if (bytes > budget_ - charged_)
    return fail(at, "the value would take more memory than its size allows");
  charged_ += bytes;
  return true;
}

bool Reader::peek_tag(Tag& tag) const {
  Header h;
  const char* why = nullptr;
  // Records no failure, so a caller that wants the reason must go on to next().
  if (!parse_header(data_, h, why)) return false;
  tag = h.tag;
  return true;
}

bool Reader::next(Element& e) {
  Header h;
  const char* why = nullptr;
  if (!parse_header(data_, h, why)) return st_.fail(data_.data(), why);
  if (h.tag == kNoTag) return st_.fail(data_.data(), "unexpected end-of-contents octets");
  std::size_t total = 0;
  if (h.indefinite) {
    std::size_t length = 0;
    const uint8_t* bad = nullptr;
    if (!scan_indefinite(data_.subspan(h.header_length), 0, length, bad, why))
      return st_.fail(bad, why);
    e.content = data_.subspan(h.header_length, length);
    // The last 2 is for the end-of-contents octets. For 30 80 02 01 05 00 00 the header takes 2
    // and the content 3, so total is 7.
    total = h.header_length + length + 2;
  } else {
    e.content = data_.subspan(h.header_length, h.length);
    total = h.header_length + h.length;
  }
  e.tag = h.tag;
  e.whole = data_.first(total);
  // Moved only after every check has passed, which is what leaves the reader in place on failure.
  data_ = data_.subspan(total);
  return true;
}

bool Reader::finish(std::string_view what) {
  if (data_.empty()) return true;
  return st_.fail(data_.data(), what);
}

bool walk_string_segments(const Element& e, Tag segment_tag, DecodeState& st,
                          void (*sink)(void* ctx, ByteView piece), void* ctx) {
  if (!e.constructed()) {
    sink(ctx, e.content);
    return true;
  }
  DepthScope depth(st, e.whole.data());
  if (!depth.ok()) return false;
  Reader r(e.content, st);
  while (!r.empty()) {
    Element seg;
    if (!r.next(seg)) return false;
    // The constructed bit is masked off so that a segment may itself be segmented; the recursive
    // call then takes it apart. The tag of the outermost element is not checked, as it may be an
    // implicit one.
    if ((seg.tag & ~kConstructed) != segment_tag)
      return st.fail_tag(seg.whole.data(), seg.tag, "a string segment");
    if (!walk_string_segments(seg, segment_tag, st, sink, ctx)) return false;
  }
  return true;
}

DecodeState::DecodeState(const Octets& input, const char* root)
    : input_(input.span()),
      block_(input.block()),
      base_(input.offset()),
      path_(root),
      budget_(memory_budget(input.size())) {
  if (block_ != nullptr) block_->retain();
}

DecodeState::~DecodeState() {
  if (block_ == nullptr) return;
  // Must come before release(), after which this object no longer holds the block.
  if (secret_) block_->secret.store(1, std::memory_order_relaxed);
  block_->release();
}

Octets DecodeState::view(ByteView part) {
  if (block_ == nullptr) {
    // The copy counts against the budget like any other memory the value
    // takes; the budget always has room for it.
    charged_ += input_.size();
    block_ = detail::OctetBlock::make(input_.size());
    if (!input_.empty()) std::memcpy(block_->bytes(), input_.data(), input_.size());
    base_ = 0;
    if (secret_) block_->secret.store(1, std::memory_order_relaxed);
  }
  // The part has to lie within input_, since its place is found by pointer difference. If the
  // input starts at 100 in its block, a part at 5 becomes a view at 105.
  const auto at = static_cast<uint32_t>(part.data() - input_.data());
  return Octets::view(block_, base_ + at, static_cast<uint32_t>(part.size()));
}

void DecodeState::mark_secret() {
  // Remembered because the block may not exist yet; view() marks it when it makes the copy.
  secret_ = true;
  if (block_ != nullptr) block_->secret.store(1, std::memory_order_relaxed);
}

bool read_octets_content(const Element& e, Tag segment_tag, DecodeState& st, Octets& out) {
  if (!e.constructed()) {
    out = st.view(e.content);
    return true;
  }
  std::vector<uint8_t> joined;
  if (!read_string_content(e, segment_tag, st, joined)) return false;
  out = Octets(joined);
  return true;
}

bool read_bit_string_content(const Element& e, DecodeState& st, uint8_t& unused, Octets& out) {
  if (!e.constructed()) {
    const ByteView c = e.content;
    if (c.empty()) return st.fail(e.whole.data(), "BIT STRING without its unused-bit count");
    // A non-zero count needs a last octet to apply to. The content 04 F0 gives unused = 4 and the
    // single octet F0.
    if (c[0] > 7 || (c[0] != 0 && c.size() == 1))
      return st.fail(e.whole.data(), "bad unused-bit count in a BIT STRING");
    unused = c[0];
    out = st.view(c.subspan(1));
    return true;
  }
  struct Join {
    Bytes out;
    uint8_t unused = 0;
    const char* bad = nullptr;
  } join;
  // One charge covers all segments, because their octets are part of this content.
  if (!st.charge(e.whole.data(), e.content.size())) return false;
  const bool walked = walk_string_segments(
      e, kTagBitString, st,
      [](void* c, ByteView piece) {
        auto& j = *static_cast<Join*>(c);
        // The sink cannot stop the walk, so it keeps the first error and ignores later pieces.
        if (j.bad != nullptr) return;
        if (piece.empty()) {
          j.bad = "BIT STRING without its unused-bit count";
        } else if (j.unused != 0) {
          j.bad = "unused bits inside a segmented BIT STRING";
        } else if (piece[0] > 7 || (piece[0] != 0 && piece.size() == 1)) {
          j.bad = "bad unused-bit count in a BIT STRING";
        } else {
          j.unused = piece[0];
          j.out.insert(j.out.end(), piece.begin() + 1, piece.end());
        }
      },
      &join);
  if (!walked) return false;
  if (join.bad != nullptr) return st.fail(e.whole.data(), join.bad);
  // With no segments the sink never runs and sets no error, so this case needs its own test.
  if (e.content.empty()) return st.fail(e.whole.data(), "empty segmented BIT STRING");
  unused = join.unused;
  out = Octets(join.out);
  return true;
}

}  // namespace asn1
