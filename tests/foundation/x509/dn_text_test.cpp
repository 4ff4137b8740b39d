// DN texts: the parser's keywords, values and encodings, the formatter's
// keywords, conversions and escaping, the reversal, and the comparison.
#include "foundation/x509/dn_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "support/toolkit_context.h"
#include "x509_test_util.h"

namespace {

using tk_test::Block;
using x509_test::dn_text;
using x509_test::make_name;
using x509_test::parse_dn;

// These are the single-octet ASN.1 tags of the string types. make_name puts them first in each
// encoding and describe() prints them in hex, so a kUtf8 value shows as 0c and a kPrintable one as
// 13.
constexpr uint8_t kPrintable = 0x13, kUtf8 = 0x0C, kIa5 = 0x16, kTeletex = 0x14, kBmp = 0x1E,
                  kUniversal = 0x1C;

// "oid tag content|..." of a name's first values, in encoded order.
std::string describe(const asn1::Name& name) {
  std::string out;
  for (const auto& rdn : name.rdnSequence) {
    // Each RDN must hold at least one value, since front() on an empty one is undefined. Values
    // after the first are not shown.
    const auto& e = rdn.front().value.encoding;
    char tag[8];
    // at(0) throws on an empty encoding instead of reading outside it. Two hex digits and the
    // terminator fit in tag.
    std::snprintf(tag, sizeof tag, "%02x", e.at(0));
    if (!out.empty()) out += '|';
    out += rdn.front().type.text() + " " + tag + " " + std::string(e.begin() + 2, e.end());
  }
  return out;
}

// One text and the name expected from it. An empty name also stands for an expected return code of
// -1, so a case carries no separate code.
struct ParseCase {
  const char* text;
  const char* name;  // describe() of the result; "" when nothing is recognised
};

// The keywords are matched by their leading characters: cn, ou, o and c in
// any case, the others exactly.
const ParseCase kParseCases[] = {
    {"cn=Hong,ou=Dev,o=Corp,c=KR",
     "2.5.4.6 13 KR|2.5.4.10 0c Corp|2.5.4.11 0c Dev|2.5.4.3 0c Hong"},
    {"CN=Hong,C=KR", "2.5.4.6 13 KR|2.5.4.3 0c Hong"},
    {"Cn=a,oU=b,O=c", "2.5.4.10 0c c|2.5.4.11 0c b|2.5.4.3 0c a"},
    {"SN=Kim", ""},
    {"commonName=Hong", "2.5.4.6 13 Ho"},
    {"countryName=Korea", "2.5.4.6 13 Ko"},
    {"organizationName=X,organizationalUnitName=Y", "2.5.4.10 0c Y|2.5.4.10 0c X"},
    {"e=a@b,s=Seoul", ""},
    {"emailAddress=a@b", "1.2.840.113549.1.9.1 16 a@b"},
    {"st=Seoul,street=Main", "2.5.4.8 13 Main|2.5.4.8 13 Seoul"},
    {"stateOrProvinceName=X", "2.5.4.8 13 X"},
    {"l=Seoul,locality=Busan,L=x", "2.5.4.7 13 Busan|2.5.4.7 13 Seoul"},
    {"sn=Kim,surname=Lee,serialNumber=12,SERIALNUMBER=3", "2.5.4.5 13 12|2.5.4.4 13 Kim"},
    {"title=Dr,businessCategory=Gov,givenName=G,initials=I,generationQualifier=III",
     "2.5.4.44 13 III|2.5.4.43 13 I|2.5.4.42 13 G|2.5.4.15 13 Gov|2.5.4.12 13 Dr"},
    {"dnQualifier=q!,dc=example,DC=com", "0.9.2342.19200300.100.1.25 16 example|2.5.4.46 13 q!"},
    {"cn = Hong", "2.5.4.3 0c Hong"},
    {"cn=Hong  ", "2.5.4.3 0c Hong  "},
    {"\t\\cn\t==Hong", "2.5.4.3 0c Hong"},
    {"=x,   ,cn=Hong", "2.5.4.3 0c Hong"},
    {"ou=Sales,Marketing,o=X", "2.5.4.10 0c X|2.5.4.11 0c Sales,Marketing"},
    {"cn=Kim\\, Lee,c=KR", "2.5.4.6 13 KR|2.5.4.3 0c Kim\\, Lee"},
    // Korean values: UTF-8 for a common name, and for a surname that is not
    // printable; an ASCII surname stays printable.
    {"cn=\xc8\xab,sn=\xb1\xe8,sn=Kim",
     "2.5.4.4 13 Kim|2.5.4.4 0c \xea\xb9\x80|2.5.4.3 0c \xed\x99\x8d"},
    {"l=Seoul!", "2.5.4.7 0c Seoul!"},
};

// The last part of a text becomes the first RDN, so c=KR ends up ahead of cn=Hong. commonName=Hong
// is taken by its leading c as a country, whose value is cut to two characters, giving Ho. A comma
// with no = in the part after it stays in the value, as in ou=Sales,Marketing. The backslash of
// Kim\, Lee is kept in the stored value, so parsing does not undo escapes.
TEST(DnParser, KeywordsValuesAndEncodings) {
  auto ctx = tk_test::open_context();
  for (const ParseCase& c : kParseCases) {
    int rc = 0;
    const asn1::Name name = parse_dn(ctx.get(), c.text, &rc);
    EXPECT_EQ(describe(name), c.name) << c.text;
    EXPECT_EQ(rc, *c.name != '\0' ? 0 : -1) << c.text;
  }
}

TEST(DnParser, RefusesWhatItCannotTake) {
  auto ctx = tk_test::open_context();
  // The name starts with a value in place, so that the later checks can tell a replaced or emptied
  // name from one merely added to.
  asn1::Name name = make_name({{{"2.5.4.3", kUtf8, "old"}}});
  // A text of a 512-byte area and more, and none at all.
  EXPECT_EQ(T_DNTextToName(ctx.get(), &name, ("cn=" + std::string(509, 'a')).c_str()),
            T_ERR_BAD_INPUT);
  // A refused length is also recorded in the context, unlike the unrecognised text further down.
  EXPECT_EQ(ctx->lastError, T_ERR_BAD_INPUT);
  EXPECT_EQ(T_DNTextToName(ctx.get(), &name, nullptr), T_ERR_BAD_INPUT);
  // Three characters of keyword and =, 508 of value and the terminator make 512, the longest text
  // that still fits. One more character, as above, makes 513.
  EXPECT_EQ(T_DNTextToName(ctx.get(), &name, ("cn=" + std::string(508, 'a')).c_str()), 0);
  // A single RDN shows that the old value is not kept beside the parsed one.
  EXPECT_EQ(name.rdnSequence.size(), 1u);
  // Nothing recognised: -1, not stored, the name emptied.
  ctx->lastError = 7;
  EXPECT_EQ(T_DNTextToName(ctx.get(), &name, "x=1,SN=2"), -1);
  // 7 is a marker set just before the call. Finding it intact proves that this -1 leaves the
  // stored error alone, so a caller has to look at the return code.
  EXPECT_EQ(ctx->lastError, 7);
  EXPECT_TRUE(name.rdnSequence.empty());
  EXPECT_EQ(T_DNTextToName(nullptr, &name, "cn=a"), -1);
  // A double-byte code outside the code page cannot become UTF-8.
  EXPECT_EQ(T_DNTextToName(ctx.get(), &name, "cn=\x80\x41"), T_ERR_ASN1_ENCODE);
}

// what labels a failing case. name lists its RDNs in encoded order, and text gives them in the
// opposite order.
struct FormatCase {
  const char* what;
  asn1::Name name;
  const char* text;
};

TEST(DnFormatter, KeywordsConversionsAndEscaping) {
  auto ctx = tk_test::open_context();
  // Big-endian code units U+D64D and U+0041. The literal is split so that the A is not read as a
  // further digit of the \x00 escape, and the length is given because the string holds a NUL.
  const std::string bmp_hong(
      "\xd6\x4d\x00"
      "A",
      4);
  const FormatCase cases[] = {
      {"most specific first",
       make_name({{{"2.5.4.6", kPrintable, "KR"}},
                  {{"2.5.4.10", kUtf8, "Corp"}},
                  {{"2.5.4.11", kUtf8, "Dev"}},
                  {{"2.5.4.3", kUtf8, "Hong"}}}),
       "cn=Hong,ou=Dev,o=Corp,c=KR"},
      {"keywords of the other attributes",
       make_name({{{"2.5.4.9", kPrintable, "Main St"}},
                  {{"2.5.4.8", kUtf8, "Seoul"}},
                  {{"2.5.4.7", kPrintable, "Gangnam"}},
                  {{"1.2.840.113549.1.9.1", kIa5, "a@b"}},
                  {{"2.5.4.4", kPrintable, "Kim"}},
                  {{"2.5.4.5", kPrintable, "1234"}},
                  {{"2.5.4.12", kPrintable, "Dr"}},
                  {{"2.5.4.15", kPrintable, "Gov"}},
                  {{"2.5.4.42", kPrintable, "G"}},
                  {{"2.5.4.43", kPrintable, "I"}},
                  {{"2.5.4.44", kPrintable, "III"}},
                  {{"2.5.4.46", kPrintable, "q"}},
                  {{"0.9.2342.19200300.100.1.25", kIa5, "com"}}}),
       "dc=com,dnQualifier=q,generationQualifier=III,initials=I,givenName=G,businessCategory=Gov,"
       "title=Dr,serialNumber=1234,sn=Kim,e=a@b,l=Gangnam,s=Seoul,st=Main St"},
      {"printable values trimmed, teletex and street as they are",
       make_name({{{"2.5.4.6", kPrintable, " KR "}},
                  {{"2.5.4.10", kPrintable, "  A   B "}},
                  {{"2.5.4.11", kTeletex, " T "}},
                  {{"2.5.4.9", kPrintable, " S "}}}),
       "st= S ,ou= T ,o=A B,c=KR"},
      {"UTF-8 and BMP to code page 949, the common name escaped",
       make_name({{{"2.5.4.10", kUtf8, "\xea\xb9\x80, Inc"}},
                  {{"2.5.4.11", kBmp, bmp_hong}},
                  {{"2.5.4.3", kUtf8, "Kim, Lee <a> \"b\" ; #1 +2"}}}),
       "cn=Kim\\, Lee \\<a\\> \\\"b\\\" \\; \\#1 \\+2,ou=\xc8\xab"
       "A,o=\xb1\xe8, Inc"},
      {"a UTF-8 country reads as printable", make_name({{{"2.5.4.6", kUtf8, "KR"}}}), "c=KR"},
      {"unknown attributes and alternatives the type lacks are left out",
       make_name({{{"2.5.4.6", kPrintable, "KR"}},
                  {{"2.5.4.17", kPrintable, "12345"}},
                  {{"2.5.4.7", kTeletex, "x"}},
                  {{"2.5.4.3", kUniversal, std::string(4, 'a')}},
                  {{"2.5.4.4", kBmp, std::string("\0A", 2)}},
                  {{"2.5.4.3", kUtf8, "x"}}}),
       "cn=x,c=KR"},
      {"a common name leads a multi-valued RDN",
       make_name({{{"2.5.4.6", kPrintable, "KR"}},
                  {{"2.5.4.3", kUtf8, "B"},
                   {"2.5.4.11", kUtf8, "A"},
                   {"2.5.4.9", kUtf8, "S"},
                   {"2.5.4.6", kPrintable, "KR"},
                   {"2.5.4.17", kPrintable, "1"}},
                  {{"2.5.4.3", kUtf8, "C"}}}),
       "cn=C,ou=A+s=S+c=KR+cn=B,c=KR"},
      {"other multi-valued RDNs show their first value",
       make_name({{{"2.5.4.11", kUtf8, "A"}, {"2.5.4.3", kUtf8, "B"}}}), "ou=A"},
      {"a value ends at a NUL", make_name({{{"2.5.4.3", kUtf8, std::string("ab\0cd", 5)}}}),
       "cn=ab"},
      {"an empty name", asn1::Name{}, ""},
  };
  // dn_text turns a failure into "error <code>", so an unexpected refusal shows up in this
  // comparison together with the case's label.
  for (const FormatCase& c : cases) EXPECT_EQ(dn_text(ctx.get(), c.name), c.text) << c.what;
}

// A UTF-8 country is read as printable, which takes a different tag than the one the caller's
// value carries. Retagging that value in place would still print c=KR, so only the comparison with
// the earlier copy can reveal it.
TEST(DnFormatter, LeavesTheCallersValueAlone) {
  auto ctx = tk_test::open_context();
  const asn1::Name name = make_name({{{"2.5.4.6", kUtf8, "KR"}}});
  const asn1::Name before = name;
  EXPECT_EQ(dn_text(ctx.get(), name), "c=KR");
  EXPECT_EQ(name, before);
  // This names the tag octet itself, the one an in-place change from 0c to 13 would touch.
  EXPECT_EQ(name.rdnSequence[0][0].value.encoding[0], kUtf8);
}

TEST(DnFormatter, Failures) {
  auto ctx = tk_test::open_context();
  // A value that does not decode under its type.
  EXPECT_EQ(dn_text(ctx.get(), make_name({{{"2.5.4.6", kIa5, "KR"}}})), "error 10002");
  // A decode failure also leaves an explanation in the context. Its presence is checked, not its
  // wording.
  EXPECT_NE(std::string(ctx->detailText), "");
  asn1::Name broken = make_name({{{"2.5.4.3", kUtf8, "x"}}});
  // The length octet announces five content octets but one follows, so the value is truncated and
  // must be refused although its tag fits the attribute.
  broken.rdnSequence[0][0].value.encoding = {0x0C, 0x05, 'a'};
  EXPECT_EQ(dn_text(ctx.get(), broken), "error 10002");
  // A text beyond the 512-byte area.
  EXPECT_EQ(dn_text(ctx.get(), make_name({{{"2.5.4.3", kUtf8, std::string(508, 'a')}}})),
            "cn=" + std::string(508, 'a'));
  // The 508 characters above fill 512 octets with cn= and the terminator. The 509th needs one
  // octet more, and the whole text is refused, not shortened.
  EXPECT_EQ(dn_text(ctx.get(), make_name({{{"2.5.4.3", kUtf8, std::string(509, 'a')}}})),
            "error 10009");
  char* text = nullptr;
  EXPECT_EQ(T_NameToDNText(ctx.get(), nullptr, &text), T_ERR_BAD_INPUT);
  asn1::Name empty;
  EXPECT_EQ(T_NameToDNText(nullptr, &empty, &text), -1);
  // Both refusing calls were given this pointer. It is still null, so there is nothing to free
  // after these errors.
  EXPECT_EQ(text, nullptr);
}

// What the parser makes formats back to the same text, where the keywords
// of both sides agree.
TEST(DnText, ParsedTextFormatsBack) {
  auto ctx = tk_test::open_context();
  for (const char* text :
       {"cn=Hong,ou=Dev,o=Corp,c=KR", "cn=Hong Gildong()0001,ou=people,o=Government of Korea,c=KR",
        "cn=\xc8\xab\xb1\xe6\xb5\xbf,sn=\xb1\xe8,l=Seoul,title=Dr,dc=example,dc=com",
        "ou=Sales,Marketing,o=X", "serialNumber=1234,givenName=G,initials=I"}) {
    // The parser's code is not checked here. If nothing were recognised, the empty name would
    // format to an empty text and the comparison would fail.
    EXPECT_EQ(dn_text(ctx.get(), parse_dn(ctx.get(), text)), text);
  }
}

TEST(DnCompare, TextsAndValueTypes) {
  auto ctx = tk_test::open_context();
  const auto name = [&](const char* text) { return parse_dn(ctx.get(), text); };
  const asn1::Name a = name("cn=Hong,o=Corp,c=KR");
  const asn1::Name upper = name("CN=HONG,O=CORP,C=KR");
  // This name formats to the same text as a, but its common name is a PrintableString where the
  // parser makes a UTF8String. That isolates the comparison of value types.
  const asn1::Name printable_cn = make_name({{{"2.5.4.6", kPrintable, "KR"}},
                                             {{"2.5.4.10", kUtf8, "Corp"}},
                                             {{"2.5.4.3", kPrintable, "Hong"}}});
  struct Case {
    const char* what;
    // Temporaries bound here, such as name("sn=Kim"), live as long as cases because
    // brace-initialising an aggregate extends their lifetime. Giving Case a constructor would end
    // that and leave x dangling.
    const asn1::Name& x;
    asn1::Name y;
    int expected;
  } cases[] = {
      {"the same", a, name("cn=Hong,o=Corp,c=KR"), 0},
      {"letter case", a, upper, 0},
      {"another value", a, name("cn=Kong,o=Corp,c=KR"), -1},
      {"another length", a, name("cn=Hong1,o=Corp,c=KR"), -1},
      {"a printable common name", a, printable_cn, -1},
      {"an ASCII and a Korean-capable surname", name("sn=Kim"),
       make_name({{{"2.5.4.4", kUtf8, "Kim"}}}), -1},
      {"an RDN the text leaves out", a,
       make_name({{{"2.5.4.6", kPrintable, "KR"}},
                  {{"2.5.4.17", kPrintable, "1"}},
                  {{"2.5.4.10", kUtf8, "Corp"}},
                  {{"2.5.4.3", kUtf8, "Hong"}}}),
       -1},
      {"further values are not compared",
       make_name({{{"2.5.4.3", kUtf8, "B"}, {"2.5.4.11", kUtf8, "A"}}}),
       make_name({{{"2.5.4.3", kUtf8, "B"}, {"2.5.4.11", kPrintable, "A"}}}), 0},
  };
  for (const Case& c : cases) {
    ctx->lastError = 7;
    EXPECT_EQ(T_CompareNames(ctx.get(), &c.x, &c.y), c.expected) << c.what;
    // A return of -1 covers differing names and failures alike, and the stored error tells them
    // apart: 0 replaces the marker 7 after a real comparison, while a name that cannot be
    // formatted leaves T_ERR_NAME_FORMAT.
    EXPECT_EQ(ctx->lastError, 0) << c.what;  // both names formatted
  }
  const asn1::Name broken = make_name({{{"2.5.4.6", kIa5, "KR"}}});
  EXPECT_EQ(T_CompareNames(ctx.get(), &a, &broken), -1);
  EXPECT_EQ(ctx->lastError, T_ERR_NAME_FORMAT);
  EXPECT_EQ(T_CompareNames(nullptr, &a, &a), -1);
}

TEST(DnValueType, TagsByAttributeAndAlternative) {
  auto ctx = tk_test::open_context();
  const struct {
    x509_test::Value value;
    const char* tag;
  } cases[] = {
      {{"2.5.4.6", kPrintable, "KR"}, "countryName"},
      {{"2.5.4.5", kPrintable, "1"}, "serialNumber"},
      {{"1.2.840.113549.1.9.1", kIa5, "a"}, "Pkcs9email"},
      {{"2.5.4.46", kPrintable, "q"}, "dnQualifier"},
      {{"0.9.2342.19200300.100.1.25", kIa5, "com"}, "dc"},
      {{"2.5.4.17", kPrintable, "1"}, "dc"},
      {{"2.5.4.3", kUtf8, "a"}, "X520CommonName_utf8String_chosen"},
      {{"2.5.4.3", kBmp, std::string("\0a", 2)}, "X520CommonName_bmpString_chosen"},
      {{"2.5.4.3", kUniversal, std::string(4, 'a')}, ""},
      {{"2.5.4.10", kTeletex, "a"}, "X520OrganizationName_teletexString_chosen"},
      {{"2.5.4.11", kPrintable, "a"}, "X520OrganizationalUnitName_printableString_chosen"},
      {{"2.5.4.9", kTeletex, "a"}, "StreetAddress_WITH_SYNTAX_teletexString_chosen"},
      {{"2.5.4.9", kBmp, std::string("\0a", 2)}, ""},
      {{"2.5.4.7", kTeletex, "a"}, ""},
      {{"2.5.4.8", kUtf8, "a"}, "X520StateOrProvinceName_utf8String_chosen"},
      {{"2.5.4.12", kPrintable, "a"}, "X520Title_printableString_chosen"},
      {{"2.5.4.4", kUtf8, "a"}, "Surname_WITH_SYNTAX_utf8String_chosen"},
      {{"2.5.4.15", kPrintable, "a"}, "BusinessCategory_WITH_SYNTAX_printableString_chosen"},
  };
  for (const auto& c : cases) {
    const asn1::Name name = make_name({{c.value}});
    char* tag = nullptr;
    ASSERT_EQ(TI_GetRDNValueType(ctx.get(), &name.rdnSequence[0][0], &tag), 0) << c.tag;
    // The block takes over the returned string, so each round releases its own, the empty ones
    // included.
    const Block owner(tag);
    EXPECT_STREQ(tag, c.tag);
  }
  const asn1::Name broken = make_name({{{"2.5.4.3", kIa5, "a"}}});
  char* tag = nullptr;
  // IA5String is not among the alternatives of a common name, so this is a decode error and not
  // the empty tag that a UniversalString gets.
  EXPECT_EQ(TI_GetRDNValueType(ctx.get(), &broken.rdnSequence[0][0], &tag), T_ERR_ASN1_DECODE);
}

TEST(DnMultiValued, FurtherValuesAsPieces) {
  auto ctx = tk_test::open_context();
  const asn1::Name name = make_name({{{"2.5.4.11", kUtf8, "A"},
                                      {"2.5.4.9", kPrintable, "S"},
                                      {"2.5.4.6", kUtf8, "KR"},
                                      {"2.5.4.17", kPrintable, "1"}}});
  // This is borrowed from name, which has to outlive the ranges built on it below.
  const auto& rdn = name.rdnSequence[0];
  char* text = nullptr;
  ASSERT_EQ(TI_MultiRDNToText(ctx.get(), {rdn.data(), 2}, &text), 0);
  // The trailing + belongs to the result: it leaves the pieces ready for another value to follow,
  // as cn=B does in ou=A+s=S+c=KR+cn=B.
  EXPECT_STREQ(text, "ou=A+s=S+");
  // The block is freed here because the next call gets the same variable, and overwriting it would
  // lose the only pointer to the block.
  T_Free(ctx.get(), text);
  // Inside a multi-valued RDN the country is read under its own type only.
  EXPECT_EQ(TI_MultiRDNToText(ctx.get(), {rdn.data(), rdn.size()}, &text), T_ERR_ASN1_DECODE);
}

TEST(DnEscape, SevenCharacters) {
  auto ctx = tk_test::open_context();
  char* out = nullptr;
  ASSERT_EQ(TI_EscapeDNValue(ctx.get(), "a,b<c>d\"e;f#g+h\\i=j", &out), 0);
  const Block owner(out);
  // The backslash and = pass through unchanged, so h\i keeps its single backslash while the other
  // seven marks each gain one.
  EXPECT_STREQ(out, "a\\,b\\<c\\>d\\\"e\\;f\\#g\\+h\\i=j");
  EXPECT_EQ(TI_EscapeDNValue(ctx.get(), nullptr, &out), -1);
  EXPECT_EQ(TI_EscapeDNValue(nullptr, "a", &out), -1);
}

TEST(DnReverse, RdnsComeOutWholeAndReversed) {
  // A separator splits only where a new RDN begins: Marketing has no = and stays with ou=Sales. An
  // escaped comma does not split even when b=c follows it, but in cn=a\\,o=x the two backslashes
  // pair up, so the comma counts. Blanks after a separator and empty parts are dropped.
  const struct {
    const char* dn;
    const char* separator;
    const char* before;  // already in the out area
    const char* reversed;
    const char* cut;
  } cases[] = {
      {"cn=a,ou=b,o=c,c=KR", ",", "", "c=KR,o=c,ou=b,cn=a", "cn=a"},
      {"cn=a, ou=b,  c=KR", ",", "", "c=KR,ou=b,cn=a", "cn=a"},
      {"ou=Sales,Marketing,o=X", ",", "", "o=X,ou=Sales,Marketing", "ou=Sales,Marketing"},
      {"cn=Kim\\, Lee,c=KR", ",", "", "c=KR,cn=Kim\\, Lee", "cn=Kim\\, Lee"},
      {"cn=a\\,b=c,o=x", ",", "", "o=x,cn=a\\,b=c", "cn=a\\,b=c"},
      {"cn=a\\\\,o=x", ",", "", "o=x,cn=a\\\\", "cn=a\\\\"},
      {"cn=a,,o=b,", ",", "", "o=b,cn=a", "cn=a"},
      {"cn=a,o=b", "|", "x=1|", "x=1|o=b|cn=a", "cn=a"},
      {"plain", ",", "", "plain", "plain"},
      {"", ",", "", "", ""},
  };
  for (const auto& c : cases) {
    // The call shortens its input in place, so it needs a writable copy and not the literal.
    std::string dn = c.dn;
    char out[T_DN_AREA_SIZE] = {};
    // Text already in the area is kept and the reversed RDNs go after it: x=1| becomes
    // x=1|o=b|cn=a. The area must therefore hold a terminated string before the call.
    std::strcpy(out, c.before);
    T_ReverseDnOrder(nullptr, dn.data(), out, c.separator);
    EXPECT_STREQ(out, c.reversed) << c.dn;
    // Afterwards the input holds just its first RDN, so a caller that still needs the full text
    // must keep its own copy.
    EXPECT_STREQ(dn.c_str(), c.cut) << c.dn;
  }
}

TEST(DnReverse, NeverWritesPastTheArea) {
  char out[T_DN_AREA_SIZE] = {};
  // The zeroed area supplies the terminator at index 500, so out is a string of 500 characters.
  std::memset(out, 'x', 500);
  std::string dn = "cn=abcdef,c=KR";  // 14 characters: 514 with the terminator
  T_ReverseDnOrder(nullptr, dn.data(), out, ",");
  // Nothing was appended, not even c=KR, which would have fitted by itself. A text that does not
  // fit as a whole leaves the area as it was.
  EXPECT_EQ(std::strlen(out), 500u);
  std::string fits = "cn=abc,c=KR";  // 11: exactly the area
  T_ReverseDnOrder(nullptr, fits.data(), out, ",");
  // 500 characters, 11 more and the terminator fill all 512 octets, so the limit is not one too
  // strict.
  EXPECT_EQ(std::string(out + 500), "c=KR,cn=abc");
}

TEST(DnSplit, HeadAndConsumedLength) {
  auto ctx = tk_test::open_context();
  const struct {
    const char* text;
    const char* separator;
    const char* head;
    int consumed;
  } cases[] = {
      {"cn=a,o=b", ",", "cn=a", 5},
      {"cn=a", ",", "cn=a", 4},
      {"a::b", "::", "a", 3},
      {",x", ",", "", 1},
  };
  for (const auto& c : cases) {
    char* head = nullptr;
    // The count includes the separator when one is found, so text plus count is where the next
    // part starts: 4 + 1 for cn=a,o=b and 1 + 2 for a::b. Without a separator it is the length of
    // the text.
    EXPECT_EQ(TI_SplitAtText(ctx->env, c.text, &head, c.separator), c.consumed) << c.text;
    const Block owner(head);
    EXPECT_STREQ(head, c.head) << c.text;
  }
  char* untouched = nullptr;
  // An empty text yields 0 and no head at all, whereas a leading separator yields an empty head
  // and a count of 1.
  EXPECT_EQ(TI_SplitAtText(ctx->env, "", &untouched, ","), 0);
  EXPECT_EQ(untouched, nullptr);
}

TEST(DnPrintable, TheX680Set) {
  // The empty string counts as printable because it holds no character outside the set, while a
  // null pointer below gives 0.
  EXPECT_EQ(T_IsPrintableString(nullptr, ""), 1);
  EXPECT_EQ(T_IsPrintableString(nullptr, "Az09 '()+,-./:=?"), 1);
  for (const char* text : {"a@b", "a*", "a_b", "a;b", "a!", "\xb1\xe8", "a\tb", "a\"b"})
    EXPECT_EQ(T_IsPrintableString(nullptr, text), 0) << text;
  EXPECT_EQ(T_IsPrintableString(nullptr, nullptr), 0);
}

}  // namespace
