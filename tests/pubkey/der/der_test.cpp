/*
 * Checks the DER reader and writer and the BER element functions against fixed encodings, for what
 * they return and for how far they read and write. Input goes through heap blocks of exact size,
 * and small helpers gather a call's result, output and advance into a record that the tables
 * compare. Encoders are called twice, first with a null output for the size and then to write,
 * with marker octets behind the buffer to show an overrun. Failed reads are expected to leave the
 * caller's position where it was. Encodings written here are also read back, and a last group of
 * damaged inputs runs through the readers for their bounds alone.
 */
#include "pubkey/der/der.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pubkey/mp/mp_values.h"
#include "support/vector_file.h"

namespace {

using tk_test::Bytes;
using tk_test::from_hex;
using tk_test::MpValue;
using tk_test::to_hex;

// Input in a heap block of exactly its size, so that a read past the end
// is caught by the address sanitizer.
class Input {
 public:
  // An empty input starts as one octet and is then cut to size_ = 0. For other sizes resize
  // changes nothing, and the block ends where the input ends.
  explicit Input(const Bytes& bytes)
      : data_(bytes.empty() ? 1 : bytes.size()), size_(bytes.size()) {
    std::copy(bytes.begin(), bytes.end(), data_.begin());
    data_.resize(size_);
    data_.shrink_to_fit();
  }
  const uint8_t* data() const { return data_.data(); }
  int32_t size() const { return static_cast<int32_t>(size_); }

