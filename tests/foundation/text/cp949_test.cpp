/*
 * Checks the CP949 conversions to and from UTF-8, and from 16-bit units, against the operating
 * system's converter and against fixed cases. SystemCp949 hides iconv or the Windows calls behind
 * two lookups that return nothing when a character has no two-byte code, so the same loops run on
 * both platforms. Those loops walk the double-byte range and the Hangul syllables, while the
 * remaining tests pin what unmapped, cut-short and malformed input gives. The to_utf8 and to_cp949
 * helpers copy each result and release its block.
 */
#include "foundation/text/cp949.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "env/result.h"
#include "support/toolkit_context.h"
#include "support/vector_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

using tk_test::Block;
using tk_test::Bytes;

// The system's own code page 949 converter, independent of the toolkit's
// table: glibc's iconv natively, the Windows code page under Wine.
class SystemCp949 {
 public:
#ifdef _WIN32
  std::optional<uint32_t> unicode_of(uint16_t code) const {
    const char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
    wchar_t out[2] = {};
    // The flag makes an undefined code fail instead of yielding a default character. A count of 2
    // would mean that the bytes were read as two separate characters, which is no mapping for the
    // pair.
    const int n = MultiByteToWideChar(949, MB_ERR_INVALID_CHARS, in, 2, out, 2);
    if (n != 1) return std::nullopt;
    return static_cast<uint32_t>(out[0]);
  }
  std::optional<uint16_t> code_of(uint32_t u) const {
    const wchar_t in[1] = {static_cast<wchar_t>(u)};
    char out[4] = {};
    BOOL lossy = FALSE;
    // Without the no-best-fit flag Windows may substitute a similar character, and lossy reports
    // the use of the default one. Either would look like a real mapping.
    const int n = WideCharToMultiByte(949, WC_NO_BEST_FIT_CHARS, in, 1, out, 4, nullptr, &lossy);
    if (n != 2 || lossy) return std::nullopt;
    return static_cast<uint16_t>(static_cast<uint8_t>(out[0]) << 8 | static_cast<uint8_t>(out[1]));
  }
#else
  // Naming the byte order keeps a byte order mark out of the output and lets the code below put
  // the bytes together the same way on any machine.
  SystemCp949()
      : decode_(iconv_open("UTF-32BE", "CP949")), encode_(iconv_open("CP949", "UTF-32BE")) {}
  ~SystemCp949() {
    iconv_close(decode_);
    iconv_close(encode_);
  }
  std::optional<uint32_t> unicode_of(uint16_t code) const {
    char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
    uint8_t out[8] = {};
    // One UTF-32 character is 4 bytes; 8 would mean that the pair was read as two characters.
    if (convert(decode_, in, 2, out, sizeof out) != 4) return std::nullopt;
    return uint32_t{out[0]} << 24 | uint32_t{out[1]} << 16 | uint32_t{out[2]} << 8 | out[3];
  }
  std::optional<uint16_t> code_of(uint32_t u) const {
    // The top byte is zero because Unicode ends at 0x10FFFF.
    char in[4] = {0, static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
    uint8_t out[8] = {};
    if (convert(encode_, in, 4, out, sizeof out) != 2) return std::nullopt;
    return static_cast<uint16_t>(out[0] << 8 | out[1]);
  }

 private:
  // The number of bytes made, or -1 when the input is not converted whole.
  static int convert(iconv_t cd, char* in, std::size_t n, uint8_t* out, std::size_t room) {
    // Returns the descriptor to its initial state, so that a failed conversion leaves nothing
    // behind for the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* o = reinterpret_cast<char*>(out);
    std::size_t left = room;
    // iconv advances in, n, o and left as it works. The first two are this function's own copies,
    // so the caller's buffer can be passed as it is; what has gone from left is the output size.
    if (iconv(cd, &in, &n, &o, &left) == static_cast<std::size_t>(-1) || n != 0) return -1;
    return static_cast<int>(room - left);
  }
  iconv_t decode_;
  iconv_t encode_;
#endif
};

// Covers code points up to 0xFFFF, with no four-byte form. U+AC00 takes the last branch: 0xe0 |
// 0xa, 0x80 | 0x30 and 0x80 | 0 give ea b0 80.
Bytes utf8_of(uint32_t u) {
  if (u < 0x80) return {static_cast<uint8_t>(u)};
  if (u < 0x800)
    return {static_cast<uint8_t>(0xc0 | u >> 6), static_cast<uint8_t>(0x80 | (u & 0x3f))};
  return {static_cast<uint8_t>(0xe0 | u >> 12), static_cast<uint8_t>(0x80 | (u >> 6 & 0x3f)),
          static_cast<uint8_t>(0x80 | (u & 0x3f))};
}

struct Utf8Result {
  int rc;
  Bytes bytes;
};

// The text is passed as a C string, so a zero byte inside it would end it early. On failure the
// bytes stay empty and nothing is freed.
Utf8Result to_utf8(T_CONTEXT* ctx, const std::string& cp949) {
  CSSM_DATA out{};
  Utf8Result r{T_Cp949ToUtf8(ctx, cp949.c_str(), &out), {}};
  if (r.rc == 0) {
    EXPECT_EQ(out.Data[out.Length], 0);
    r.bytes.assign(out.Data, out.Data + out.Length);
    T_Free(nullptr, out.Data);
  }
  return r;
}

std::string to_cp949(T_CONTEXT* ctx, const Bytes& utf8) {
  CSSM_DATA in{static_cast<uint32_t>(utf8.size()), const_cast<uint8_t*>(utf8.data())};
  char* out = nullptr;
  EXPECT_EQ(T_Utf8ToCp949(ctx, &in, &out), 0);
  const Block owner(out);
  return out != nullptr ? out : "";
}

// What the toolkit writes for a pair without a mapping. These bytes are not valid UTF-8, so they
// cannot be confused with a converted character.
const Bytes kNoMapping = {0xc0, 0xa0};

TEST(Cp949ToUtf8, EveryDoubleByteCodeAgreesWithTheSystemConverter) {
  auto ctx = tk_test::open_context();
  const SystemCp949 system;
  int mapped = 0;
  // Runs through invalid trail bytes as well: those must give the no-mapping bytes, not an error.
  for (uint32_t code = 0x8141; code <= 0xfefe; ++code) {
    if ((code & 0xff) == 0) continue;  // a NUL trail byte ends the text instead
    const std::string text = {static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
    const Utf8Result r = to_utf8(ctx.get(), text);
    if (code >> 8 == 0x81 && (code & 0xff) < 0x41) {
      EXPECT_EQ(r.rc, -1) << std::hex << code;  // below the table's first code
      continue;
    }
    ASSERT_EQ(r.rc, 0) << std::hex << code;
    auto u = system.unicode_of(static_cast<uint16_t>(code));
    // The euro and registered signs stay unmapped on purpose; Windows gives
    // the user-defined rows (lead bytes C9 and FE) private-use characters,
    // which the published code page leaves out.
    if (code == 0xa2e6 || code == 0xa2e7 || (u && *u >= 0xe000 && *u <= 0xf8ff)) u.reset();
    ASSERT_EQ(r.bytes, u ? utf8_of(*u) : kNoMapping) << std::hex << code;
    mapped += u.has_value();
  }
  // The exact total catches a system converter that knows fewer characters, or a changed table,
  // where agreement code by code might not.
  EXPECT_EQ(mapped, 17046);
}

TEST(Utf8ToCp949, EveryHangulSyllableAgreesWithTheSystemConverter) {
  auto ctx = tk_test::open_context();
  const SystemCp949 system;
  Bytes all;
  std::string expected_all;
  for (uint32_t u = 0xac00; u <= 0xd7a3; ++u) {
    const auto code = system.code_of(u);
    ASSERT_TRUE(code) << std::hex << u;
    const std::string expected = {static_cast<char>(*code >> 8), static_cast<char>(*code & 0xff)};
    const Bytes utf8 = utf8_of(u);
    // Each syllable is converted alone first, so a wrong table entry is reported with its code
    // point before the long text is tried.
    ASSERT_EQ(to_cp949(ctx.get(), utf8), expected) << std::hex << u;
    all.insert(all.end(), utf8.begin(), utf8.end());
    expected_all += expected;
  }
  // The whole run in one text, and back again: 11172 syllables, 8822 of them
  // from the extended range whose trail bytes include ASCII letters.
  const std::string cp949 = to_cp949(ctx.get(), all);
  // Converting the joined text shows that the converter keeps its place between characters over
  // the whole run.
  EXPECT_EQ(cp949, expected_all);
  EXPECT_EQ(to_utf8(ctx.get(), cp949).bytes, all);
}

TEST(Cp949ToUtf8, Cases) {
  auto ctx = tk_test::open_context();
  struct Case {
    std::string in;
    int rc;
    Bytes out;
  };
  const Case cases[] = {
      {"\xb0\xa1", 0, {0xea, 0xb0, 0x80}},  // U+AC00
      {"cn=\xc8\xab\xb1\xe6\xb5\xbf", 0, tk_test::from_hex("636e3dED998DEAB8B8EB8F99")},
      {"\xa2\xe6", 0, kNoMapping},          // the euro sign stays unmapped
      {"\xa5\xc1", 0, {0xce, 0x91}},        // Greek capital alpha: two bytes
      {"\xa1\xa1", 0, {0xe3, 0x80, 0x80}},  // ideographic space
      {"\xc9\xa1", 0, kNoMapping},          // user-defined area
      {"a\xb0", 0, {'a', 0xc0, 0xa0}},      // lead byte at the end
      {"\xb0\x20z", 0, {0xc0, 0xa0, 'z'}},  // an invalid pair is one character
      {"\x80\x41", -1, {}},
      {"ok\xff\xa1", -1, {}},
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    // A failing conversion prints to standard output; capturing it keeps the test log clear and
    // lets the message be checked.
    testing::internal::CaptureStdout();
    const Utf8Result r = to_utf8(ctx.get(), c.in);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.rc, c.rc) << tk_test::to_hex(tk_test::bytes_of(c.in));
    EXPECT_EQ(r.bytes, c.out) << tk_test::to_hex(tk_test::bytes_of(c.in));
    if (c.rc != 0) {
      EXPECT_NE(printed.find(" ERROR\n"), std::string::npos);
    }
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(to_utf8(ctx.get(), "\x80\x41").rc, -1);
  // The number is the code's distance from the table's first code: 0x8041 - 0x8141 = -256.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "-256 ERROR\n");
  CSSM_DATA out{};
  EXPECT_EQ(T_Cp949ToUtf8(ctx.get(), nullptr, &out), T_ERR_INPUT);
}

TEST(Utf8ToCp949, OtherCharactersBecomeOneQuestionMarkPerByte) {
  auto ctx = tk_test::open_context();
  const std::pair<const char*, std::string> cases[] = {
      {"Hong", "Hong"},
      {"\xea\xb0\x80", "\xb0\xa1"},
      {"\xe2\x82\xac", "???"},       // euro sign
      {"\xc3\xa9", "??"},            // e with acute
      {"\xf0\x9f\x98\x80", "????"},  // four bytes
      {"\xed\x9e\xa3", "\xc6\x52"},  // U+D7A3, the last syllable
      {"\xed\x9e\xa4", "???"},       // U+D7A4, just after it
      {"\xea\xb0", "??"},            // cut short
      {"\xea\xb0\x80\xea", "\xb0\xa1?"},
      {"a\x80z", "a?z"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(to_cp949(ctx.get(), tk_test::bytes_of(in)), out) << in;
  char* text = nullptr;
  // Null data is accepted when the length is 0 and still gives a block to free, unlike the null
  // descriptor below, which is an error.
  CSSM_DATA empty{0, nullptr};
  ASSERT_EQ(T_Utf8ToCp949(ctx.get(), &empty, &text), 0);
  EXPECT_STREQ(text, "");
  T_Free(nullptr, text);
  EXPECT_EQ(T_Utf8ToCp949(ctx.get(), nullptr, &text), -1);
  EXPECT_EQ(ctx->lastError, T_ERR_INPUT);
}

TEST(BmpStringToCp949, AsciiSwappedAsciiHangulAndTheRest) {
  auto ctx = tk_test::open_context();
  struct Case {
    std::vector<uint16_t> units;
    std::string out;
  };
  // Here an unconverted unit gives one question mark, not one per byte. CP949 has codes for U+4E2D
  // and U+3131, yet they become "?" too: beyond ASCII, the cases show just Hangul syllables
  // converted.
  const Case cases[] = {
      {{'K', 'i', 'm'}, "Kim"},
      {{0x4100, 0x6200}, "Ab"},  // byte-swapped ASCII
      {{0xac00, 0xd7a3}, "\xb0\xa1\xc6\x52"},
      {{0xd7a4}, "?"},
      {{0x00e9, 'x'}, "?x"},  // no stray lead byte to swallow the "x"
      {{0x4e2d, 0x3131, 0x20ac}, "???"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    // The length counts 16-bit units, not bytes.
    const T_BMP_STRING bmp{static_cast<int16_t>(c.units.size()), c.units.data()};
    char* text = nullptr;
    ASSERT_EQ(T_BmpStringToCp949(ctx.get(), &bmp, &text), 0);
    const Block owner(text);
    EXPECT_EQ(std::string(text), c.out);
  }
  // A negative length is taken as empty, so the null pointer is not followed.
  const T_BMP_STRING negative{-5, nullptr};
  char* text = nullptr;
  ASSERT_EQ(T_BmpStringToCp949(ctx.get(), &negative, &text), 0);
  EXPECT_STREQ(text, "");
  T_Free(nullptr, text);
}

}  // namespace
