/*
 * Converts the content octets of the primitive ASN.1 types to values and back, and prints them.
 * Decoders check the shape of an element and report failures at its first octet; encoders check
 * again where a value built by hand could be malformed, and fail the Writer instead of emitting
 * it. Integers stay as octets and become int64_t only on request. Times stay as text, which one
 * pair of parsers checks on decoding and reads again whenever the fields are wanted.
 */
#include "foundation/asn1/primitives.h"

#include <cstdio>

#include "plat/civil_time.h"

namespace asn1 {

// ---- BOOLEAN

bool Codec<Boolean>::decode(const Element& e, Boolean& v, DecodeState& st) {
  if (e.constructed() || e.content.size() != 1)
    return st.fail(e.whole.data(), "BOOLEAN of other than one octet");
  // The octet is kept as it came, so a TRUE sent as 0x01 can be written back unchanged outside
  // DER.
  v.octet = e.content[0];
  return true;
}

void Codec<Boolean>::encode(Writer& w, const Boolean& v, Tag tag) {
  // DER allows only 0xFF for TRUE, so a held 0x01 is normalised there. FALSE is zero in either
  // mode.
  const uint8_t octet = w.der() && v.value() ? 0xFF : v.octet;
  w.primitive(tag, {&octet, 1});
}

// ---- INTEGER

bool decode_integer_content(const Element& e, Octets& bytes, DecodeState& st) {
  if (e.constructed()) return st.fail(e.whole.data(), "constructed INTEGER");
  if (e.content.empty()) return st.fail(e.whole.data(), "INTEGER without content");
  // Padding such as 00 05 is accepted and kept, because dropping it would change the octets
  // written back.
  bytes = st.view(e.content);
  return true;
}

void encode_integer_content(Writer& w, std::span<const uint8_t> bytes, Tag tag) {
  // A default-constructed Integer holds no octets, not zero, and so cannot be encoded.
  if (bytes.empty()) return w.fail("INTEGER without content");
  w.primitive(tag, bytes);
}

Octets integer_bytes_from_int64(int64_t v) {
  std::vector<uint8_t> out;
  for (int shift = 56; shift >= 0; shift -= 8)
    out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> shift));
  // Drop octets that only repeat the sign of the next one.
  std::size_t skip = 0;
  // The sign bit of the next octet decides whether one can go. 128 ends as 00 80, since a bare 80
  // would read as -128, while -128 shrinks to 80. The bound on skip keeps one octet, so 0 becomes
  // 00.
  while (skip + 1 < out.size() && ((out[skip] == 0x00 && (out[skip + 1] & 0x80) == 0) ||
                                   (out[skip] == 0xFF && (out[skip + 1] & 0x80) != 0)))
    ++skip;
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(skip));
  return Octets(out);
}

Octets integer_bytes_from_unsigned(std::span<const uint8_t> magnitude) {
  std::size_t skip = 0;
  while (skip < magnitude.size() && magnitude[skip] == 0) ++skip;
  const auto digits = magnitude.subspan(skip);
  // The pad keeps a magnitude such as 80 positive, as 00 80. It also gives zero, or an empty
  // magnitude, its single 00 octet.
  const std::size_t pad = digits.empty() || (digits[0] & 0x80) != 0 ? 1 : 0;
  std::vector<uint8_t> out(pad + digits.size());  // the pad octet is zero
  std::copy(digits.begin(), digits.end(), out.begin() + static_cast<std::ptrdiff_t>(pad));
  return Octets(out);
}

std::optional<int64_t> integer_bytes_to_int64(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  const bool neg = (bytes[0] & 0x80) != 0;
  // Skip octets that only repeat the sign (non-minimal encodings have them).
  const uint8_t sign = neg ? 0xFF : 0x00;
  std::size_t skip = 0;
  while (skip + 1 < bytes.size() && bytes[skip] == sign && ((bytes[skip + 1] ^ sign) & 0x80) == 0)
    ++skip;
  // The size is tested after skipping, so a long but padded small number still fits. 00 followed
  // by eight FF octets keeps all nine and is refused.
  if (bytes.size() - skip > 8) return std::nullopt;
  // Starting from all ones extends the sign of a short negative number: 80 becomes FF...FF80,
  // which is -128.
  uint64_t v = neg ? ~uint64_t{0} : 0;
  for (std::size_t i = skip; i < bytes.size(); ++i) v = (v << 8) | bytes[i];
  return static_cast<int64_t>(v);
}

void print_integer(Printer& p, std::span<const uint8_t> bytes) {
  if (auto v = integer_bytes_to_int64(bytes)) {
    p.text(std::to_string(*v));
  } else {
    // Reached by values wider than 64 bits, such as RSA moduli, and by empty ones.
    p.hex(bytes);
  }
}

// ---- NULL

