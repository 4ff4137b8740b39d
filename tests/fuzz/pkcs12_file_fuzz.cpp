// PKCS#12 files through both readers, opened with the password the kept
// corpus was written under.
#include <vector>

#include "env/alloc.h"
#include "env/cssm_data.h"
#include "file_fuzz_targets.h"
#include "storage/media/media_fixture.h"
#include "storage/pkcs12/pkcs12.h"

namespace file_fuzz {

namespace {

using Bytes = std::vector<uint8_t>;

// Empties a toolkit buffer into a vector: copies, frees, then clears d so that no stale pointer
// stays behind. A null Data gives an empty vector, so absent and empty values look alike to the
// callers.
Bytes take(CSSM_DATA& d) {
  Bytes out = d.Data != nullptr ? Bytes(d.Data, d.Data + d.Length) : Bytes();
  T_Free(nullptr, d.Data);
  d = CSSM_DATA{};
  return out;
}

struct KeySet {
  Bytes key, random, certificate;
  bool operator==(const KeySet&) const = default;
};

struct ReadResult {
  int rc = 0;
  KeySet set;
  Bytes ca;
};

ReadResult read_one(T_CONTEXT* ctx, const CSSM_DATA& pfx) {
  CSSM_DATA key{}, random{}, certificate{}, ca{};
  ReadResult r;
  r.rc = T_ReadPkcs12(ctx, kPkcs12Password, &pfx, &key, &random, &certificate, &ca);
  // The buffers are taken even when rc is not 0, so that pkcs12_file_one can check that a failed
  // read handed out nothing.
  r.set = {take(key), take(random), take(certificate)};
  r.ca = take(ca);
  return r;
}

struct ParseResult {
  int rc = 0;
  KeySet first, second;
  Bytes ca;
};

ParseResult read_two(T_CONTEXT* ctx, const CSSM_DATA& pfx) {
  CSSM_DATA k1{}, r1{}, c1{}, k2{}, r2{}, c2{}, ca{};
  ParseResult r;
  r.rc = T_ParsePkcs12(ctx, kPkcs12Password, &pfx, &k1, &r1, &c1, &k2, &r2, &c2, &ca);
  r.first = {take(k1), take(r1), take(c1)};
  r.second = {take(k2), take(r2), take(c2)};
  r.ca = take(ca);
  return r;
}

// Borrows the storage of b, which must outlive the result and not be resized meanwhile. The result
// must not go to take(), which would free memory that the vector owns.
CSSM_DATA view(const Bytes& b) {
  return CSSM_DATA{static_cast<uint32_t>(b.size()), const_cast<uint8_t*>(b.data())};
}

}  // namespace

// Both readers agree: the same code, and the last key set of the file is
// T_ReadPkcs12's. What reads is written again and reads back the same.
void pkcs12_file_one(const uint8_t* data, std::size_t size) {
  if (size > UINT32_MAX) return;
  static tk_test::StartedToolkit toolkit;
  T_CONTEXT* ctx = toolkit.get();
  const CSSM_DATA pfx{static_cast<uint32_t>(size), const_cast<uint8_t*>(data)};
  const ReadResult one = read_one(ctx, pfx);
  const ParseResult two = read_two(ctx, pfx);
  require(one.rc == two.rc);
  if (one.rc != 0) {
    require(one.set == KeySet{} && one.ca.empty());
    return;
  }
  // With a single key set in the file second.key is empty, and the first set is also the last.
  const KeySet& last = two.second.key.empty() ? two.first : two.second;
  require(one.set.key == last.key && one.set.random == last.random);
  if (one.set.key.empty() || one.set.certificate.empty()) return;

  const CSSM_DATA key = view(one.set.key), random = view(one.set.random),
                  certificate = view(one.set.certificate), ca = view(one.ca);
  CSSM_DATA written{};
  // Random and CA values that are empty go in as null. A refusal to write ends the run without a
  // failure; only a file that was written has to read back.
  if (T_MakePkcs12(ctx, kPkcs12Password, &key, one.set.random.empty() ? nullptr : &random,
                   &certificate, one.ca.empty() ? nullptr : &ca, &written) != 0)
    return;
  const Bytes file = take(written);
  const ReadResult again = read_one(ctx, view(file));
  require(again.rc == 0 && again.set == one.set);
}

}  // namespace file_fuzz
