/*
 * Runs the Base64 encoder and its lenient, strict and length-bounded decoders over fixed vectors,
 * random data and malformed text. The encode and decode helpers make the call, check the zero byte
 * after the result and free the block, so that tests can compare plain values. The strict and
 * length-bounded tests call the functions directly, because they look at return codes, at an
 * output left null and at where reading stops. A successful call hands over a block that the test
 * releases with T_Free, even when its length is 0.
 */
#include "foundation/text/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "env/alloc.h"
#include "support/vector_file.h"

namespace {

using tk_test::Bytes;
using tk_test::bytes_of;

// The const_cast is needed because CSSM_DATA holds a pointer to non-const bytes. The text is
// measured up to its zero byte and compared with Length, so a Length that counted the terminator
// would fail.
std::string encode(const Bytes& in) {
  CSSM_DATA d{static_cast<uint32_t>(in.size()), const_cast<uint8_t*>(in.data())};
  CSSM_DATA out{};
  EXPECT_EQ(T_Base64Encode(nullptr, &d, &out), 0);
  std::string text(reinterpret_cast<char*>(out.Data));  // NUL-terminated
  EXPECT_EQ(text.size(), out.Length);
  T_Free(nullptr, out.Data);
  return text;
}

Bytes decode(const char* text) {
  CSSM_DATA out{};
  EXPECT_EQ(T_Base64Decode(nullptr, text, &out), 0);
  // Length leaves out this byte, so the block must hold Length + 1 bytes.
  EXPECT_EQ(out.Data[out.Length], 0) << "a zero byte follows the data";
  Bytes b(out.Data, out.Data + out.Length);
  T_Free(nullptr, out.Data);
  return b;
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, b64] : cases) {
    EXPECT_EQ(encode(bytes_of(plain)), b64);
    EXPECT_EQ(decode(b64), bytes_of(plain));
  }
  // Reaches the last two letters of the alphabet: the bits of fb ff bf split into the sextets 62,
  // 63, 62, 63, which are "+", "/", "+", "/".
  EXPECT_EQ(encode(Bytes{0xfb, 0xff, 0xbf}), "+/+/");
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
  // A fixed seed, so a failing length fails again on the next run.
  std::mt19937 rng(1);
  for (std::size_t n = 0; n < 300; ++n) {
    Bytes data(n);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    const std::string text = encode(data);
    // Integer division rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 = 2 groups, so
    // 8 characters.
    EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
    EXPECT_EQ(decode(text.c_str()), data) << n;
  }
}