 private:
  std::vector<uint8_t> data_;
  std::size_t size_;
};

struct Header {
  int flags;
  int32_t length, tag, xclass;
  std::ptrdiff_t consumed;
};

// max is passed apart from the octets, so a test can announce less input than there is. consumed
// is how far the reader moved the caller's pointer.
Header read_header(const Bytes& bytes, int32_t max) {
  const Input in(bytes);
  const uint8_t* p = in.data();
  // The -7 values are results no header here produces, so a field still at -7 was not written.
  Header h{0, -7, -7, -7, 0};
  h.flags = DER_GetObject(&p, &h.length, &h.tag, &h.xclass, max);
  h.consumed = p - in.data();
  return h;
}

// flags carries 0x20 for a constructed element and 0x01 for the indefinite form, and xclass is the
// top two bits of the identifier. High tag numbers come in groups of seven bits, most significant
// first: 81 80 00 is 1, 0, 0, which is 1 * 128 * 128 = 0x4000.
TEST(DerHeader, ReadsIdentifierAndLengthOctets) {
  struct Case {
    std::string hex;
    int flags;
    int32_t length, tag, xclass;
    std::ptrdiff_t consumed;
  } const cases[] = {
      {"0200", 0, 0, 2, 0x00, 2},
      {"020105", 0, 1, 2, 0x00, 2},
      {"3000", 0x20, 0, 16, 0x00, 2},
      {"3080", 0x21, 0, 16, 0x00, 2},                          // constructed, indefinite
      {"a103020101", 0x20, 3, 1, 0x80, 2},                     // context class, constructed
      {"5f2100", 0, 0, 33, 0x40, 3},                           // application class, high tag number
      {"9f81800000", 0, 0, 0x4000, 0x80, 5},                   // high tag number of three groups
      {"04817f" + std::string(254, '0'), 0, 127, 4, 0x00, 3},  // long form of a short length
      {"048200800" + std::string(255, '0'), 0, 128, 4, 0x00, 4},
      {"0483000001"
       "00",
       0, 1, 4, 0x00, 5},  // long form with leading zero octets
  };
  for (const auto& c : cases) {
    const Bytes bytes = from_hex(c.hex);
    const Header h = read_header(bytes, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(h.flags, c.flags) << c.hex;
    EXPECT_EQ(h.length, c.length) << c.hex;
    EXPECT_EQ(h.tag, c.tag) << c.hex;
    EXPECT_EQ(h.xclass, c.xclass) << c.hex;
    EXPECT_EQ(h.consumed, c.consumed) << c.hex;
  }
}

// A refused header moves neither the pointer nor the length output, so a caller can still report
// or retry from the same place. The tag number 8f ff ff ff 7f has 4 + 4 * 7 = 32 bits, one more
// than an int32_t can hold as a positive value.
TEST(DerHeader, RefusesHeadersThatDoNotFitTheirInput) {
  const char* cases[] = {
      "",                  // nothing
      "02",                // identifier only
      "1f",                // high tag number without its groups
      "1f81",              // high tag number cut inside its groups
      "1f8fffffff7f00",    // tag number beyond 31 bits
      "0482",              // 0x82 as the last octet
      "048201",            // length octets cut short
      "048100",            // long form ending the input: a content octet must follow
      "0402aa",            // content shorter than the length
      "0480",              // primitive element in the indefinite form
      "0484800000000000",  // length beyond 31 bits
  };
  for (const char* hex : cases) {
    const Bytes bytes = from_hex(hex);
    const Header h = read_header(bytes, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(h.flags, DER_FAILED) << hex;
    EXPECT_EQ(h.consumed, 0) << hex;
    EXPECT_EQ(h.length, -7) << hex;
  }
  // A good header is refused when max says the input is shorter.
  EXPECT_EQ(read_header(from_hex("020105"), 2).flags, DER_FAILED);
  // max is signed, and zero or a negative count has to be refused before the first octet is read.
  EXPECT_EQ(read_header(from_hex("020105"), 0).flags, DER_FAILED);
  EXPECT_EQ(read_header(from_hex("020105"), -1).flags, DER_FAILED);
}

// Each pair of lengths sits on both sides of a change in form: 127 is the last to fit in one
// octet, 128 needs 81 80, and 256 needs a second length octet.
TEST(DerHeader, WritesMinimalLengthsAndSizes) {
  struct Case {
    int32_t length;
    const char* hex;
  } cases[] = {
      {0, "00"},       {127, "7f"},       {128, "8180"},       {255, "81ff"},
      {256, "820100"}, {65535, "82ffff"}, {65536, "83010000"}, {0x7FFFFFFF, "847fffffff"},
  };
  for (const auto& c : cases) {
    uint8_t buffer[8] = {};
    uint8_t* p = buffer;
    DER_PutLength(&p, c.length);
    const Bytes written(buffer, p);
    EXPECT_EQ(to_hex(written), c.hex) << c.length;

    // Read back within exactly the octets written plus the content they
    // announce (only the short ones are worth materialising).
    if (c.length <= 65536) {
      Bytes element = written;
      // The reader gets the announced content and one octet more, so the length is judged against
      // real input and q must stop right after the length octets.
      element.resize(written.size() + static_cast<std::size_t>(c.length) + 1,
                     0);  // one octet beyond
      const Input in(element);
      const uint8_t* q = in.data();
      int32_t inf = -1, length = -1;
      ASSERT_EQ(DER_GetLength(&q, &inf, &length, in.size()), 1) << c.length;
      EXPECT_EQ(length, c.length);
      EXPECT_EQ(inf, 0);
      EXPECT_EQ(q - in.data(), static_cast<std::ptrdiff_t>(written.size()));
    }
    // The size counts one identifier octet, the length octets and the content: for 128 that is 1 +
    // 2 + 128 = 131. With 0x7FFFFFFF the sum no longer fits in an int32_t, and the answer is -1.
    EXPECT_EQ(DER_ObjectSize(0, c.length, 2),
              c.length == 0x7FFFFFFF ? -1 : 1 + static_cast<int32_t>(written.size()) + c.length);
  }

  uint8_t buffer[16] = {};
  uint8_t* p = buffer;
  // Each call writes only a header and leaves p behind it, so the three follow one another with no
  // content between. 300 is 0x012c, hence 82 01 2c, and 0x30 is tag 16 with the constructed bit.
  DER_PutObject(&p, 1, 300, 16, 0);
  DER_PutObject(&p, 0, 0, 33, 0x40);
  DER_PutObject(&p, 1, 2, 0x4000, 0x80);
  EXPECT_EQ(to_hex({buffer, static_cast<std::size_t>(p - buffer)}),
            "3082012c"
            "5f2100"
            "bf81800002");
  // Unlike DER_PutObject, the size includes the content: a header of 4 and 300 octets make 304,
  // and a header of 5 and 2 octets make 7.
  EXPECT_EQ(DER_ObjectSize(1, 300, 16), 304);
  EXPECT_EQ(DER_ObjectSize(0, 0, 33), 3);
  EXPECT_EQ(DER_ObjectSize(1, 2, 0x4000), 7);
}

TEST(DerHeader, EndOfContentsIsTwoZeroOctetsWithinTheInput) {
  const Input in(from_hex("0000"));
  const uint8_t* p = in.data();
  // Running out of input counts as the end too, and then there is nothing to step over. The
  // pointer moves by two only when both zero octets are there.
  EXPECT_EQ(DER_CheckEndOfContents(&p, 0), 1);
  EXPECT_EQ(p, in.data());
  EXPECT_EQ(DER_CheckEndOfContents(&p, 1), 0);  // one zero octet is not enough
  EXPECT_EQ(DER_CheckEndOfContents(&p, 2), 1);
  EXPECT_EQ(p, in.data() + 2);
  const Input other(from_hex("0001"));
  p = other.data();
  EXPECT_EQ(DER_CheckEndOfContents(&p, 2), 0);
}

// What a decoder left behind: its return value, the content as hex, the type, and the distance its
// pointer moved. On failure the magnitude stays empty and the type 0 unless a string was handed
// back.
struct Decoded {
  int result;
  std::string magnitude;
  int32_t type;
  std::ptrdiff_t consumed;
};

using IntegerDecoder = int (*)(DER_STRING**, const uint8_t**, int32_t);

// The decoder is a parameter, so the signed and the unsigned reading share this code. Starting
// from a null string makes the decoder allocate one, which is freed here whatever the result.
Decoded decode_integer(const Bytes& bytes, IntegerDecoder decoder = DER_DecodeInteger) {
  const Input in(bytes);
  const uint8_t* p = in.data();
  DER_STRING* s = nullptr;
  // Members of a braced list are evaluated from left to right, so p - in.data() is taken after the
  // decoder has moved p.
  Decoded d{decoder(&s, &p, in.size()), "", 0, p - in.data()};
  if (s != nullptr) {
    d.magnitude = to_hex({s->data, static_cast<std::size_t>(s->length)});
    d.type = s->type;
    // The content is followed by a zero octet that length does not count.
    EXPECT_EQ(s->data[s->length], 0) << "spare octet";
  }
  DER_StringFree(s);
  return d;
}

// Encodes and returns hex, and checks on the way that the size announced for a null output, the
// size returned by the writing call and the advance of p agree. Four octets of 0xEE follow the
// element, and the first of them must survive.
std::string encode_integer(const Bytes& magnitude, int32_t type) {
  Bytes content = magnitude;
  const DER_STRING s{static_cast<int32_t>(content.size()), type, content.data(), 0};
  const int32_t size = DER_EncodeInteger(&s, nullptr);
  Bytes out(static_cast<std::size_t>(size) + 4, 0xEE);
  uint8_t* p = out.data();
  EXPECT_EQ(DER_EncodeInteger(&s, &p), size);
  EXPECT_EQ(p - out.data(), size);
  EXPECT_EQ(out[static_cast<std::size_t>(size)], 0xEE) << "written past the element";
  out.resize(static_cast<std::size_t>(size));
  return to_hex(out);
}

// A non-negative value loses one leading 00 if octets follow it. A negative one loses one leading
// FF in the same way and is then complemented and incremented: ff 7f leaves 7f, whose complement
// 80 plus 1 is 81, so -129. In ff 00 the carry runs out of the remaining octet, and the magnitude
// grows back to 01 00.
TEST(DerInteger, DecodesTwosComplementIntoSignAndMagnitude) {
  struct Case {
    const char* der;
    const char* magnitude;
    int32_t type;
  } cases[] = {
      {"020100", "00", DER_TYPE_INTEGER},
      {"020200"
       "80",
       "80", DER_TYPE_INTEGER},
      {"02017f", "7f", DER_TYPE_INTEGER},
      {"02030000"
       "01",
       "0001", DER_TYPE_INTEGER},      // only one leading 00 goes
      {"0200", "", DER_TYPE_INTEGER},  // no content octets at all
      {"0201ff", "01", DER_TYPE_NEG_INTEGER},
      {"0201"
       "80",
       "80", DER_TYPE_NEG_INTEGER},                // -128
      {"0202ff00", "0100", DER_TYPE_NEG_INTEGER},  // -256: all-zero after the FF
      {"02028000", "8000", DER_TYPE_NEG_INTEGER},  // -32768
      {"0202ff7f", "81", DER_TYPE_NEG_INTEGER},    // -129
      {"0203ff7fff", "8001", DER_TYPE_NEG_INTEGER},
      {"0203ffff01", "00ff", DER_TYPE_NEG_INTEGER},  // not minimal: one FF goes
      {"0203800000", "800000", DER_TYPE_NEG_INTEGER},
      {"22020000", "00", DER_TYPE_INTEGER},  // class and constructed bit are not examined
  };
  for (const auto& c : cases) {
    const Bytes der = from_hex(c.der);
    const Decoded d = decode_integer(der);
    EXPECT_EQ(d.result, 1) << c.der;
    EXPECT_EQ(d.magnitude, c.magnitude) << c.der;
    EXPECT_EQ(d.type, c.type) << c.der;
    EXPECT_EQ(d.consumed, static_cast<std::ptrdiff_t>(der.size())) << c.der;
  }
}

// Another tag, a missing length, cut content and the indefinite form (22 80) all give -1 with the
// pointer unmoved.
TEST(DerInteger, RefusesOtherElementsAndCutInput) {
  for (const char* hex : {"", "0301ff", "3000", "020201", "02", "0281",
                          "2280020100"
                          "0000"}) {
    const Decoded d = decode_integer(from_hex(hex));
    EXPECT_EQ(d.result, -1) << hex;
    EXPECT_EQ(d.consumed, 0) << hex;
  }
}

// A string passed in is reused, so everything in it must be replaced. The first value leaves the
// negative type and two octets (00 ff), and the second must show neither of them. DER_StringFree
// must also accept null.
TEST(DerInteger, ReplacesTheContentOfAGivenString) {
  DER_STRING* s = DER_StringNew(DER_TYPE_NEG_INTEGER);
  ASSERT_NE(s, nullptr);
  const Input first(from_hex("0203ffff01"));
  const uint8_t* p = first.data();
  ASSERT_EQ(DER_DecodeInteger(&s, &p, first.size()), 1);
  const Input second(from_hex("020105"));
  p = second.data();
  ASSERT_EQ(DER_DecodeInteger(&s, &p, second.size()), 1);
  EXPECT_EQ(s->type, DER_TYPE_INTEGER);
  EXPECT_EQ(to_hex({s->data, static_cast<std::size_t>(s->length)}), "05");
  DER_StringFree(s);
  DER_StringFree(nullptr);
}

// A positive value gets a leading 00 when its top bit is set, or it would read as negative. A
// negative value is complemented and incremented, then gets a leading FF if the top bit came out
// clear: ffff becomes 00 01, written ff 00 01. 80 and 8000 need no such octet, since -128 and
// -32768 are the lowest values of their width.
TEST(DerInteger, EncodesSignAndMagnitudeAsTwosComplement) {
  struct Case {
    const char* magnitude;
    int32_t type;
    const char* der;
  } cases[] = {
      {"", DER_TYPE_INTEGER, "020100"},           {"", DER_TYPE_NEG_INTEGER, "020100"},
      {"00", DER_TYPE_NEG_INTEGER, "020100"},  // negative zero is zero
      {"7f", DER_TYPE_INTEGER, "02017f"},         {"80", DER_TYPE_INTEGER, "02020080"},
      {"ff01", DER_TYPE_INTEGER, "020300ff01"},   {"01", DER_TYPE_NEG_INTEGER, "0201ff"},
      {"80", DER_TYPE_NEG_INTEGER, "020180"},     {"81", DER_TYPE_NEG_INTEGER, "0202ff7f"},
      {"8000", DER_TYPE_NEG_INTEGER, "02028000"}, {"8001", DER_TYPE_NEG_INTEGER, "0203ff7fff"},
      {"0100", DER_TYPE_NEG_INTEGER, "0202ff00"}, {"ffff", DER_TYPE_NEG_INTEGER, "0203ff0001"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(encode_integer(from_hex(c.magnitude), c.type), c.der) << c.magnitude;

  // A long content gets a long-form length.
  const std::string big = encode_integer(Bytes(200, 0xAB), DER_TYPE_INTEGER);
  // The top bit of AB calls for a leading 00, so the content is 201 = 0xc9 octets and its length
  // takes the form 81 c9.
  EXPECT_EQ(big.substr(0, 10), "0281c900ab");
  EXPECT_EQ(big.size(), 2u * (3 + 201));
}

// These magnitudes have no spare leading zeros, since those would not all survive the trip. Zero
// is the one value whose type may change: with the negative type it comes back as
// DER_TYPE_INTEGER.
TEST(DerInteger, RoundTripsThroughDecoding) {
  for (const char* hex :
       {"00", "01", "7f", "80", "ff", "0100", "7fff", "8000", "8001", "ffff", "010000", "800000"}) {
    for (int32_t type : {DER_TYPE_INTEGER, DER_TYPE_NEG_INTEGER}) {
      const Decoded d = decode_integer(from_hex(encode_integer(from_hex(hex), type)));
      ASSERT_EQ(d.result, 1);
      EXPECT_EQ(d.magnitude, hex) << hex << " type " << type;
      EXPECT_EQ(d.type, std::string(hex) == "00" ? DER_TYPE_INTEGER : type) << hex;
    }
  }
}

// A SEQUENCE of INTEGERs into records of 2 words each.
struct Members {
  std::vector<MpValue> values;
  std::vector<MP_INT*> pointers;
  // Pointers are collected only after the last record is in place, because emplace_back can move
  // the earlier ones when the vector grows and leave pointers into them dangling.
  explicit Members(int count, int32_t capacity = 2) {
    for (int i = 0; i < count; ++i) values.emplace_back(capacity);
    for (auto& v : values) pointers.push_back(v.get());
  }
  // Values in hex with a space between them, so that one string comparison covers the whole
  // sequence.
  std::string shown() const {
    std::string s;
    for (const auto& v : values) {
      if (!s.empty()) s += ' ';
      s += v.hex();
    }
    return s;
  }
};

// Passes as many members as m has records, and the decoder takes that count as exact, not as an
// upper limit.
int decode_sequence(const Bytes& der, Members& m) {
  const Input in(der);
  return DER_DecodeIntegers(in.data(), in.size(), m.pointers.data(),
                            static_cast<int32_t>(m.pointers.size()));
}

TEST(DerSequence, ReadsIntegersIntoRecordsAndMustEndExactly) {
  Members m(3);
  ASSERT_EQ(decode_sequence(from_hex("300b"
                                     "020100"
                                     "020200ff"
                                     "0202ff01"),
                            m),
            1);
  // 02 02 ff 01 is -255, and the record receives its magnitude ff, the same as for 02 02 00 ff.
  EXPECT_EQ(m.shown(), "0 ff ff");  // the sign of an INTEGER is not kept

  const struct {
    const char* hex;
    const char* why;
  } failing[] = {
      {"300e020100020200ff0202ff01020100", "an element more than the members"},
      {"300c020100020200ff0202ff0100", "content left after the last member"},
      {"3007020100020200ff", "a member missing"},
      {"310b020100020200ff0202ff01", "a SET, not a SEQUENCE"},
      {"300b020100040200ff0202ff01", "an OCTET STRING among the INTEGERs"},
      {"300b020100020200ff0202ff", "cut inside the last INTEGER"},
      {"3012020100020200ff0209010000000000000000", "an INTEGER beyond its record's capacity"},
      {"", "no input"},
  };
  // Fresh records for each case keep values from an earlier one out of it. The capacity case holds
  // 01 and eight zero octets, which is 2^64 and too large for the two words of its record.
  for (const auto& f : failing) {
    Members other(3);
    EXPECT_EQ(decode_sequence(from_hex(f.hex), other), 0) << f.why;
  }
}

TEST(DerSequence, ReadsTheIndefiniteForm) {
  // The content of 30 80 counts from the caller's start position, which
  // leaves exactly the members for a two-octet header: an element more than
  // the members is still refused.
  Members m(2);
  EXPECT_EQ(decode_sequence(from_hex("3080"
                                     "020101"
                                     "020102"
                                     "0000"),
                            m),
            1);
  EXPECT_EQ(m.shown(), "1 2");
  Members more(2);
  EXPECT_EQ(decode_sequence(from_hex("3080"
                                     "020101"
                                     "020102"
                                     "020103"
                                     "0000"),
                            more),
            0);
}

TEST(DerSequence, EveryCutOfAnEncodingFailsWithinItsInput) {
  // The header spells the length 14 in a longer form than needed, so there are cuts inside the
  // length octets as well. The last INTEGER is 2^32 in five content octets.
  const Bytes whole = from_hex(
      "3082000e"
      "020100"
      "020200ff"
      "02050100000000");
  Members full(3, 3);
  // The whole encoding must decode first. Otherwise the failures below would say nothing about the
  // cuts.
  ASSERT_EQ(decode_sequence(whole, full), 1);
  for (std::size_t n = 0; n < whole.size(); ++n) {
    Members m(3, 3);
    EXPECT_EQ(
        decode_sequence(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)), m), 0)
        << n;
  }
}

// The writer drops the sign: -ff is written as 02 02 00 ff, the form of +ff, and is read back as
// ff. The content is 3 + 3 + 4 + 34 + 4 = 48 = 0x30 octets.
TEST(DerSequence, WritesMinimalNonNegativeIntegers) {
  const std::string wide_hex = std::string("1").append(63, '0');  // 2^252
  const MpValue zero("0"), small("7f"), top("80"), wide(wide_hex), negative("-ff");
  const MP_INT* members[] = {zero, small, top, wide, negative};
  const int32_t size = DER_EncodeIntegers(members, 5, nullptr);
  // One octet more than announced, so that a write past the end shows in out.back().
  Bytes out(static_cast<std::size_t>(size) + 1, 0xEE);
  ASSERT_EQ(DER_EncodeIntegers(members, 5, out.data()), size);
  EXPECT_EQ(out.back(), 0xEE);
  out.pop_back();
  EXPECT_EQ(to_hex(out),
            "3030"
            "020100"
            "02017f"
            "02020080"
            "0220" +
                wide_hex + "020200ff");
  Members back(5, 8);
  ASSERT_EQ(decode_sequence(out, back), 1);
  EXPECT_EQ(back.shown(), "0 7f 80 " + wide_hex + " ff");
}

struct Element {
  int result;
  std::string data;
  int32_t position;
};

// position goes in as the place to start and comes out as the place to go on from, which lets a
// test walk through a buffer by feeding it back. The reader allocates the content with malloc, and
// the caller owns it.
Element read_element(const Bytes& bytes, int32_t start = 0) {
  const Input in(bytes);
  CSSM_DATA out{0, nullptr};
  Element e{0, "", start};
  e.result = BER_ReadElement(in.data(), in.size(), &out, &e.position);
  if (out.Data != nullptr) e.data = to_hex({out.Data, out.Length});
  std::free(out.Data);
  return e;
}

// Elements are found by position alone. The reader enters the SEQUENCE and returns its first
// INTEGER, so position jumps from 0 to 5. The length 0a covers only the elements up to the NULL,
// and the strings from offset 12 on are still read, as no end of the SEQUENCE is remembered
// between calls.
TEST(BerElement, WalksIntoSequencesAndCopiesContents) {
  const Bytes params = from_hex(
      "300a"
      "020105"
      "0403aabbcc"
      "0500"
      "1302"
      "4142"
      "0c01"
      "43");
  Element e = read_element(params);
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.data, "05");  // content only, as written
  EXPECT_EQ(e.position, 5);
  e = read_element(params, e.position);
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.data, "aabbcc");
  EXPECT_EQ(e.position, 10);
  e = read_element(params, e.position);
  EXPECT_EQ(e.result, 5);  // NULL: nothing read
  // The position stays on the NULL, so a caller has to step over its two octets itself. The next
  // read starts at 10 + 2 = 12 for that reason.
  EXPECT_EQ(e.position, 10);
  e = read_element(params, 12);
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.data, "13024142");  // strings come whole
  EXPECT_EQ(e.position, 16);
  e = read_element(params, e.position);
  EXPECT_EQ(e.data, "0c0143");
  EXPECT_EQ(e.position, 19);

