// Types described once, coded by templates. A SEQUENCE is a struct that
// lists its fields in asn1_schema(); a CHOICE is a struct holding a
// std::variant whose alternatives asn1_schema() names and tags. From that
// one description the templates below decode, encode and print the type;
// copy, free and compare are the struct's own (value semantics and a
// defaulted operator==). Adding a type is writing its struct:
//
//   struct Validity {
//     Time notBefore;
//     Time notAfter;
//     bool operator==(const Validity&) const = default;
//     static constexpr auto asn1_schema() {
//       return sequence<Validity>("Validity", field("notBefore", &Validity::notBefore),
//                                 field("notAfter", &Validity::notAfter));
//     }
//   };
//
// OPTIONAL and DEFAULT fields are std::optional (a DEFAULT value that was
// encoded stays encoded); SEQUENCE OF and SET OF are SequenceOf<T> and
// SetOf<T>; open types are Any; keep_raw() keeps the bytes a SEQUENCE was
// decoded from (signed structures), WithRaw<T> those of a value of any
// other type (a SET OF signed attributes, a CHOICE); Secret<T> is a T that
// is never printed (key material, personal data); a static
// asn1_check(const T&) returning an error text or null adds a check after
// decoding.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/asn1/list.h"
#include "foundation/asn1/primitives.h"
#include "plat/secure.h"

namespace asn1 {

// ---- Tagging of a field or an alternative

struct TagSpec {
  enum Mode : uint8_t { kNatural, kImplicit, kExplicit };
  Mode mode = kNatural;
  Tag tag = kNoTag;  // class and number of the tag that replaces or wraps the type's own
};

constexpr TagSpec implicit_tag(uint32_t number, Tag cls = kContext) {
  return {TagSpec::kImplicit, cls | number};
}
constexpr TagSpec explicit_tag(uint32_t number, Tag cls = kContext) {
  return {TagSpec::kExplicit, cls | kConstructed | number};
}

// ---- Containers and kept bytes

template <class T>
struct __attribute__((packed, aligned(4))) SequenceOf : List<T> {
  using List<T>::List;
  bool operator==(const SequenceOf&) const = default;
};

template <class T>
struct __attribute__((packed, aligned(4))) SetOf : List<T> {
  using List<T>::List;
  bool operator==(const SetOf&) const = default;
};

// The exact bytes a value was decoded from (identifier, length, content):
// what a signature covers, a view into the decoded input. Empty in a value
// built to be encoded; never written by the encoder, which always works
// from the fields.
struct RawEncoding {
  Octets bytes;
  // Where a value came from is not part of the value.
  friend bool operator==(const RawEncoding&, const RawEncoding&) { return true; }
};

// A T that also keeps the bytes it was decoded from, for signed parts that
// keep_raw() cannot serve: a SET OF (CMS signed attributes), a CHOICE (a
// CMP body), or a value tagged implicitly where it sits. Decoding and
// encoding are T's; the bytes are never written.
template <class T>
struct WithRaw : T {
  RawEncoding raw;

  WithRaw() = default;
  WithRaw(T decoded_or_built) : T(std::move(decoded_or_built)) {}  // NOLINT: any T converts
  bool operator==(const WithRaw&) const = default;

