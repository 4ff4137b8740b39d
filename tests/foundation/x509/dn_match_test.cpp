// Name matching for path validation: directory strings of any type, case
// and white space folded; other values and the RDN structure compared as
// they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/x509/dn_match.h"

namespace {

// An attribute value: tag and text (UTF-16 code units for BMPString).
asn1::Any value(uint8_t tag, const std::string& text) {
  asn1::Any a;
  // The value is laid out by hand as tag, length and content, which lets a test pair any tag with
  // any text.
  a.encoding = {tag};
  std::vector<uint8_t> content;
  // Each ASCII character becomes two bytes, high byte first: "CA" turns into 00 43 00 41.
  if (tag == 0x1E) {
    for (char c : text) content.insert(content.end(), {0, static_cast<uint8_t>(c)});
  } else {
    content.assign(text.begin(), text.end());
  }
  // One length byte is the short form, so the content must stay below 128 bytes. "Good CA" as a
  // BMPString takes 14.
  a.encoding.push_back(static_cast<uint8_t>(content.size()));
  a.encoding.insert(a.encoding.end(), content.begin(), content.end());
  return a;
}

// Starts with a fixed C=KR and adds one RDN per entry, so two names built here differ in their
// common names or in their number of RDNs.
asn1::Name name(const std::vector<std::pair<uint8_t, std::string>>& cns) {
  asn1::Name n;
  asn1::AttributeTypeAndValue c{*asn1::Oid::from_text("2.5.4.6"), value(0x13, "KR")};
  n.rdnSequence.push_back({c});
  for (const auto& [tag, text] : cns)
    n.rdnSequence.push_back({{*asn1::Oid::from_text("2.5.4.3"), value(tag, text)}});
  return n;
}

constexpr uint8_t kPrintable = 0x13;
constexpr uint8_t kUtf8 = 0x0C;
constexpr uint8_t kBmp = 0x1E;
constexpr uint8_t kOctets = 0x04;

TEST(DnMatch, DirectoryStringsFoldTypeCaseAndSpaces) {
  // Runs of spaces shrink to one and outer ones vanish, but "GoodCA" still differs from "Good CA".
  // An OCTET STRING is not a directory string: equal text under another tag does not match, and
  // case counts.
  const struct {
    uint8_t tagA;
    const char* a;
    uint8_t tagB;
    const char* b;
    bool same;
  } cases[] = {
      {kPrintable, "Good CA", kUtf8, "Good CA", true},
      {kPrintable, "Good CA", kUtf8, "good ca", true},
      {kPrintable, "  Good   CA ", kPrintable, "Good CA", true},
      {kBmp, "Good CA", kPrintable, "GOOD CA", true},
      {kPrintable, "Good CA", kPrintable, "Good CA2", false},
      {kPrintable, "Good CA", kPrintable, "GoodCA", false},
      {kOctets, "Good CA", kPrintable, "Good CA", false},
      {kOctets, "ab", kOctets, "AB", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(tk::x509::names_match(name({{c.tagA, c.a}}), name({{c.tagB, c.b}})), c.same);
  }
}

TEST(DnMatch, RdnsInOrderAndSubtreesByPrefix) {
  const asn1::Name ca = name({{kPrintable, "CA"}});
  const asn1::Name user = name({{kPrintable, "CA"}, {kUtf8, "user"}});
  EXPECT_FALSE(tk::x509::names_match(ca, user));
  // The base must be a leading part of the name: C=KR, CA begins C=KR, CA, user. An empty base
  // therefore contains this name too, while the longer name cannot be a base of the shorter.
  EXPECT_TRUE(tk::x509::name_in_subtree(user, ca));
  EXPECT_TRUE(tk::x509::name_in_subtree(user, asn1::Name{}));
  EXPECT_FALSE(tk::x509::name_in_subtree(ca, user));
  EXPECT_FALSE(tk::x509::name_in_subtree(name({{kPrintable, "Other"}, {kUtf8, "user"}}), ca));
  // A multi-valued RDN is a set: its order does not count.
  asn1::Name a;
  asn1::Name b;
  const asn1::AttributeTypeAndValue cn{*asn1::Oid::from_text("2.5.4.3"), value(kUtf8, "x")};
  const asn1::AttributeTypeAndValue ou{*asn1::Oid::from_text("2.5.4.11"), value(kUtf8, "y")};
  // Both attributes sit in one RDN here, unlike the names built by name(), which give each
  // attribute its own.
  a.rdnSequence.push_back({cn, ou});
  b.rdnSequence.push_back({ou, cn});
  EXPECT_TRUE(tk::x509::names_match(a, b));
}

}  // namespace