  EXPECT_EQ(read_element(from_hex("31053003060100")).data, "00");  // SET and SEQUENCE, nested
  // An INTEGER without content is a success with nothing to copy.
  EXPECT_EQ(read_element(from_hex("0200")).result, 1);
  // 128 content octets, shown as 256 hex digits.
  EXPECT_EQ(read_element(from_hex("0481800" + std::string(255, '0'))).data.size(), 256u);
}

// A refusal gives -1, hands out no content and keeps the caller's position, even when the reader
// had already entered a SEQUENCE. The length of a SEQUENCE is checked against the buffer too: 30
// 05 is refused when only three octets follow.
TEST(BerElement, RefusesWhatItCannotReadWithinTheBuffer) {
  const struct {
    const char* hex;
    int32_t start;
  } cases[] = {
      {"", 0},
      {"020105", 3},  // at the end
      {"020105", -1},
      {"0a0101", 0},            // an ENUMERATED
      {"0202aa", 0},            // content cut short
      {"02", 0},                // no length
      {"0280", 0},              // indefinite length
      {"0285000000000100", 0},  // five length octets
      {"0284ffffffff00", 0},    // length beyond 31 bits
      {"0284000000ff00", 0},    // length beyond the buffer
      {"3005020105", 0},        // a SEQUENCE longer than the buffer
      {"3003", 0},              // a SEQUENCE with nothing inside
      {"13054142", 0},          // a string cut short
  };
  for (const auto& c : cases) {
    const Element e = read_element(from_hex(c.hex), c.start);
    EXPECT_EQ(e.result, -1) << c.hex;
    EXPECT_EQ(e.position, c.start) << c.hex;
    EXPECT_EQ(e.data, "") << c.hex;
  }
}