  // The kept bytes under T's own identifier: CMS signs its signed
  // attributes as a SET OF although they sit under [0]. Empty when nothing
  // was decoded.
  Bytes own_tag_encoding() const;
  // The content octets of the kept bytes (what PKCS #7 digests of a
  // content that is not data); empty when nothing was decoded.
  ByteView content_octets() const;
};

// A T that holds key material or personal data (a private key in the
// clear, an identification number, the random value of a VID): coded as a
// T, never printed (traces end up in files), its octets wiped when the
// value goes.
template <class T>
struct Secret : T {
  Secret() = default;
  Secret(T plain) : T(std::move(plain)) {}  // NOLINT: any T converts
  Secret(const Secret&) = default;
  Secret(Secret&&) = default;
  Secret& operator=(const Secret&) = default;
  Secret& operator=(Secret&&) = default;
  ~Secret() { wipe_octets(static_cast<T&>(*this)); }
  bool operator==(const Secret&) const = default;
};

// Octets may be views of a block other values share: the block is wiped
// when the last of them goes.
inline void wipe_octets(BitString& v) { v.bytes.mark_secret(); }
inline void wipe_octets(Any& v) { v.encoding.mark_secret(); }
template <Tag kOwnTag>
void wipe_octets(CharString<kOwnTag>& v) {
  plat::secure_wipe(v.value.data(), v.value.size());
}

// The whole encoding `whole` with its identifier replaced by `tag` (the
// constructed bit kept as encoded), and the content octets of a whole
// encoding; both empty for bytes that are not one element.
Bytes retag_encoding(ByteView whole, Tag tag);
ByteView content_octets_of(ByteView whole);

// ---- Traits

template <class T>
struct OptionalTraits {
  using type = T;
  static constexpr bool kOptional = false;
};
template <class T>
struct OptionalTraits<std::optional<T>> {
  using type = T;
  static constexpr bool kOptional = true;
};

template <class T>
inline constexpr bool kIsWrapper = false;
template <class T>
inline constexpr bool kIsWrapper<WithRaw<T>> = true;
template <class T>
inline constexpr bool kIsWrapper<Secret<T>> = true;

// WithRaw<T> and Secret<T> inherit T's schema but have Codecs of their own.
template <class T>
concept Described = requires {
  T::asn1_schema();
}
&&!kIsWrapper<T>;

// ---- One tagged component

template <class T>
bool tag_matches(const TagSpec& spec, Tag t) {
  return spec.mode == TagSpec::kNatural ? Codec<T>::matches(t) : same_tag(t, spec.tag);
}

template <class T>
std::string expected_text(const TagSpec& spec) {
  return spec.mode == TagSpec::kNatural ? std::string(Codec<T>::kName) : describe_tag(spec.tag);
}

template <class T>
bool decode_tagged(const Element& e, T& v, const TagSpec& spec, DecodeState& st) {
  if (spec.mode != TagSpec::kExplicit) return Codec<T>::decode(e, v, st);
  if (!e.constructed()) return st.fail(e.whole.data(), "primitive encoding of an explicit tag");
  DepthScope depth(st, e.whole.data());
  if (!depth.ok()) return false;
  if (e.content.empty()) return st.fail(e.whole.data(), "explicit tag without a value");
  return decode_value(e.content, v, st, "more than one value inside an explicit tag");
}

template <class T>
void encode_tagged(Writer& w, const T& v, const TagSpec& spec) {
  switch (spec.mode) {
    case TagSpec::kNatural:
      Codec<T>::encode(w, v, Codec<T>::kTag);
      return;
    case TagSpec::kImplicit:
      Codec<T>::encode(w, v, spec.tag | (Codec<T>::kTag & kConstructed));
      return;
    case TagSpec::kExplicit: {
      const std::size_t mark = w.open(spec.tag);
      Codec<T>::encode(w, v, Codec<T>::kTag);
      w.close(mark);
      return;
    }
  }
}

// A CHOICE (or a type that may be one) cannot be tagged implicitly: its
// own tag tells the alternative. Checked when a schema is evaluated.
template <class T>
constexpr void check_tagging(const TagSpec& spec) {
  if (spec.mode == TagSpec::kImplicit && Codec<T>::kTag == kNoTag && !std::is_same_v<T, Any>)
    throw std::logic_error("a CHOICE must be tagged explicitly");
}

// ---- SEQUENCE

template <class Owner, class M>
struct FieldSpec {
  const char* name;
  M Owner::*member;
  TagSpec tag;
};

template <class Owner, class M>
constexpr FieldSpec<Owner, M> field(const char* name, M Owner::*member, TagSpec tag = {}) {
  check_tagging<typename OptionalTraits<M>::type>(tag);
  return {name, member, tag};
}

template <class Owner>
struct RawSpec {
  RawEncoding Owner::*member;
};

template <class Owner>
constexpr RawSpec<Owner> keep_raw(RawEncoding Owner::*member) {
  return {member};
}

template <class Owner, class... Specs>
struct SequenceSchema {
  const char* name;
  std::tuple<Specs...> specs;
};

template <class Owner, class... Specs>
constexpr SequenceSchema<Owner, Specs...> sequence(const char* name, Specs... specs) {
  return {name, {specs...}};
}

template <class T>
bool read_component(Reader& r, T& v, const TagSpec& spec, DecodeState& st) {
  Element e;
  return r.next(e) && decode_tagged(e, v, spec, st);
}

template <class Owner, class M>
bool decode_component(Reader& r, Owner& out, const FieldSpec<Owner, M>& f, const Element&,
                      DecodeState& st) {
  using T = typename OptionalTraits<M>::type;
  PathScope at(st.path(), f.name);
  Tag tag = kNoTag;
  if (!r.empty() && !r.peek_tag(tag)) {
    Element bad;
    return r.next(bad);  // fails and says what is wrong with the identifier or length
  }
  const bool present = !r.empty() && tag_matches<T>(f.tag, tag);
  M& slot = out.*(f.member);
  if constexpr (OptionalTraits<M>::kOptional) {
    if (!present) {
      slot.reset();
      return true;
    }
    return read_component<T>(r, slot.emplace(), f.tag, st);
  } else {
    if (!present) {
      return r.empty() ? st.fail(r.position(), "field missing")
                       : st.fail_tag(r.position(), tag, expected_text<T>(f.tag));
    }
    return read_component<T>(r, slot, f.tag, st);
  }
}

template <class Owner>
bool decode_component(Reader&, Owner& out, const RawSpec<Owner>& raw, const Element& whole,
                      DecodeState& st) {
  (out.*(raw.member)).bytes = st.view(whole.whole);
  return true;
}

template <class Owner, class M>
void encode_component(Writer& w, const Owner& v, const FieldSpec<Owner, M>& f) {
  const M& slot = v.*(f.member);
  PathScope at(w.path(), f.name);
  if constexpr (OptionalTraits<M>::kOptional) {
    if (slot) encode_tagged(w, *slot, f.tag);
  } else {
    encode_tagged(w, slot, f.tag);
  }
}

template <class Owner>
void encode_component(Writer&, const Owner&, const RawSpec<Owner>&) {}

template <class Owner, class M>
void print_component(Printer& p, const Owner& v, const FieldSpec<Owner, M>& f) {
  using T = typename OptionalTraits<M>::type;
  const M& slot = v.*(f.member);
  const T* value = nullptr;
  if constexpr (OptionalTraits<M>::kOptional) {
    value = slot ? &*slot : nullptr;
  } else {
    value = &slot;
  }
  if (value == nullptr) return;
  p.item();
  p.text(f.name);
  p.text(" ");
  Codec<T>::print(p, *value);
}

template <class Owner>
void print_component(Printer&, const Owner&, const RawSpec<Owner>&) {}

template <class T, class Schema>
struct SchemaCodec;

template <class T, class... Specs>
struct SchemaCodec<T, SequenceSchema<T, Specs...>> {
  static constexpr SequenceSchema<T, Specs...> kSchema = T::asn1_schema();
  static constexpr Tag kTag = kTagSequence;
  static constexpr const char* kName = kSchema.name;

