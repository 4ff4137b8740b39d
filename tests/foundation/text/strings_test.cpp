/*
 * Checks the text helpers: tokenizing, ASCII case, blank handling, number reading, the password
 * rule, LDAP URL splitting and URL decoding. The tests run tables of inputs through the C-style
 * calls and compare return code, output text and often the context's lastError. Helpers that edit
 * in place get a fresh std::string copy per row; those that return new buffers have them held by a
 * Block. Before some calls lastError is set to 77, so a stored 0 can be told from a field left
 * alone.
 */
#include "foundation/text/strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "env/result.h"
#include "foundation/text/ldap_url.h"
#include "foundation/text/password_rule.h"
#include "foundation/text/url_decode.h"
#include "support/toolkit_context.h"

namespace {

using tk_test::Block;

// Takes the text by value because the tokenizer needs a writable buffer, and copies the tokens out
// before that buffer goes away.
std::vector<std::string> tokens(std::string text, const char* delimiters) {
  std::vector<std::string> out;
  char* save = nullptr;
  // Only the first call passes the text. Later calls pass null and resume from the position kept
  // in save.
  for (char* t = T_StrTok(text.data(), delimiters, &save); t != nullptr;
       t = T_StrTok(nullptr, delimiters, &save))
    out.emplace_back(t);
  return out;
}

TEST(StrTok, SkipsRunsOfDelimitersAndEndsWithNull) {
  using V = std::vector<std::string>;
  EXPECT_EQ(tokens("||C:\\NPKI||D:\\NPKI", "|"), (V{"C:\\NPKI", "D:\\NPKI"}));
  EXPECT_EQ(tokens("2024-03-01 09:00:00", "-: "), (V{"2024", "03", "01", "09", "00", "00"}));
  EXPECT_EQ(tokens("|||", "|"), V{});
  EXPECT_EQ(tokens("", "|"), V{});
  EXPECT_EQ(tokens("abc", ""), V{"abc"});
  // With null text and no saved position there is nothing to resume, so the result is null, even
  // without a place for the state.
  char* save = nullptr;
  EXPECT_EQ(T_StrTok(nullptr, "|", &save), nullptr);
  EXPECT_EQ(T_StrTok(nullptr, "|", nullptr), nullptr);
}

// The outer and inner loops interleave on one buffer. If they shared a position, splitting "a=1"
// would overwrite the place where "b=2" starts and the second pair would be lost.
TEST(StrTok, NestedTokenizingKeepsItsOwnState) {
  std::string text = "a=1,b=2";
  char* outer = nullptr;
  std::vector<std::string> seen;
  for (char* part = T_StrTok(text.data(), ",", &outer); part != nullptr;
       part = T_StrTok(nullptr, ",", &outer)) {
    char* inner = nullptr;
    for (char* t = T_StrTok(part, "=", &inner); t != nullptr; t = T_StrTok(nullptr, "=", &inner))
      seen.emplace_back(t);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "1", "b", "2"}));
}

// Case folding has to step over double-byte characters as pairs. In 81 61 7A 81 7A only the middle
// 7A is a letter of its own and becomes 5A; the bytes 61 and 7A after a lead byte 81 stay, since
// changing them would yield other characters.
TEST(ToUpperAscii, LeavesDoubleByteCharactersAlone) {
  auto ctx = tk_test::open_context();
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"cn=Hong,o=Corp", "CN=HONG,O=CORP"},
      // Extended Hangul syllables have trail bytes in 'a'-'z': 0x8161 is U+AC63.
      {"\x81\x61z\x81\x7a", "\x81\x61Z\x81\x7a"},
      {"\xb0\xa1"
       "abc",
       "\xb0\xa1"
       "ABC"},
      {"x\x81", "X\x81"},  // a lead byte at the end takes nothing with it
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(T_ToUpperAscii(ctx.get(), text.data()), 0);
    EXPECT_EQ(text, c.out);
  }
  char empty[] = "";
  EXPECT_EQ(T_ToUpperAscii(ctx.get(), empty), T_ERR_INPUT);
  EXPECT_EQ(T_ToUpperAscii(ctx.get(), nullptr), T_ERR_INPUT);
  // The missing context is reported ahead of the empty text, which alone would give T_ERR_INPUT.
  EXPECT_EQ(T_ToUpperAscii(nullptr, empty), -1);
}

TEST(TrimSpaces, CollapsesBlanksAtAnyLength) {
  auto ctx = tk_test::open_context();
  struct Case {
    std::string in, out;
  };
  // The padded row comes to 2 + 200 + 3 + 200 + 2 = 407 characters and must shrink to 401, which
  // shows that long texts are not cut.
  const std::string long_words = std::string(200, 'a') + "   " + std::string(200, 'b');
  const Case cases[] = {
      {"  Hong   Gildong  ", "Hong Gildong"},
      {"   ", ""},
      {"x", "x"},
      {" a b  c ", "a b c"},
      {"  " + long_words + "  ", std::string(200, 'a') + " " + std::string(200, 'b')},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    ctx->lastError = 77;
    EXPECT_EQ(T_TrimSpaces(ctx.get(), text.data()), 0);
    // The call shortens the text inside its buffer, but the std::string keeps its old size.
    // Comparing through c_str() stops at the new terminator.
    EXPECT_EQ(text.c_str(), c.out);
    EXPECT_EQ(ctx->lastError, 0);
  }
  char empty[] = "";
  ctx->lastError = 77;
  EXPECT_EQ(T_TrimSpaces(ctx.get(), empty), 0);
  EXPECT_EQ(ctx->lastError, 77) << "an empty text stores nothing";
  EXPECT_EQ(T_TrimSpaces(ctx.get(), nullptr), T_ERR_INPUT);
  EXPECT_EQ(ctx->lastError, T_ERR_INPUT);
  EXPECT_EQ(T_TrimSpaces(nullptr, empty), -1);
}