// Only the length octets themselves have to lie within the buffer here: 84 7f ff ff ff is accepted
// with no content behind it, so comparing the length with the remaining input is left to the
// caller. Five length octets are refused even if the value is small, as in 85 00 00 00 00 ff.
TEST(BerElement, LengthsInShortAndLongForms) {
  const struct {
    const char* hex;
    int result;
    int32_t length, position;
  } cases[] = {
      {"05", 1, 5, 1},
      {"7f", 1, 127, 1},
      {"8180", 1, 128, 2},
      {"820100", 1, 256, 3},
      {"847fffffff", 1, 0x7FFFFFFF, 5},
      {"80", -1, -1, 0},
      {"8500000000ff", -1, -1, 0},
      {"82ff", -1, -1, 0},
  };
  for (const auto& c : cases) {
    const Input in(from_hex(c.hex));
    // A refused length must leave both outputs at these starting values.
    int32_t length = -1, position = 0;
    EXPECT_EQ(BER_ReadLength(in.data(), in.size(), &length, &position), c.result) << c.hex;
    EXPECT_EQ(length, c.length) << c.hex;
    EXPECT_EQ(position, c.position) << c.hex;
  }
}

// Damaged encodings (octets changed, input cut) through every reader: the
// address sanitizer stops any read outside the input.
TEST(DerRobustness, DamagedInputStaysWithinItsBounds) {
  // The SEQUENCE holds 3 + 132 + 5 = 140 = 0x8c octets. The elements after it are there for
  // BER_ReadElement, which walks on past the third INTEGER.
  const Bytes good = from_hex(
      "30818c"
      "020100"
      "0281"
      "81"
      "00" +
      std::string(256, 'c') +
      "0203010001"
      "0a0101"
      "1302"
      "4142"
      "0500");
  Members whole(3, 40);
  // Octets behind the SEQUENCE do not make the decoder fail. The exact end it insists on is that
  // of the content inside.
  ASSERT_EQ(decode_sequence(good, whole), 1);
  // The fixed seed makes a failing round come back in the next run.
  std::mt19937 rng(3);
  for (int i = 0; i < 3000; ++i) {
    Bytes bytes = good;
    for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
      // One changed octet in four has its top bit forced on, which in a length octet selects the
      // long or the indefinite form.
      bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng() % 4 == 0 ? 0x80 | rng() : rng());
    }
    // The new size runs from 0 to the full length, both included, so some inputs are empty and
    // some are not cut.
    bytes.resize(rng() % (bytes.size() + 1));
    Members m(3, 40);
    // The result is not checked, because damaged input may still be a valid encoding. What counts
    // is that no read leaves the block.
    decode_sequence(bytes, m);

    const Input in(bytes);
    int32_t position = 0;
    // Each step goes on from the position the last one left, and any result but 1 ends the walk.
    // out is freed before that check, so a failed step leaks nothing, and free accepts null.
    for (int step = 0; step < 8; ++step) {
      CSSM_DATA out{0, nullptr};
      const int r = BER_ReadElement(in.data(), in.size(), &out, &position);
      std::free(out.Data);
      if (r != 1) break;
      ASSERT_LE(position, in.size());
    }
    const uint8_t* p = in.data();
    DER_STRING* s = nullptr;
    if (DER_DecodeInteger(&s, &p, in.size()) == 1) {
      ASSERT_LE(p - in.data(), in.size());
    }
    DER_StringFree(s);
  }
}