TEST(Base64, LenientDecodingOfStoredText) {
  const std::pair<const char*, Bytes> cases[] = {
      {"Zm9v=Zm9v", bytes_of("foo")},  // stops at the first "="
      {"Zg", bytes_of("f")},           // missing padding
      {"Zm8", bytes_of("fo")},
      {"Z", {}},  // a lone sextet makes nothing
      {"Zm9vYmFy====", bytes_of("foobar")},
      // An unknown character takes a position and its slot keeps the old
      // value: the line break reads as the "Z" before it, giving "ZZm9".
      {"Zm9v\nZm9", {'f', 'o', 'o', 0x65, 0x99, 0xbd}},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(decode(text), bytes) << text;
  // A line break is not skipped. It takes a position and shifts the letters after it, so wrapped
  // text must be joined before it is decoded.
  EXPECT_NE(decode("Zm9v\nYmFy"), decode("Zm9vYmFy"));
}

// What a page sends must be Base64: the strict decoder takes whole text of
// the alphabet with its padding (or without it), and refuses the rest with
// 20010 and nothing written.
TEST(Base64, StrictDecodingOfPageText) {
  const std::pair<const char*, Bytes> taken[] = {
      {"", {}},
      {"Zm9vYmFy", bytes_of("foobar")},
      {"Zg==", bytes_of("f")},
      {"Zm8=", bytes_of("fo")},
      {"Zg", bytes_of("f")},
      {"Zm8", bytes_of("fo")},
      {"+/+/", {0xfb, 0xff, 0xbf}},
  };
  for (const auto& [text, bytes] : taken) {
    CSSM_DATA out{};
    ASSERT_EQ(T_Base64DecodeStrict(nullptr, text, &out), 0) << text;
    EXPECT_EQ(Bytes(out.Data, out.Data + out.Length), bytes) << text;
    T_Free(nullptr, out.Data);
  }
  // "Z" and "Zm9vY" end in a lone sextet, "Zg=" has one sign too few and "Zg===" one too many, and
  // "-" and "_" belong to the URL-safe alphabet. The last literal is split because a hex escape
  // would otherwise take in the "AA".
  for (const char* text : {"!!!!", "Zm9v\nYmFy", "Zm9v YmFy", "Zm9v=Zm9v", "Z", "Zm9vY", "Zg=", "Zg===",
                           "Zm9=v", "====", "Zm9v-_8=", "\xb0\xa1" "AA"}) {
    CSSM_DATA out{};
    EXPECT_EQ(T_Base64DecodeStrict(nullptr, text, &out), 20010) << text;
    EXPECT_EQ(out.Data, nullptr) << text;
    EXPECT_FALSE(tk::text::is_strict_base64(text)) << text;
  }
  // Null is refused here, while the lenient decoder takes it as empty text.
  CSSM_DATA out{};
  EXPECT_EQ(T_Base64DecodeStrict(nullptr, nullptr, &out), 20010);
}

TEST(Base64, DecodingStopsAtTheGivenLength) {
  // No terminator after the text: the sanitizer would flag any read past it.
  const char text[] = {'Z', 'm', '9', 'v', 'Y', 'g'};
  auto heap = std::make_unique<uint8_t[]>(sizeof text);
  std::memcpy(heap.get(), text, sizeof text);
  // The first 4 of the 6 letters form one whole group, "Zm9v", so the result is "foo"; raising
  // Length to 6 below adds "Yg" and gives "foob".
  CSSM_DATA in{4, heap.get()};
  CSSM_DATA out{};
  ASSERT_EQ(T_Base64DecodeData(nullptr, &in, &out), 0);
  EXPECT_EQ(Bytes(out.Data, out.Data + out.Length), bytes_of("foo"));
  T_Free(nullptr, out.Data);

  in.Length = sizeof text;
  ASSERT_EQ(T_Base64DecodeData(nullptr, &in, &out), 0);
  EXPECT_EQ(Bytes(out.Data, out.Data + out.Length), bytes_of("foob"));
  T_Free(nullptr, out.Data);

  // A zero byte inside the given length ends the text too: "Zg" gives "f" and the "Zm" behind it
  // is ignored.
  const uint8_t with_nul[] = {'Z', 'g', 0, 'Z', 'm'};
  CSSM_DATA nul{sizeof with_nul, const_cast<uint8_t*>(with_nul)};
  ASSERT_EQ(T_Base64DecodeData(nullptr, &nul, &out), 0);
  EXPECT_EQ(Bytes(out.Data, out.Data + out.Length), bytes_of("f"));
  T_Free(nullptr, out.Data);
}

TEST(Base64, EmptyAndNullInputsGiveEmptyResults) {
  CSSM_DATA out{};
  ASSERT_EQ(T_Base64Decode(nullptr, nullptr, &out), 0);
  EXPECT_EQ(out.Length, 0u);
  T_Free(nullptr, out.Data);
  // Null data counts as empty whatever its length says. The result is still a real block holding
  // the terminator.
  CSSM_DATA none{5, nullptr};
  ASSERT_EQ(T_Base64Encode(nullptr, &none, &out), 0);
  EXPECT_EQ(out.Length, 0u);
  EXPECT_EQ(out.Data[0], 0);
  T_Free(nullptr, out.Data);
}

}  // namespace