  static bool matches(Tag t) { return same_tag(t, kTag); }

  static bool decode(const Element& e, T& v, DecodeState& st) {
    if (!e.constructed()) return st.fail(e.whole.data(), "primitive encoding of a SEQUENCE");
    DepthScope depth(st, e.whole.data());
    if (!depth.ok()) return false;
    Reader r(e.content, st);
    const bool ok = std::apply(
        [&](const auto&... spec) { return (decode_component(r, v, spec, e, st) && ...); },
        kSchema.specs);
    if (!ok || !r.finish()) return false;
    if constexpr (requires { T::asn1_check(v); }) {
      if (const char* why = T::asn1_check(v)) return st.fail(e.whole.data(), why);
    }
    return true;
  }

  static void encode(Writer& w, const T& v, Tag tag) {
    const std::size_t mark = w.open(tag);
    std::apply([&](const auto&... spec) { (encode_component(w, v, spec), ...); }, kSchema.specs);
    w.close(mark);
  }

  static void print(Printer& p, const T& v) {
    p.open();
    std::apply([&](const auto&... spec) { (print_component(p, v, spec), ...); }, kSchema.specs);
    p.close();
  }
};

// ---- CHOICE

struct AltSpec {
  const char* name;
  TagSpec tag;
};

template <class Owner, class V, std::size_t N>
struct ChoiceSchema {
  const char* name;
  V Owner::*member;
  std::array<AltSpec, N> alts;
};

constexpr AltSpec alt(const char* name, TagSpec tag = {}) { return {name, tag}; }

template <class Owner, class V, class... Alts>
constexpr ChoiceSchema<Owner, V, sizeof...(Alts)> choice(const char* name, V Owner::*member,
                                                         Alts... alts) {
  static_assert(sizeof...(Alts) == std::variant_size_v<V>, "one alternative per variant member");
  ChoiceSchema<Owner, V, sizeof...(Alts)> schema{name, member, {alts...}};
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (check_tagging<std::variant_alternative_t<I, V>>(schema.alts[I].tag), ...);
  }
  (std::make_index_sequence<sizeof...(Alts)>{});
  return schema;
}