// The content is taken as a plain magnitude whatever its top bit: 02 01 ff gives ff with
// DER_TYPE_INTEGER, where the signed reading gives 01 with the negative type. One leading 00 still
// goes if octets follow it.
TEST(DerInteger, UnsignedReadingKeepsTheContentOctets) {
  struct Case {
    const char* der;
    const char* content;
  } cases[] = {
      {"020100", "00"},     {"02020080", "80"},           {"0201ff", "ff"},
      {"0202ff00", "ff00"}, {"0203000001", "0001"},  // only one leading 00 goes
      {"0200", ""},         {"020480000000", "80000000"},
  };
  for (const auto& c : cases) {
    const Bytes der = from_hex(c.der);
    const Decoded d = decode_integer(der, DER_DecodeUnsignedInteger);
    EXPECT_EQ(d.result, 1) << c.der;
    EXPECT_EQ(d.magnitude, c.content) << c.der;
    EXPECT_EQ(d.type, DER_TYPE_INTEGER) << c.der;
    EXPECT_EQ(d.consumed, static_cast<std::ptrdiff_t>(der.size())) << c.der;
  }
  for (const char* hex : {"", "0301ff", "020201", "0281"}) {
    const Decoded d = decode_integer(from_hex(hex), DER_DecodeUnsignedInteger);
    EXPECT_EQ(d.result, -1) << hex;
    EXPECT_EQ(d.consumed, 0) << hex;
  }
}