// Blanks next to '=' and ',' go, and a run inside a value shrinks to one. A blank at the very end
// stays when a value precedes it, as in "o=Gov ". The call works without a context.
TEST(NormalizeDnSpaces, DropsBlanksAroundSeparators) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"  cn = Hong  Gildong , ou = people ,o=Gov ", "cn=Hong Gildong,ou=people,o=Gov "},
      {"cn=a,,  o=b", "cn=a,,o=b"},
      {"   ", ""},
      {"cn=x", "cn=x"},
      {std::string(300, 'a'), std::string(300, 'a')},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(T_NormalizeDnSpaces(nullptr, text.data()), 0);
    EXPECT_EQ(text.c_str(), c.out);
  }
  // 300 letters with nothing to drop pass, yet the same letters behind one blank fail with -1.
  // Callers must handle that failure, because the blank is then still there.
  std::string too_long = " " + std::string(300, 'a');
  EXPECT_EQ(T_NormalizeDnSpaces(nullptr, too_long.data()), -1);
  EXPECT_EQ(too_long, " " + std::string(300, 'a')) << "left unchanged";
  EXPECT_EQ(T_NormalizeDnSpaces(nullptr, nullptr), -1);
}

TEST(StrICmp, IgnoresAsciiCaseOnly) {
  EXPECT_EQ(T_StrICmp("YESSIGN", "yessign"), 0);
  EXPECT_LT(T_StrICmp("abc", "ABD"), 0);
  EXPECT_GT(T_StrICmp("abcd", "ABC"), 0);
  // 0xB0 is negative as a signed char and would sort before 'A'; as an unsigned byte it is 176 and
  // sorts after it.
  EXPECT_LT(T_StrICmp("A", "\xb0\xa1"), 0) << "bytes compare unsigned";
  // A1 and C1 differ by 0x20, the distance between ASCII cases, so folding that ignored the letter
  // range would call these two equal.
  EXPECT_NE(T_StrICmp("\xb0\xa1", "\xb0\xc1"), 0);
  // Null equals null and sorts before a text.
  EXPECT_EQ(T_StrICmp(nullptr, nullptr), 0);
  EXPECT_LT(T_StrICmp(nullptr, ""), 0);
}

// Leading blanks and a sign are accepted and reading stops at the first other character, so "
// +12x" gives 12 and "x1" gives 0. Values outside int are clamped to the nearest limit.
TEST(LeadingInt, ReadsLikeAtoiWithoutOverflow) {
  EXPECT_EQ(tk::text::leading_int("3890"), 3890);
  EXPECT_EQ(tk::text::leading_int(" +12x"), 12);
  EXPECT_EQ(tk::text::leading_int("-7"), -7);
  EXPECT_EQ(tk::text::leading_int("x1"), 0);
  EXPECT_EQ(tk::text::leading_int(""), 0);
  EXPECT_EQ(tk::text::leading_int("99999999999999999999"), INT_MAX);
  EXPECT_EQ(tk::text::leading_int("-99999999999999999999"), INT_MIN);
}

// A broken rule returns -1 and puts the reason in lastError; a password that passes leaves
// lastError as it was. Null counts as having no characters, so it fails once one non-digit is
// required.
TEST(PasswordRule, CountsAndRepeats) {
  auto ctx = tk_test::open_context();
  struct Case {
    const char* password;
    // The first two are minimum counts: "ab12" has two non-digits and fails a minimum of 3. With
    // repeat_check 2 a character may occur twice but not three times; with 3, three occurrences
    // fail as well.
    int min_non_digits, min_digits, repeat_check;
    int result, stored;
  };
  constexpr int kUnchanged = 77;
  const Case cases[] = {
      {"aab1", 1, 1, 2, 0, kUnchanged},  // a letter twice is allowed
      {"abab", 0, 0, 2, 0, kUnchanged},
      {"aaa1", 1, 1, 2, -1, T_ERR_PASSWORD_REPEAT},
      {"a1a2a", 1, 1, 2, -1, T_ERR_PASSWORD_REPEAT},  // anywhere, not only in a row
      {"1112", 0, 1, 3, -1, T_ERR_PASSWORD_REPEAT},
      {"aaa1", 1, 1, 1, 0, kUnchanged},  // repeat checks below 2 look at nothing
      {"aaa1", 1, 1, 0, 0, kUnchanged},
      {"abcd", 1, 1, 2, -1, T_ERR_PASSWORD_MIX},
      {"1234", 1, 1, 2, -1, T_ERR_PASSWORD_MIX},
      {"ab12", 3, 1, 0, -1, T_ERR_PASSWORD_MIX},
      {"", 0, 0, 2, 0, kUnchanged},
      {nullptr, 1, 0, 2, -1, T_ERR_PASSWORD_MIX},
  };
  for (const Case& c : cases) {
    ctx->lastError = kUnchanged;
    EXPECT_EQ(
        T_CheckPasswordRule(ctx.get(), c.password, c.min_non_digits, c.min_digits, c.repeat_check),
        c.result)
        << (c.password ? c.password : "(null)");
    EXPECT_EQ(ctx->lastError, c.stored) << (c.password ? c.password : "(null)");
  }
}

