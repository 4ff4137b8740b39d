/*
 * Takes a DER signature apart into its two INTEGER contents and builds a list of encodings around
 * them, each with one deviation and a label for test messages. The contents are cut out by fixed
 * offsets, so the input must be well formed with short-form lengths. Small builders then put tags,
 * lengths and contents together again, and they check nothing, which is what lets them produce
 * malformed output.
 */
#include "support/der_mutations.h"

#include <cstddef>

namespace tk_test {

namespace {

struct Pair {
  Bytes r, s;  // INTEGER contents as they stand
};

// Works by offset: octet 3 is the length of r, whose content starts at octet 4; the 2 skips the
// tag and length of s. For 30 06 02 01 05 02 01 07, r is {05} and s starts at 4 + 1 + 2 = 7,
// giving {07}. The content of s runs to the end of the input, so trailing octets would be counted
// into it.
Pair split(const Bytes& der) {
  const std::size_t rLength = der[3];
  const auto rStart = der.begin() + 4;
  const auto sStart = rStart + static_cast<std::ptrdiff_t>(rLength) + 2;
  return {Bytes(rStart, rStart + static_cast<std::ptrdiff_t>(rLength)), Bytes(sStart, der.end())};
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// tag, a length written as `lengthOctets` (the short form when empty), content.
Bytes element(uint8_t tag, const Bytes& content, const Bytes& lengthOctets = {}) {
  Bytes out{tag};
  if (lengthOctets.empty()) {
    // One octet is a valid short-form length only up to 127; longer content needs lengthOctets
    // from the caller.
    out.push_back(static_cast<uint8_t>(content.size()));
  } else {
    out.insert(out.end(), lengthOctets.begin(), lengthOctets.end());
  }
  return cat({out, content});
}

Bytes sequence(const Bytes& body, uint8_t tag = 0x30) { return element(tag, body); }

Bytes u8(std::size_t n) { return {static_cast<uint8_t>(n)}; }

}  // namespace

std::vector<NonDerForm> non_der_forms(const Bytes& der) {
  const Pair v = split(der);
  const Bytes r = element(0x02, v.r), s = element(0x02, v.s);
  const Bytes body = cat({r, s});
  // The content of a non-negative DER INTEGER already starts with an octet whose top bit is clear,
  // so one more 00 is always superfluous and leaves the value as it was.
  const Bytes paddedR = cat({Bytes{0x00}, v.r});
  const Bytes paddedS = cat({Bytes{0x00}, v.s});
  // Where only a tag or the content of r or s changes, the outer length is computed anew, so the
  // named deviation is the only one. The two wrong SEQUENCE lengths are written by hand instead:
  // for a body of 6 octets they announce 5, leaving the last octet of s outside, and 7, reaching
  // one past the end.
  return {
      {"SEQUENCE tag b0", sequence(body, 0xB0)},
      {"SEQUENCE tag 10", sequence(body, 0x10)},
      {"SEQUENCE tag 31", sequence(body, 0x31)},
      {"INTEGER tag 22 for r", sequence(cat({element(0x22, v.r), s}))},
      {"INTEGER tag 82 for r", sequence(cat({element(0x82, v.r), s}))},
      {"INTEGER tag 22 for s", sequence(cat({r, element(0x22, v.s)}))},
      {"INTEGER tag 82 for s", sequence(cat({r, element(0x82, v.s)}))},
      {"superfluous 00 before r", sequence(cat({element(0x02, paddedR), s}))},
      {"superfluous 00 before s", sequence(cat({r, element(0x02, paddedS)}))},
      {"long-form SEQUENCE length", element(0x30, body, cat({Bytes{0x81}, u8(body.size())}))},
      {"zero-padded SEQUENCE length",
       element(0x30, body, cat({Bytes{0x82, 0x00}, u8(body.size())}))},
      {"long-form length of r",
       sequence(cat({element(0x02, v.r, cat({Bytes{0x81}, u8(v.r.size())})), s}))},
      {"zero-padded length of s",
       sequence(cat({r, element(0x02, v.s, cat({Bytes{0x82, 0x00}, u8(v.s.size())}))}))},
      {"indefinite SEQUENCE length", cat({Bytes{0x30, 0x80}, body, Bytes{0x00, 0x00}})},
      {"octet after the SEQUENCE", cat({der, Bytes{0x00}})},
      {"end-of-contents after the SEQUENCE", cat({der, Bytes{0x00, 0x00}})},
      {"octet inside the SEQUENCE after s", sequence(cat({body, Bytes{0x00}}))},
      {"third INTEGER", sequence(cat({body, Bytes{0x02, 0x01, 0x01}}))},
      {"SEQUENCE length one short", cat({Bytes{0x30}, u8(body.size() - 1), body})},
      {"SEQUENCE length one long", cat({Bytes{0x30}, u8(body.size() + 1), body})},
      {"empty INTEGER r", sequence(cat({Bytes{0x02, 0x00}, s}))},
      {"OCTET STRING for s", sequence(cat({r, element(0x04, v.s)}))},
      {"cut in s", Bytes(der.begin(), der.end() - 1)},
      {"empty", {}},
  };
}

}  // namespace tk_test