TEST(DerInteger, StringsSetFromOctetsAndFromSmallValues) {
  DER_STRING* s = DER_StringNew(DER_TYPE_NEG_INTEGER);
  ASSERT_NE(s, nullptr);
  const Bytes long_content(300, 0x5A);
  // Setting the content keeps the type and adds a zero octet behind it.
  ASSERT_EQ(DER_StringSet(s, long_content.data(), 300), 1);
  EXPECT_EQ(s->length, 300);
  EXPECT_EQ(s->data[300], 0) << "spare octet";
  EXPECT_EQ(s->type, DER_TYPE_NEG_INTEGER);
  // A null source is accepted with length 0 and empties the string. A negative length or a null
  // string is refused with 0.
  ASSERT_EQ(DER_StringSet(s, nullptr, 0), 1);
  EXPECT_EQ(s->length, 0);
  EXPECT_EQ(DER_StringSet(s, long_content.data(), -1), 0);
  EXPECT_EQ(DER_StringSet(nullptr, long_content.data(), 1), 0);

  // The value written back through the INTEGER encoder is its DER form.
  struct Case {
    int32_t value;
    const char* der;
  } cases[] = {
      {0, "020100"},
      {1, "020101"},
      {127, "02017f"},
      {128, "02020080"},
      {256, "02020100"},
      {-1, "0201ff"},
      {-128, "020180"},
      {-129, "0202ff7f"},
      {-256, "0202ff00"},
      {INT32_MAX, "02047fffffff"},
      {INT32_MIN, "020480000000"},
      {-65536, "0203ff0000"},
  };
  for (const auto& c : cases) {
    // The same string serves all the cases, so each call must replace both the content and the
    // type of the one before. INT32_MIN is the edge: its magnitude 80000000 fits in four octets,
    // though its negation does not fit in an int32_t.
    ASSERT_EQ(DER_IntegerSetLong(s, c.value), 1);
    const Bytes magnitude(s->data, s->data + s->length);
    EXPECT_EQ(encode_integer(magnitude, s->type), c.der) << c.value;
    EXPECT_LE(s->length, 4);
  }
  EXPECT_EQ(DER_IntegerSetLong(nullptr, 5), 0);
  DER_StringFree(s);
}