// Outcome of one parse in comparable form. A null output becomes "(none)".
struct Url {
  int result;
  std::string host;
  int port;
  std::string path;
};

Url parse(T_CONTEXT* ctx, const char* url) {
  char* host = nullptr;
  char* path = nullptr;
  Url u{};
  // -2 is not a port, so finding it afterwards shows that the call did not write one.
  u.port = -2;
  u.result = T_ParseLdapUrl(ctx, url, &host, &u.port, &path);
  // Block keeps both buffers until the return, after their texts have been copied into the result.
  const Block h(host), p(path);
  u.host = host != nullptr ? host : "(none)";
  u.path = path != nullptr ? path : "(none)";
  return u;
}

// The scheme is matched in either case and may be missing, the host keeps its spelling, and the
// port defaults to 389. On failure host, port and entry are left unwritten.
TEST(ParseLdapUrl, SplitsHostPortAndEntry) {
  auto ctx = tk_test::open_context();
  struct Case {
    const char* url;
    Url expected;
  };
  const Case cases[] = {
      {"ldap://dir.signgate.com:3890/ou=dp5p1,ou=AccreditedCA,o=KICA,c=KR",
       {0, "dir.signgate.com", 3890, "ou=dp5p1,ou=AccreditedCA,o=KICA,c=KR"}},
      {"ldap://ldap.yessign.or.kr/cn=dp1,ou=dp,o=yessign,c=kr?certificateRevocationList;binary",
       {0, "ldap.yessign.or.kr", 389,
        "cn=dp1,ou=dp,o=yessign,c=kr?certificateRevocationList;binary"}},
      {"LDAP://Host:1389/o=x", {0, "Host", 1389, "o=x"}},
      {"ldap://h:389/cn=a/b\r\nldap://other/cn=z",
       {0, "h", 389, "cn=a"}},  // second line and "/b" dropped
      {"host.example:636", {0, "host.example", 636, "(none)"}},
      {"ldap://", {-1, "(none)", -2, "(none)"}},
      {"", {-1, "(none)", -2, "(none)"}},
      {"http://crl.example/ca.crl", {T_ERR_NOT_LDAP_URL, "(none)", -2, "(none)"}},
      {"HTTP://crl.example/ca.crl", {T_ERR_NOT_LDAP_URL, "(none)", -2, "(none)"}},
  };
  for (const Case& c : cases) {
    const Url u = parse(ctx.get(), c.url);
    EXPECT_EQ(u.result, c.expected.result) << c.url;
    // The returned code is also the stored one, 0 and -1 included.
    EXPECT_EQ(ctx->lastError, c.expected.result) << c.url;
    EXPECT_EQ(u.host, c.expected.host) << c.url;
    EXPECT_EQ(u.port, c.expected.port) << c.url;
    EXPECT_EQ(u.path, c.expected.path) << c.url;
  }
  EXPECT_EQ(T_ParseLdapUrl(ctx.get(), nullptr, nullptr, nullptr, nullptr), T_ERR_INPUT);
  EXPECT_EQ(T_ParseLdapUrl(nullptr, "ldap://h/", nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(T_ParseLdapUrl(ctx.get(), "ldap://h:1/o=x", nullptr, nullptr, nullptr), 0)
      << "every output optional";
}

// '+' becomes a blank and %XX one raw byte, with hex digits in either case. An escape without two
// hex digits is copied as it stands and is not an error.
TEST(UrlDecode, PlusPercentAndMalformedEscapes) {
  auto ctx = tk_test::open_context();
  const std::pair<const char*, std::string> cases[] = {
      {"a%20b+c", "a b c"},
      {"%41%4a%4A", "AJJ"},
      {"%C7%D1", "\xc7\xd1"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%4g", "%zz%4g"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    char* decoded = nullptr;
    // A failed call must end the test here, since the next lines read the buffer.
    ASSERT_EQ(T_UrlDecode(ctx.get(), in, &decoded), 0) << in;
    const Block owner(decoded);
    EXPECT_EQ(std::string(decoded), out) << in;
  }
  char* decoded = nullptr;
  // Here the return value is a plain -1 and only lastError carries the reason.
  EXPECT_EQ(T_UrlDecode(ctx.get(), nullptr, &decoded), -1);
  EXPECT_EQ(ctx->lastError, T_ERR_INPUT);
}

}  // namespace
