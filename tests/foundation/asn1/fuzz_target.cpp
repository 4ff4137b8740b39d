#include "fuzz_target.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/env.h"
#include "foundation/asn1/glue.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/registry.h"

void fuzz_require(bool condition) {
  if (!condition) std::abort();
}

namespace {

std::vector<uint8_t> encode(const asn1::PduEntry& e, const void* value, bool der) {
  std::vector<uint8_t> out;
  std::string diag;
  fuzz_require(e.ops->encode(value, der, e.name, out, diag));
  return out;
}

// Decodes an encoding the codec wrote. Its memory budget is a multiple of
// its size, so a value of many items that came in a longer form (long
// lengths, indefinite lengths) may exceed the budget of its shortest form:
// then the value stops here, refused for its memory and for nothing else.
void* decode_written(const asn1::PduEntry& e, const std::vector<uint8_t>& encoding, bool* over) {
  std::string diag;
  void* value = e.ops->decode(encoding, e.name, diag);
  *over = value == nullptr && diag.find("more memory than its size allows") != std::string::npos;
  fuzz_require(value != nullptr || *over);
  return value;
}

}  // namespace

void fuzz_round_trip(int number, asn1::ByteView input) {
  const asn1::PduEntry& e = *asn1::find_pdu(number);
  std::string diag;
  void* value = e.ops->decode(input, e.name, diag);
  if (value == nullptr) {
    fuzz_require(!diag.empty());
    return;
  }
  bool over = false;
  const auto held = encode(e, value, false);
  void* again = decode_written(e, held, &over);
  if (over) {
    e.ops->destroy(value);
    return;
  }
  fuzz_require(e.ops->equal(value, again));
  fuzz_require(encode(e, again, false) == held);

  const auto der = encode(e, value, true);
  void* sorted = decode_written(e, der, &over);
  if (over) {
    for (void* v : {value, again}) e.ops->destroy(v);
    return;
  }
  fuzz_require(encode(e, sorted, true) == der);

  void* copy = e.ops->copy(value);
  fuzz_require(copy != nullptr && e.ops->equal(copy, value));
  fuzz_require(!e.ops->print(copy).empty());
  for (void* v : {value, again, sorted, copy}) e.ops->destroy(v);
}

namespace {

// Certificates and CRLs also come as Base64 text, through the glue.
void through_glue(const uint8_t* data, std::size_t size) {
  static T_CONTEXT* ctx = [] {
    auto* c = static_cast<T_CONTEXT*>(T_Alloc(nullptr, 1, sizeof(T_CONTEXT)));
    fuzz_require(c != nullptr && T_OpenAsn1Session(c) == 0);
    return c;
  }();
  if (size > UINT32_MAX) return;
  const CSSM_DATA in{static_cast<uint32_t>(size), const_cast<uint8_t*>(data)};
  void* value = nullptr;
  if (T_DecodePdu(ctx, asn1::pdu::kCertificate, &in, &value) != 0) {
    fuzz_require(value == nullptr && ctx->detailText[0] != '\0');
    return;
  }
  T_ASN1_WORLD world;
  fuzz_require(T_CopyAsn1World(ctx, &world, 0) == 0);
  fuzz_require(T_FreeAsn1Value(ctx, &world, asn1::pdu::kCertificate, value) == 0);
  T_ReleaseAsn1World(ctx, &world);
}

}  // namespace

void asn1_fuzz_one(const uint8_t* data, std::size_t size) {
  for (int number :
       {asn1::pdu::kCertificate, asn1::pdu::kCertificateList, asn1::pdu::kPrivateKeyInfo})
    fuzz_round_trip(number, {data, size});
  through_glue(data, size);
}