TEST(BerElement, BuildsWholeElementsWithDerLengths) {
  struct Case {
    int32_t length;
    int32_t size;
    const char* octets;
  } lengths[] = {{0, 1, "00"},           {127, 1, "7f"},
                 {128, 2, "8180"},       {255, 2, "81ff"},
                 {256, 3, "820100"},     {65535, 3, "82ffff"},
                 {65536, 4, "83010000"}, {INT32_MAX, 5, "847fffffff"}};
  for (const auto& c : lengths) {
    EXPECT_EQ(BER_LengthSize(c.length), c.size) << c.length;
    // The octet right after the written length must still be 0xEE, which shows that
    // BER_WriteLength writes no more than BER_LengthSize announces.
    Bytes out(8, 0xEE);
    EXPECT_EQ(BER_WriteLength(out.data(), c.length), c.size) << c.length;
    EXPECT_EQ(to_hex({out.data(), static_cast<std::size_t>(c.size)}), c.octets);
    EXPECT_EQ(out[static_cast<std::size_t>(c.size)], 0xEE);
  }

  const Bytes content = from_hex("0102030405");
  CSSM_DATA built{0, nullptr};
  // The first argument is the whole identifier octet. The element is allocated for the caller, who
  // frees it with std::free.
  ASSERT_EQ(BER_BuildElement(0x04, content.data(), 5, &built), 1);
  EXPECT_EQ(to_hex({built.Data, built.Length}), "04050102030405");
  // What is built is read back by the element reader.
  CSSM_DATA read{0, nullptr};
  int32_t position = 0;
  // The reader returns its own copy of the content, so read and built are freed separately.
  ASSERT_EQ(BER_ReadElement(built.Data, static_cast<int32_t>(built.Length), &read, &position), 1);
  EXPECT_EQ(to_hex({read.Data, read.Length}), "0102030405");
  std::free(read.Data);
  std::free(built.Data);

  const Bytes large(300, 0x11);
  // built still holds the pointer freed above, so BER_BuildElement must overwrite the structure
  // and not reuse its buffer.
  ASSERT_EQ(BER_BuildElement(0x30, large.data(), 300, &built), 1);
  EXPECT_EQ(built.Length, 304u);
  EXPECT_EQ(to_hex({built.Data, 4}), "3082012c");
  std::free(built.Data);

  ASSERT_EQ(BER_BuildElement(0x05, nullptr, 0, &built), 1);
  EXPECT_EQ(to_hex({built.Data, built.Length}), "0500");
  std::free(built.Data);

  // Cleared first, so that the check for null below shows that the refused calls stored nothing.
  built = CSSM_DATA{0, nullptr};
  EXPECT_EQ(BER_BuildElement(0x04, content.data(), -1, &built), -1);
  // With one identifier octet and five length octets the total would pass INT32_MAX. content has
  // only five octets, so the refusal must come before any copying.
  EXPECT_EQ(BER_BuildElement(0x04, content.data(), INT32_MAX - 2, &built), -1);
  EXPECT_EQ(built.Data, nullptr);
}

}  // namespace
