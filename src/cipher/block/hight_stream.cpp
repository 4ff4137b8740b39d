// HIGHT streaming in ECB and CBC with PKCS#5 padding, and the one-shot
// functions over it.
#include <cstring>
#include <limits>

#include "cipher/block/hight.h"
#include "plat/secure.h"

namespace {

// Buffers HIGHT input that arrives in pieces of any length, runs whole blocks through ECB or CBC,
// and adds or checks the padding at the end. The state lives in the caller's HIGHT_CTX, so the
// order is an init, then updates, then one final. Updates pass through run_step, which checks the
// arguments, to update_blocks, or to update_decrypt wrapped around it. The one-shot functions
// drive the same path over a context on the stack.
constexpr uint32_t kBlock = HIGHT_BLOCK_SIZE;

// The context does not record the mode, so one stream must stay with the ECB or the CBC functions
// from init to final.
enum class Mode { kEcb, kCbc };

// Whole blocks in the context's direction.
void process(HIGHT_CTX* ctx, Mode mode, const uint8_t* in, uint32_t length, uint8_t* out) {
  if (mode == Mode::kEcb) {
    HIGHT_ECBProcess(ctx->keySchedule, ctx->encrypt, nullptr, in, length, out);
  } else {
    // CBC leaves the last ciphertext block in ctx->iv, which is what lets the chain continue from
    // one update to the next.
    HIGHT_CBCProcess(ctx->keySchedule, ctx->encrypt, ctx->iv, in, length, out);
  }
}

// Returns 0 on a null context or key. A null iv is accepted and leaves the zeroed chaining value,
// so CBC callers must reject it beforehand.
int init(HIGHT_CTX* ctx, uint32_t encrypt, const uint8_t* key, const uint8_t* iv) {
  if (ctx == nullptr || key == nullptr) return 0;
  *ctx = HIGHT_CTX{};
  // Any nonzero direction is stored as 1.
  ctx->encrypt = encrypt != 0 ? 1 : 0;
  HIGHT_SetKey(key, ctx->keySchedule);
  if (iv != nullptr) std::memcpy(ctx->iv, iv, sizeof ctx->iv);
  return 1;
}

// Completes and processes the partial block, processes the whole blocks that
// follow and keeps the rest as the new partial block.
uint32_t update_blocks(HIGHT_CTX* ctx, Mode mode, const uint8_t* in, uint32_t length,
                       uint8_t* out) {
  // Example: with 5 bytes kept and 20 arriving, 3 complete the first block, 16 go through as two
  // whole blocks, 1 is kept, and 24 is returned.
  uint32_t written = 0;
  if (ctx->partialCount > 0) {
    const uint32_t room = kBlock - ctx->partialCount;
    // Too little to fill the block: the bytes are only gathered and nothing is written.
    if (length < room) {
      std::memcpy(ctx->partial + ctx->partialCount, in, length);
      ctx->partialCount += length;
      return 0;
    }
    std::memcpy(ctx->partial + ctx->partialCount, in, room);
    process(ctx, mode, ctx->partial, kBlock, out);
    written = kBlock;
    in += room;
    length -= room;
    ctx->partialCount = 0;
  }
  // The remainder is below 8 bytes, so partialCount stays in 0..7 between calls and the buffer
  // never holds a full block.
  const uint32_t whole = length - length % kBlock;
  process(ctx, mode, in, whole, out + written);
  std::memcpy(ctx->partial, in + whole, length - whole);
  ctx->partialCount = length - whole;
  return written + whole;
}

// Decryption holds its last block back, written but not counted, so that the
// final can check the padding; the previously held block goes out first.
uint32_t update_decrypt(HIGHT_CTX* ctx, Mode mode, const uint8_t* in, uint32_t length,
                        uint8_t* out) {
  uint32_t counted = 0;
  if (ctx->held != 0) {
    std::memcpy(out, ctx->heldBlock, kBlock);
    counted = kBlock;
  }
  const uint32_t produced = update_blocks(ctx, mode, in, length, out + counted);
  // An empty partial buffer means the input so far ends on a block boundary, so the newest block
  // may be the padded last one. Example: with a block held and 16 bytes arriving, 24 bytes are
  // written to out, the last 8 are copied to heldBlock, and 16 is returned.
  if (ctx->partialCount == 0 && produced >= kBlock) {
    std::memcpy(ctx->heldBlock, out + counted + produced - kBlock, kBlock);
    ctx->held = 1;
    return counted + produced - kBlock;
  }
  // Leftover bytes prove that more ciphertext must follow, so no block written so far is the last
  // and all of them count.
  ctx->held = 0;
  return counted + produced;
}

using UpdateStep = uint32_t (*)(HIGHT_CTX*, Mode, const uint8_t*, uint32_t, uint8_t*);

// An empty chunk changes nothing: in particular it must not release the
// block a decryption holds back for the padding check.
int run_step(UpdateStep step, HIGHT_CTX* ctx, Mode mode, const uint8_t* in, uint32_t length,
             uint8_t* out, uint32_t* out_length) {
  // These two pointers are needed even for an empty chunk; in and out are checked only once there
  // is data.
  if (ctx == nullptr || out_length == nullptr) return 0;
  if (length == 0) {
    *out_length = 0;
    return 1;
  }
  if (in == nullptr || out == nullptr) return 0;
  *out_length = step(ctx, mode, in, length, out);
  return 1;
}

int update(HIGHT_CTX* ctx, Mode mode, const uint8_t* in, int32_t length, uint8_t* out,
           uint32_t* out_length) {
  // A negative length must be refused before the cast below, which would turn -1 into 4294967295.
  if (ctx == nullptr || length < 0) return 0;
  const UpdateStep step = ctx->encrypt != 0 ? update_blocks : update_decrypt;
  return run_step(step, ctx, mode, in, static_cast<uint32_t>(length), out, out_length);
}

int final_block(HIGHT_CTX* ctx, Mode mode, uint8_t* out, uint32_t* out_length) {
  if (ctx == nullptr || out == nullptr || out_length == nullptr) return 0;
  if (ctx->encrypt != 0) {
    // The pad is 8 down to 1 and serves as both the byte value and the count: 5 kept bytes get
    // three bytes of 3, and an empty buffer becomes a full block of eights.
    const auto pad = static_cast<uint8_t>(kBlock - ctx->partialCount);
    std::memset(ctx->partial + ctx->partialCount, pad, pad);
    process(ctx, mode, ctx->partial, kBlock, out);
    ctx->partialCount = 0;
    *out_length = kBlock;
    return 1;
  }
  // Decryption needs a total input that is a nonzero multiple of 8; otherwise bytes are left over
  // or no block is held.
  if (ctx->partialCount != 0 || ctx->held == 0) return 0;
  const uint8_t pad = ctx->heldBlock[kBlock - 1];
  if (pad < 1 || pad > kBlock) return 0;
  for (uint32_t i = kBlock - pad; i < kBlock; ++i) {
    if (ctx->heldBlock[i] != pad) return 0;
  }
  // A pad of 8 copies nothing and gives length 0, yet still succeeds.
  std::memcpy(out, ctx->heldBlock, kBlock - pad);
  *out_length = kBlock - pad;
  return 1;
}

// Init, one update and final: 1 and the total output length, or 0.
int one_shot(Mode mode, uint32_t encrypt, const uint8_t* key, const uint8_t* iv, const uint8_t* in,
             uint32_t length, uint8_t* out, uint32_t* out_length) {
  if (out_length == nullptr) return 0;
  // update takes a signed length, so larger values would turn negative in the cast.
  if (length > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return 0;
  // init would take the null iv as zeros, so it is refused here.
  if (mode == Mode::kCbc && iv == nullptr) return 0;
  HIGHT_CTX ctx;
  // Declared after ctx, so it is destroyed first, while ctx still exists, on every return path
  // below.
  plat::WipeOnExit wipe(&ctx, sizeof ctx);
  uint32_t body = 0;
  uint32_t last = 0;
  // The order matters: body is set by the update before out + body is formed. When decrypting 24
  // bytes with a pad of 3, the update counts 16, the final adds 5, and the total is 21. On failure
  // *out_length is left as it was.
  if (init(&ctx, encrypt, key, iv) == 0 ||
      update(&ctx, mode, in, static_cast<int32_t>(length), out, &body) == 0 ||
      final_block(&ctx, mode, out + body, &last) == 0) {
    return 0;
  }
  *out_length = body + last;
  return 1;
}

// The length-returning form: 0 stands for failure, and for the empty
// plaintext of a decryption too.
uint32_t one_shot_length(Mode mode, uint32_t encrypt, const uint8_t* key, const uint8_t* iv,
                         const uint8_t* in, uint32_t length, uint8_t* out) {
  uint32_t produced = 0;
  return one_shot(mode, encrypt, key, iv, in, length, out, &produced) != 0 ? produced : 0;
}

}  // namespace

int HIGHT_ECBInit(HIGHT_CTX* ctx, uint32_t encrypt, const uint8_t key[16], uint32_t) {
  return init(ctx, encrypt, key, nullptr);
}

int HIGHT_CBCInit(HIGHT_CTX* ctx, uint32_t encrypt, const uint8_t key[16], const uint8_t iv[8]) {
  return iv == nullptr ? 0 : init(ctx, encrypt, key, iv);
}

// Skips the choice of step made by update, but the cipher direction still comes from ctx->encrypt.
int HIGHT_ECBUpdateBlocks(HIGHT_CTX* ctx, const uint8_t* in, uint32_t length, uint8_t* out,
                          uint32_t* outLength) {
  return run_step(update_blocks, ctx, Mode::kEcb, in, length, out, outLength);
}

int HIGHT_CBCUpdateBlocks(HIGHT_CTX* ctx, const uint8_t* in, uint32_t length, uint8_t* out,
                          uint32_t* outLength) {
  return run_step(update_blocks, ctx, Mode::kCbc, in, length, out, outLength);
}

int HIGHT_ECBUpdateDecrypt(HIGHT_CTX* ctx, const uint8_t* in, uint32_t length, uint8_t* out,
                           uint32_t* outLength) {
  return run_step(update_decrypt, ctx, Mode::kEcb, in, length, out, outLength);
}

int HIGHT_CBCUpdateDecrypt(HIGHT_CTX* ctx, const uint8_t* in, uint32_t length, uint8_t* out,
                           uint32_t* outLength) {
  return run_step(update_decrypt, ctx, Mode::kCbc, in, length, out, outLength);
}

int HIGHT_ECBUpdate(HIGHT_CTX* ctx, const uint8_t* in, int32_t length, uint8_t* out,
                    uint32_t* outLength) {
  return update(ctx, Mode::kEcb, in, length, out, outLength);
}

int HIGHT_CBCUpdate(HIGHT_CTX* ctx, const uint8_t* in, int32_t length, uint8_t* out,
                    uint32_t* outLength) {
  return update(ctx, Mode::kCbc, in, length, out, outLength);
}

int HIGHT_ECBFinal(HIGHT_CTX* ctx, uint8_t* out, uint32_t* outLength) {
  return final_block(ctx, Mode::kEcb, out, outLength);
}

int HIGHT_CBCFinal(HIGHT_CTX* ctx, uint8_t* out, uint32_t* outLength) {
  return final_block(ctx, Mode::kCbc, out, outLength);
}

uint32_t HIGHT_ECBEncrypt(const uint8_t key[16], uint32_t, const uint8_t* in, uint32_t length,
                          uint8_t* out) {
  return one_shot_length(Mode::kEcb, 1, key, nullptr, in, length, out);
}

uint32_t HIGHT_ECBDecrypt(const uint8_t key[16], uint32_t, const uint8_t* in, uint32_t length,
                          uint8_t* out) {
  return one_shot_length(Mode::kEcb, 0, key, nullptr, in, length, out);
}

// The caller's iv is copied into the local context, so it is not advanced by the call.
uint32_t HIGHT_CBCEncrypt(const uint8_t key[16], const uint8_t iv[8], const uint8_t* in,
                          uint32_t length, uint8_t* out) {
  return one_shot_length(Mode::kCbc, 1, key, iv, in, length, out);
}

uint32_t HIGHT_CBCDecrypt(const uint8_t key[16], const uint8_t iv[8], const uint8_t* in,
                          uint32_t length, uint8_t* out) {
  return one_shot_length(Mode::kCbc, 0, key, iv, in, length, out);
}

int HIGHT_ECBDecryptEx(const uint8_t key[16], uint32_t, const uint8_t* in, uint32_t length,
                       uint8_t* out, uint32_t* outLength) {
  return one_shot(Mode::kEcb, 0, key, nullptr, in, length, out, outLength);
}

int HIGHT_CBCDecryptEx(const uint8_t key[16], const uint8_t iv[8], const uint8_t* in,
                       uint32_t length, uint8_t* out, uint32_t* outLength) {
  return one_shot(Mode::kCbc, 0, key, iv, in, length, out, outLength);
}