template <class T, class V, std::size_t N>
struct SchemaCodec<T, ChoiceSchema<T, V, N>> {
  static constexpr ChoiceSchema<T, V, N> kSchema = T::asn1_schema();
  static constexpr Tag kTag = kNoTag;
  static constexpr const char* kName = kSchema.name;
  static constexpr std::size_t kNone = N;

  static std::size_t find(Tag t) {
    return [t]<std::size_t... I>(std::index_sequence<I...>) {
      std::size_t found = kNone;
      (void)((tag_matches<std::variant_alternative_t<I, V>>(kSchema.alts[I].tag, t)
                  ? (found = I, true)
                  : false) ||
             ...);
      return found;
    }
    (std::make_index_sequence<N>{});
  }

  static bool matches(Tag t) { return find(t) != kNone; }

  static bool decode(const Element& e, T& v, DecodeState& st) {
    const std::size_t index = find(e.tag);
    if (index == kNone) return st.fail_tag(e.whole.data(), e.tag, kName);
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      bool ok = false;
      (void)((index == I ? (ok = decode_alternative<I>(e, v.*(kSchema.member), st), true)
                         : false) ||
             ...);
      return ok;
    }
    (std::make_index_sequence<N>{});
  }

  static void encode(Writer& w, const T& v, Tag) {
    const V& var = v.*(kSchema.member);
    if (var.valueless_by_exception()) return w.fail("CHOICE without a value");
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((var.index() == I ? (encode_alternative<I>(w, var), true) : false) || ...);
    }
    (std::make_index_sequence<N>{});
  }

  static void print(Printer& p, const T& v) {
    const V& var = v.*(kSchema.member);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((var.index() == I ? (print_alternative<I>(p, var), true) : false) || ...);
    }
    (std::make_index_sequence<N>{});
  }

 private:
  template <std::size_t I>
  static bool decode_alternative(const Element& e, V& var, DecodeState& st) {
    PathScope at(st.path(), kSchema.alts[I].name);
    return decode_tagged(e, var.template emplace<I>(), kSchema.alts[I].tag, st);
  }
  template <std::size_t I>
  static void encode_alternative(Writer& w, const V& var) {
    PathScope at(w.path(), kSchema.alts[I].name);
    encode_tagged(w, std::get<I>(var), kSchema.alts[I].tag);
  }
  template <std::size_t I>
  static void print_alternative(Printer& p, const V& var) {
    p.text(kSchema.alts[I].name);
    p.text(" : ");
    Codec<std::variant_alternative_t<I, V>>::print(p, std::get<I>(var));
  }
};

// ---- A CHOICE of one alternative (Name ::= CHOICE { rdnSequence ... }),
// held as that alternative itself.

template <class Owner, class M>
struct SingleSchema {
  const char* name;
  const char* alt_name;
  M Owner::*member;
};

template <class Owner, class M>
constexpr SingleSchema<Owner, M> single(const char* name, const char* alt_name, M Owner::*member) {
  return {name, alt_name, member};
}

template <class T, class M>
struct SchemaCodec<T, SingleSchema<T, M>> {
  static constexpr SingleSchema<T, M> kSchema = T::asn1_schema();
  static constexpr Tag kTag = kNoTag;
  static constexpr const char* kName = kSchema.name;

  static bool matches(Tag t) { return Codec<M>::matches(t); }
  static bool decode(const Element& e, T& v, DecodeState& st) {
    return Codec<M>::decode(e, v.*(kSchema.member), st);
  }
  static void encode(Writer& w, const T& v, Tag) {
    Codec<M>::encode(w, v.*(kSchema.member), Codec<M>::kTag);
  }
  static void print(Printer& p, const T& v) {
    p.text(kSchema.alt_name);
    p.text(" : ");
    Codec<M>::print(p, v.*(kSchema.member));
  }
};

template <Described T>
struct Codec<T> : SchemaCodec<T, std::remove_cvref_t<decltype(T::asn1_schema())>> {};

// ---- A value with its bytes

template <class T>
struct Codec<WithRaw<T>> {
  static constexpr Tag kTag = Codec<T>::kTag;
  static constexpr const char* kName = Codec<T>::kName;
  static bool matches(Tag t) { return Codec<T>::matches(t); }
  static bool decode(const Element& e, WithRaw<T>& v, DecodeState& st) {
    v.raw.bytes = st.view(e.whole);
    return Codec<T>::decode(e, v, st);
  }
  static void encode(Writer& w, const WithRaw<T>& v, Tag tag) { Codec<T>::encode(w, v, tag); }
  static void print(Printer& p, const WithRaw<T>& v) { Codec<T>::print(p, v); }
};

