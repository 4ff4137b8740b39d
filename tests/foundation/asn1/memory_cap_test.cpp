// A hostile input must not make a decoder allocate more than a small
// multiple of its size. Lists of tiny elements are the worst case: every
// item becomes a whole struct in memory. Every registered type is fed such
// lists, and what the decoding really allocates is measured by replacing
// the global allocation functions of this program with counting ones.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/asn1/registry.h"

namespace {

// The peak of the bytes live in blocks allocated while counting.
struct Counter {
  bool on = false;
  std::size_t live = 0;
  std::size_t peak = 0;
};
Counter g_counter;

// Each block starts with its size and whether it was counted.
struct alignas(std::max_align_t) BlockHeader {
  std::size_t size;
  bool counted;
};

}  // namespace

void* operator new(std::size_t size) {
  void* block = std::malloc(sizeof(BlockHeader) + size);
  if (block == nullptr) throw std::bad_alloc();
  auto* header = static_cast<BlockHeader*>(block);
  header->size = size;
  header->counted = g_counter.on;
  if (header->counted) {
    g_counter.live += size;
    if (g_counter.live > g_counter.peak) g_counter.peak = g_counter.live;
  }
  return header + 1;
}

void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  auto* header = static_cast<BlockHeader*>(p) - 1;
  if (header->counted) g_counter.live -= header->size;
  std::free(header);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using asn1::Bytes;

void put_length(Bytes& out, std::size_t n) {
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
    return;
  }
  Bytes digits;
  for (; n != 0; n >>= 8) digits.insert(digits.begin(), static_cast<uint8_t>(n));
  out.push_back(static_cast<uint8_t>(0x80 | digits.size()));
  out.insert(out.end(), digits.begin(), digits.end());
}

Bytes wrap(uint8_t tag, const Bytes& content) {
  Bytes out{tag};
  put_length(out, content.size());
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes repeat(const Bytes& item, std::size_t count) {
  Bytes out;
  out.reserve(item.size() * count);
  for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), item.begin(), item.end());
  return out;
}

// Lists of tiny items at the top and one level down, under the tags a list
// or a structure holding one may have.
constexpr uint8_t kListTags[] = {0x30, 0x31};
constexpr uint8_t kInnerTags[] = {0x30, 0x31, 0xA0, 0xA3};

std::vector<Bytes> hostile_inputs() {
  const std::vector<Bytes> items = {
      {0x05, 0x00},       {0x30, 0x00},       {0x31, 0x00}, {0x02, 0x01, 0x00},
      {0x06, 0x01, 0x2A}, {0x04, 0x00},       {0x0C, 0x00}, {0x80, 0x00},
      {0xA0, 0x00},       {0x30, 0x02, 0x05, 0x00},
  };
  std::vector<Bytes> inputs;
  for (const Bytes& item : items) {
    const Bytes list = repeat(item, 20000);
    for (const uint8_t outer : kListTags) {
      inputs.push_back(wrap(outer, list));
      for (const uint8_t inner : kInnerTags) inputs.push_back(wrap(outer, wrap(inner, list)));
    }
  }
  return inputs;
}

// The peak of what decoding input as the PDU allocates.
std::size_t decoding_peak(const asn1::PduEntry& entry, const Bytes& input) {
  std::string diag;
  diag.reserve(512);  // the diagnostic is not the value's
  g_counter = Counter{true};
  void* value = entry.ops->decode(input, entry.name, diag);
  if (value != nullptr) entry.ops->destroy(value);
  g_counter.on = false;
  return g_counter.peak;
}

TEST(Asn1MemoryCap, NoTypeAllocatesMoreThanItsBudget) {
  const auto inputs = hostile_inputs();
  for (const asn1::PduEntry* entry : asn1::all_pdus()) {
    SCOPED_TRACE(entry->name);
    // The value's own struct and the field path are there for any input.
    const std::size_t own = decoding_peak(*entry, {0x05, 0x00});
    for (const Bytes& input : inputs) {
      const std::size_t peak = decoding_peak(*entry, input);
      EXPECT_LE(peak, asn1::DecodeState::memory_budget(input.size()) + own + 1024)
          << "input of " << input.size() << " bytes, items ending in "
          << static_cast<int>(input[input.size() - 2]) << " " << static_cast<int>(input.back());
    }
  }
}

const asn1::PduEntry& pdu_named(const std::string& name) {
  for (const asn1::PduEntry* e : asn1::all_pdus())
    if (name == e->name) return *e;
  throw std::runtime_error("no PDU " + name);
}

// Decodes input as the PDU; the diagnostic, empty when it decoded.
std::string decode_diag(const asn1::PduEntry& pdu, const Bytes& input) {
  std::string diag;
  void* value = pdu.ops->decode(input, pdu.name, diag);
  if (value == nullptr) return diag.empty() ? "failed" : diag;
  pdu.ops->destroy(value);
  return {};
}

TEST(Asn1MemoryCap, ListsOfRealisticItemsStillDecode) {
  // 3000 key purposes, or 3000 one-attribute RDNs: lists far beyond any
  // real one, of items of a real size.
  const Bytes purpose = {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01};
  EXPECT_EQ(decode_diag(pdu_named("ExtKeyUsageSyntax"), wrap(0x30, repeat(purpose, 3000))), "");
  const Bytes rdn = wrap(0x31, wrap(0x30, {0x06, 0x03, 0x55, 0x04, 0x0B, 0x0C, 0x02, 'O', 'U'}));
  EXPECT_EQ(decode_diag(pdu_named("Name"), wrap(0x30, repeat(rdn, 3000))), "");
}

TEST(Asn1MemoryCap, TooManyTinyItemsFailWithADiagnostic) {
  // Empty DNS names: two octets each, a whole choice of name forms in
  // memory.
  const asn1::PduEntry& names = pdu_named("SubjectAltName");
  const std::string diag = decode_diag(names, wrap(0x30, repeat({0x82, 0x00}, 100000)));
  EXPECT_NE(diag.find("more memory than its size allows"), std::string::npos) << diag;
  // The same few items decode.
  EXPECT_EQ(decode_diag(names, wrap(0x30, repeat({0x82, 0x00}, 100))), "");
  // Empty RDNs take sixteen bytes each in memory: a list of them, at eight
  // times its size, still fits.
  EXPECT_EQ(decode_diag(pdu_named("Name"), wrap(0x30, repeat({0x31, 0x00}, 100000))), "");
}

}  // namespace