bool Codec<Null>::decode(const Element& e, Null&, DecodeState& st) {
  if (e.constructed() || !e.content.empty()) return st.fail(e.whole.data(), "NULL with content");
  return true;
}

// ---- BIT STRING

void Codec<BitString>::encode(Writer& w, const BitString& v, Tag tag) {
  // Unused bits without any octet would make bit_count() wrap below zero.
  if (v.unusedBits > 7 || (v.unusedBits != 0 && v.bytes.empty()))
    return w.fail("bad unused-bit count");
  std::vector<uint8_t> content;
  content.reserve(v.bytes.size() + 1);
  // The count of unused bits is the first content octet: the three bits 101 go out as 05 A0.
  content.push_back(v.unusedBits);
  content.insert(content.end(), v.bytes.begin(), v.bytes.end());
  w.primitive(tag, content);
}

void Codec<BitString>::print(Printer& p, const BitString& v) {
  if (v.unusedBits == 0) return p.hex(v.bytes);
  std::string bits = "'";
  // Only the used bits are shown, so A0 with five unused prints as '101'B.
  for (std::size_t i = 0; i < v.bit_count(); ++i) bits += v.bit(i) ? '1' : '0';
  bits += "'B";
  p.text(bits);
}

// ---- OBJECT IDENTIFIER

bool Codec<Oid>::decode(const Element& e, Oid& v, DecodeState& st) {
  if (e.constructed() || !oid_content_valid(e.content))
    return st.fail(e.whole.data(), "malformed OBJECT IDENTIFIER");
  // Only identifiers too long to be held in place take memory.
  if (e.content.size() > Oid::kInline && !st.charge(e.whole.data(), e.content.size())) return false;
  v = Oid(e.content);
  return true;
}

void Codec<Oid>::encode(Writer& w, const Oid& v, Tag tag) {
  if (!oid_content_valid(v.content())) return w.fail("malformed OBJECT IDENTIFIER");
  w.primitive(tag, v.content());
}

void Codec<Oid>::print(Printer& p, const Oid& v) {
  std::string text = v.text();
  for (char& c : text)
    if (c == '.') c = ' ';
  p.text("{ " + text + " }");
}

// ---- Character strings

void print_char_string(Printer& p, std::string_view value, Tag tag) {
  p.quoted(text_bytes(value), tag == kTagUtf8String);
}

// ---- Times