template <class T>
struct Codec<Secret<T>> {
  static constexpr Tag kTag = Codec<T>::kTag;
  static constexpr const char* kName = Codec<T>::kName;
  static bool matches(Tag t) { return Codec<T>::matches(t); }
  static bool decode(const Element& e, Secret<T>& v, DecodeState& st) {
    st.mark_secret();
    return Codec<T>::decode(e, v, st);
  }
  static void encode(Writer& w, const Secret<T>& v, Tag tag) { Codec<T>::encode(w, v, tag); }
  static void print(Printer& p, const Secret<T>&) { p.text("-- secret, not shown --"); }
};

template <class T>
Bytes WithRaw<T>::own_tag_encoding() const {
  static_assert(Codec<T>::kTag != kNoTag, "a CHOICE has no tag of its own");
  return retag_encoding(raw.bytes, Codec<T>::kTag);
}

template <class T>
ByteView WithRaw<T>::content_octets() const {
  return content_octets_of(raw.bytes);
}

// ---- SEQUENCE OF and SET OF

template <class T, class List>
bool decode_list(const Element& e, List& list, DecodeState& st) {
  if (!e.constructed())
    return st.fail(e.whole.data(), "primitive encoding of a SEQUENCE OF or SET OF");
  DepthScope depth(st, e.whole.data());
  if (!depth.ok()) return false;
  list.clear();
  // The items are counted first: the list takes exactly their room, which
  // is charged before it is taken.
  std::size_t count = 0;
  for (Reader scan(e.content, st); !scan.empty(); ++count) {
    PathScope at(st.path(), count);
    Element item;
    if (!scan.next(item)) return false;
  }
  if (count > SIZE_MAX / sizeof(T) || !st.charge(e.whole.data(), count * sizeof(T))) return false;
  list.reserve(count);
  Reader r(e.content, st);
  for (std::size_t i = 0; !r.empty(); ++i) {
    PathScope at(st.path(), i);
    Element item;
    if (!r.next(item)) return false;
    if (!Codec<T>::matches(item.tag))
      return st.fail_tag(item.whole.data(), item.tag, Codec<T>::kName);
    if (!Codec<T>::decode(item, list.emplace_back(), st)) return false;
  }
  return true;
}

using ItemSpans = std::vector<std::pair<std::size_t, std::size_t>>;

// Encodes the items in order; where each one starts and ends goes to
// *spans when the caller needs it (only a DER SET OF sorts them).
template <class T, class List>
void encode_list_items(Writer& w, const List& list, ItemSpans* spans = nullptr) {
  if (spans != nullptr) spans->reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    PathScope at(w.path(), i);
    const std::size_t start = w.size();
    Codec<T>::encode(w, list[i], Codec<T>::kTag);
    if (spans != nullptr) spans->emplace_back(start, w.size());
  }
}

template <class T, class List>
void print_list(Printer& p, const List& list) {
  p.open();
  for (const T& item : list) {
    p.item();
    Codec<T>::print(p, item);
  }
  p.close();
}

// The items of a SET OF in the order of their encodings (DER).
void sort_encoded_items(std::span<uint8_t> out, ItemSpans& spans);

template <class T>
struct Codec<SequenceOf<T>> {
  static constexpr Tag kTag = kTagSequence;
  static constexpr const char* kName = "SEQUENCE OF";
  static bool matches(Tag t) { return same_tag(t, kTag); }
  static bool decode(const Element& e, SequenceOf<T>& v, DecodeState& st) {
    return decode_list<T>(e, v, st);
  }
  static void encode(Writer& w, const SequenceOf<T>& v, Tag tag) {
    const std::size_t mark = w.open(tag);
    encode_list_items<T>(w, v);
    w.close(mark);
  }
  static void print(Printer& p, const SequenceOf<T>& v) { print_list<T>(p, v); }
};

template <class T>
struct Codec<SetOf<T>> {
  static constexpr Tag kTag = kTagSet;
  static constexpr const char* kName = "SET OF";
  static bool matches(Tag t) { return same_tag(t, kTag); }
  static bool decode(const Element& e, SetOf<T>& v, DecodeState& st) {
    return decode_list<T>(e, v, st);
  }
  static void encode(Writer& w, const SetOf<T>& v, Tag tag) {
    const std::size_t mark = w.open(tag);
    ItemSpans spans;
    encode_list_items<T>(w, v, w.der() ? &spans : nullptr);
    if (w.der()) sort_encoded_items(w.bytes(), spans);
    w.close(mark);
  }
  static void print(Printer& p, const SetOf<T>& v) { print_list<T>(p, v); }
};

}  // namespace asn1
