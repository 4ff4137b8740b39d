// SEQUENCE reading, and the SEQUENCE-of-INTEGER forms of keys and signatures.
#include <array>

#include "plat/secure.h"
#include "pubkey/der/der.h"

// Opens and closes a SEQUENCE through a DER_CTX, and on that basis reads and writes whole
// SEQUENCEs of INTEGERs. DER_GetSequence moves ctx->p to the content and sets ctx->slen to the
// octets still to be read; DER_DecodeIntegers takes each INTEGER off slen, and DER_FinishSequence,
// called last, accepts a definite SEQUENCE when slen is back at zero. DER_EncodeIntegers adds up
// the lengths first, because the header that carries their sum comes before the content.
int DER_GetSequence(DER_CTX* ctx, int32_t* length) {
  const uint8_t* const start = ctx->p;
  const int flags = DER_GetObject(&ctx->p, &ctx->slen, &ctx->tag, &ctx->xclass, *length);
  if ((flags & DER_FAILED) != 0) return 0;
  // DER_FinishSequence reads the length form from these flags to choose its end test.
  ctx->inf = flags;
  if (ctx->tag != DER_TAG_SEQUENCE) return 0;
  *length -= static_cast<int32_t>(ctx->p - start);
  if (ctx->max != nullptr && *length < 0) return 0;
  if (flags == (DER_CONSTRUCTED | DER_INDEFINITE)) {
    ctx->slen = *length - static_cast<int32_t>(ctx->p - *ctx->pp);
  }
  ctx->eos = 0;
  return 1;
}

int DER_FinishSequence(DER_CTX* ctx) {
  const bool indefinite = (ctx->inf & DER_INDEFINITE) != 0;
  if (indefinite && ctx->eos == 0 && DER_CheckEndOfContents(&ctx->p, ctx->slen) == 0) return 0;
  if (!indefinite && ctx->slen != 0) return 0;
  if (indefinite && ctx->slen < 0) return 0;
  return 1;
}

namespace {

// The work string of a decoding, freed (and wiped) however it ends.
struct WorkString {
  DER_STRING* s = nullptr;
  WorkString() = default;
  WorkString(const WorkString&) = delete;
  WorkString& operator=(const WorkString&) = delete;
  ~WorkString() { DER_StringFree(s); }
};

// Content octets of a non-negative INTEGER of the member's magnitude.
int32_t content_length(const MP_INT* a) { return MP_BitLength(a) / 8 + 1; }

}  // namespace

int DER_DecodeIntegers(const uint8_t* der, int32_t length, MP_INT* const* members, int32_t count) {
  const uint8_t* start = der;
  DER_CTX ctx{};
  ctx.p = der;
  ctx.max = length != 0 ? der + length : nullptr;
  ctx.pp = &start;
  int32_t remaining = length;
  if (DER_GetSequence(&ctx, &remaining) == 0) return 0;

  WorkString value;
  for (int32_t i = 0; i < count; ++i) {
    ctx.q = ctx.p;
    // The unread rest of the SEQUENCE is the limit for each INTEGER. One string serves all turns:
    // the decoder wipes and frees the old content before it puts in the new.
    if (DER_DecodeInteger(&value.s, &ctx.p, ctx.slen) != 1) return 0;
    ctx.slen -= static_cast<int32_t>(ctx.p - ctx.q);
    if (members[i] != nullptr && MP_FromOctets(members[i], value.s->data, value.s->length) == 0)
      return 0;
  }
  return DER_FinishSequence(&ctx);
}

int32_t DER_EncodeIntegers(const MP_INT* const* members, int32_t count, uint8_t* out) {
  int32_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (members[i]->used > MP_MAX_WORK_WORDS) return -1;
    // A magnitude of 8 bits, 0x80, counts 8 / 8 + 1 = 2 octets, which matches the 00 80 that
    // DER_EncodeInteger writes; zero counts 1.
    sum += DER_ObjectSize(0, content_length(members[i]), DER_TAG_INTEGER);
  }
  const int32_t total = DER_ObjectSize(1, sum, DER_TAG_SEQUENCE);
  if (out == nullptr) return total;

  uint8_t* p = out;
  DER_PutObject(&p, 1, sum, DER_TAG_SEQUENCE, 0);
  // The check against MP_MAX_WORK_WORDS above keeps every member, at four octets a word, within
  // this buffer.
  std::array<uint8_t, MP_MAX_WORK_WORDS * 4 + 5> octets;
  plat::WipeOnExit wipe(octets.data(), octets.size());
  for (int32_t i = 0; i < count; ++i) {
    const DER_STRING value{MP_ToOctets(octets.data(), members[i]), DER_TYPE_INTEGER, octets.data(),
                           0};
    DER_EncodeInteger(&value, &p);
  }
  return total;
}