namespace {

// A cursor over the text of a time. pos_ never passes the end, so the subtraction in number()
// cannot wrap.
class TimeText {
 public:
  explicit TimeText(std::string_view s) : s_(s) {}
  bool at_end() const { return pos_ == s_.size(); }
  bool digit_next() const { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; }
  bool peek(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }
  // n decimal digits within [lo, hi].
  bool number(int n, int lo, int hi, int16_t& out) {
    if (s_.size() - pos_ < static_cast<std::size_t>(n)) return false;
    int v = 0;
    for (int i = 0; i < n; ++i) {
      const char c = s_[pos_ + static_cast<std::size_t>(i)];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    pos_ += static_cast<std::size_t>(n);
    out = static_cast<int16_t>(v);
    // A number out of range has already been stored and stepped over. Callers must give up on
    // false, which is why the parsers fill a local record and copy it out only on success.
    return v >= lo && v <= hi;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12, as it indexes the table.
  return month == 2 && plat::is_leap_year(year) ? 29 : kDays[month - 1];
}

// The date and hour, then optional minutes and seconds (BER).
bool parse_clock(TimeText& t, int full_year, T_ASN1_TIME& f, bool minutes_required) {
  // The checks run left to right, so the month is known to be in range before days_in_month() uses
  // it.
  if (!t.number(2, 1, 12, f.month) || !t.number(2, 1, 31, f.day) ||
      f.day > days_in_month(full_year, f.month))
    return false;
  if (!t.number(2, 0, 23, f.hour)) return false;
  if (!minutes_required && !t.digit_next()) return true;
  if (!t.number(2, 0, 59, f.minute)) return false;
  // Minutes or seconds left out stay zero from the caller's cleared record. A second of 60 is
  // refused.
  if (t.digit_next() && !t.number(2, 0, 59, f.second)) return false;
  return true;
}

// "Z", "+hhmm" / "-hhmm", or (when allowed) nothing for local time.
bool parse_zone(TimeText& t, T_ASN1_TIME& f, bool local_allowed) {
  if (t.take('Z')) {
    f.utc = 1;
    return t.at_end();
  }
  const bool plus = t.peek('+');
  if (plus || t.peek('-')) {
    t.take(plus ? '+' : '-');
    int16_t hh = 0, mm = 0;
    if (!t.number(2, 0, 23, hh) || !t.number(2, 0, 59, mm)) return false;
    // The offset is in signed minutes: "+0130" gives 90 and "-0500" gives -300. The other fields
    // stay as written, not shifted to UTC.
    f.mindiff = static_cast<int16_t>((plus ? 1 : -1) * (hh * 60 + mm));
    return t.at_end();
  }
  return local_allowed && t.at_end();
}

}  // namespace

bool parse_utc_time(std::string_view text, T_ASN1_TIME& out) {
  TimeText t(text);
  T_ASN1_TIME f{};
  // The record keeps the two-digit year; choosing the century is left to the caller.
  if (!t.number(2, 0, 99, f.year)) return false;
  // Leap years of 1950-2049 are the years divisible by four.
  if (!parse_clock(t, 2000 + f.year, f, true) || !parse_zone(t, f, false)) return false;
  out = f;
  return true;
}

bool parse_generalized_time(std::string_view text, T_ASN1_TIME& out) {
  TimeText t(text);
  T_ASN1_TIME f{};
  if (!t.number(4, 0, 9999, f.year) || !parse_clock(t, f.year, f, false)) return false;
  if (t.peek('.') || t.peek(',')) {
    t.take(t.peek('.') ? '.' : ',');
    if (!t.digit_next()) return false;
    // The weights run 100, 10, 1, then 0, so ".5" gives 500 and ".1239" gives 123. Further digits
    // are consumed but cut off, not rounded.
    int scale = 100, millisec = 0;
    while (t.digit_next()) {
      int16_t d = 0;
      t.number(1, 0, 9, d);
      millisec += d * scale;
      scale /= 10;
    }
    f.millisec = static_cast<int16_t>(millisec);
  }
  if (!parse_zone(t, f, true)) return false;
  out = f;
  return true;
}

namespace {

bool parse_time(Tag tag, std::string_view text, T_ASN1_TIME& out) {
  return tag == kTagUtcTime ? parse_utc_time(text, out) : parse_generalized_time(text, out);
}

}  // namespace

template <Tag kOwnTag>
std::optional<T_ASN1_TIME> BasicTime<kOwnTag>::fields() const {
  T_ASN1_TIME f{};
  // Parsed afresh on each call, since text can also be set without passing through the decoder.
  if (!parse_time(kOwnTag, text.view(), f)) return std::nullopt;
  return f;
}

template <Tag kOwnTag>
BasicTime<kOwnTag> BasicTime<kOwnTag>::from_fields(const T_ASN1_TIME& f) {
  char buf[40];
  // The output ends in "Z" whatever f.utc and f.mindiff say, so the caller must pass fields
  // already in UTC. A UTCTime also drops the milliseconds.
  if (kOwnTag == kTagUtcTime) {
    std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d%02dZ", ((f.year % 100) + 100) % 100,
                  f.month, f.day, f.hour, f.minute, f.second);
  } else if (f.millisec != 0) {
    // DER: no trailing zeros in the fraction.
    int ms = f.millisec, digits = 3;
    while (ms % 10 == 0) ms /= 10, --digits;
    // digits is the width for zero padding: 250 ms becomes ".25", and 50 ms becomes ".05" rather
    // than ".5".
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d.%0*dZ", f.year, f.month, f.day, f.hour,
                  f.minute, f.second, digits, ms);
  } else {
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02dZ", f.year, f.month, f.day, f.hour,
                  f.minute, f.second);
  }
  return {TextOctets(std::string_view(buf))};
}

// The member definitions are visible only here and the header declares these instantiations
// extern, so a further time tag would need its own line.
template struct BasicTime<kTagUtcTime>;
template struct BasicTime<kTagGeneralizedTime>;

bool decode_time_text(const Element& e, Tag tag, TextOctets& out, DecodeState& st) {
  Octets octets;
  if (!read_octets_content(e, tag, st, octets)) return false;
  out = TextOctets(std::move(octets));
  // Taken from out after the move, because octets no longer owns the text.
  const std::string_view text = out.view();
  T_ASN1_TIME f{};
  if (parse_time(tag, text, f)) return true;
  std::string what = tag == kTagUtcTime ? "bad UTCTime " : "bad GeneralizedTime ";
  Printer p;
  // At most 40 octets are quoted, so a long malformed value cannot swell the message.
  p.quoted(text_bytes(text).first(std::min<std::size_t>(text.size(), 40)), false);
  return st.fail(e.whole.data(), what + p.str());
}

// ---- Open types

void Codec<Any>::encode(Writer& w, const Any& v, Tag) {
  // Only one whole, well-formed element may go out.
  DecodeState st(v.encoding.span(), nullptr);
  Reader r(v.encoding, st);
  Element e;
  // A trial read: one element must parse and nothing may follow it. 05 00 passes, while 05 00 05
  // 00 fails. The Tag argument is ignored, since the value carries its own identifier octets.
  if (v.encoding.empty() || !r.next(e) || !r.empty())
    return w.fail("open type value is not one whole element");
  w.raw(v.encoding);
}

}  // namespace asn1
