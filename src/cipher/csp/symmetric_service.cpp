/*
 * Runs block and stream ciphers over scattered buffers in three steps that share state in the
 * context: the init stores the cipher descriptor and the IV, updates pass staged chunks through
 * the descriptor's slot, and the final handles the bytes left over. Between calls the context
 * carries the chaining area and the held bytes with their count. An init must succeed before the
 * first update or final, because these take the descriptor from the context. The one-shot forms
 * chain the same three helpers, while key generation stands apart and only borrows the
 * descriptor's key slot.
 */
#include "cipher/csp/symmetric_service.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "cipher/base/key_data.h"
#include "cipher/base/last_error.h"
#include "cipher/csp/cipher_algorithms.h"
#include "cipher/csp/key_records.h"
#include "cipher/random/rng.h"
#include "plat/secure.h"

namespace {

// The update stages input and output in areas of this size on the stack.
constexpr uint32_t kStagingSize = 1000;

// Sums in 64 bits, since the 32-bit Lengths of several buffers can add up to more than 32 bits
// hold.
uint64_t total_length(std::span<const CSSM_DATA> buffers) {
  uint64_t total = 0;
  for (const CSSM_DATA& b : buffers) total += b.Length;
  return total;
}

// The largest whole number of blocks that fits the staging area.
uint32_t staging_chunk(uint32_t blockSize) {
  // Block size 8 gives 1000, since 1000 % 8 is 0; block size 16 gives 992, since 1000 % 16 is 8. A
  // stream cipher has block size 0, which must not reach the modulo, and uses the whole area.
  return blockSize == 0 ? kStagingSize : kStagingSize - kStagingSize % blockSize;
}

using csp::consistent;
using csp::date_attribute;
using csp::uint32_attribute;

// Clears the descriptor first and stores the new one last, so an init that fails on the way leaves
// the context not ready, and a later update or final is refused with 1095 instead of running with
// the settings of an earlier init.
int start(CSP_CONTEXT* context) {
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  context->bufferedCount = 0;
  context->cipherDescriptor = nullptr;
  const CSSM_CONTEXT_ATTRIBUTE* keyAttribute =
      CSP_FindContextAttribute(context, CSSM_ATTRIBUTE_KEY);
  if (keyAttribute == nullptr) return CSP_SetLastError(CSP_ERR_NO_KEY_ATTRIBUTE);
  const uint32_t type = context->header.ContextType;
  if (type != CSSM_ALGCLASS_SYMMETRIC && type != CSSM_ALGCLASS_ASYMMETRIC) {
    return CSP_SetLastError(CSP_ERR_CONTEXT_TYPE);
  }
  const CSSM_KEY* key = keyAttribute->Attribute.Key;
  if (!csp::plain_key_for(key, context->header.AlgorithmType)) {
    return CSP_SetLastError(CSP_ERR_KEY_UNUSABLE);
  }

  const CSSM_CONTEXT_ATTRIBUTE* mode = CSP_FindContextAttribute(context, CSSM_ATTRIBUTE_MODE);
  if (mode == nullptr) return CSP_SetLastError(CSP_ERR_MODE);
  const CSP_CIPHER_DESCRIPTOR* descriptor = nullptr;
  if (CSP_LookupCipherDescriptor(context->header.AlgorithmType, mode->Attribute.Uint32,
                                 &descriptor) != 0) {
    return -1;
  }
  // The slots read the whole schedule: key data made for something shorter
  // is refused here rather than read past its end.
  if (key->KeyData.Length < descriptor->contextSize) return CSP_SetLastError(CSP_ERR_KEY_UNUSABLE);

  // A mode with ivLength 0 needs no IV attribute and leaves the chaining area as it was. Otherwise
  // a longer IV is accepted and only its first ivLength bytes are used. The test against the size
  // of the chaining area keeps the copy inside it, whatever length a descriptor asks for.
  if (const uint32_t ivLength = descriptor->ivLength; ivLength != 0) {
    const CSSM_CONTEXT_ATTRIBUTE* iv =
        CSP_FindContextAttribute(context, CSSM_ATTRIBUTE_INIT_VECTOR);
    const CSSM_DATA* data = iv != nullptr ? iv->Attribute.Data : nullptr;
    if (data == nullptr || data->Data == nullptr || data->Length < ivLength ||
        ivLength > sizeof context->chaining) {
      return CSP_SetLastError(CSP_ERR_IV);
    }
    std::memcpy(context->chaining, data->Data, ivLength);
  }
  context->cipherDescriptor = descriptor;
  return 0;
}

// The cipher as an init left it in the context; `key` null when the context
// is not ready (no init, or the key attribute changed since).
struct Cipher {
  const CSP_CIPHER_DESCRIPTOR* descriptor;
  CSSM_KEY* key;
  CSP_CIPHER_SLOT slot;

  // Fetches the key from the context again for each update or final, and demands at least
  // contextSize bytes of key data, because the slot reads the whole schedule. Without a descriptor
  // the key stays null, so ready() covers a missing init as well.
  Cipher(const CSP_CONTEXT* context, bool encrypt)
      : descriptor(context->cipherDescriptor), key(nullptr), slot(nullptr) {
    if (descriptor == nullptr) return;
    CSSM_KEY* attached = csp::context_key(context);
    if (csp::key_data(attached, descriptor->contextSize) != nullptr) key = attached;
    slot = encrypt ? descriptor->encryptSlot : descriptor->decryptSlot;
  }
  bool ready() const { return key != nullptr; }
};

// The output buffers as one stream, filled in array order, each up to its
// Length; a buffer is checked when the stream reaches it.
class OutputStream {
 public:
  explicit OutputStream(std::span<CSSM_DATA> buffers) : buffers_(buffers) {}

  // 0, or the last-error code of the failure.
  uint32_t put(const uint8_t* bytes, uint32_t n) {
    // Bytes are split where a buffer ends: 16 bytes into buffers of 10 and 6 are copied as 10 and
    // then 6. A full buffer is left at once, so the next call starts in the following one, and an
    // empty buffer is passed over without a copy. A buffer that the stream never reaches is never
    // checked, apart from the first, which update tests itself.
    while (n != 0) {
      if (index_ == buffers_.size()) return CSP_ERR_BUFFER_TOO_SMALL;
      CSSM_DATA& buffer = buffers_[index_];
      if (!consistent(buffer)) return CSP_ERR_BAD_DATA;
      const uint32_t k = std::min(buffer.Length - offset_, n);
      if (k != 0) std::memcpy(buffer.Data + offset_, bytes, k);
      bytes += k;
      n -= k;
      offset_ += k;
      if (offset_ == buffer.Length) {
        ++index_;
        offset_ = 0;
      }
    }
    return 0;
  }

 private:
  std::span<CSSM_DATA> buffers_;
  std::size_t index_ = 0;
  uint32_t offset_ = 0;
};

int update(CSP_CONTEXT* context, const CSSM_DATA* input, uint32_t inputCount, CSSM_DATA* output,
           uint32_t outputCount, uint32_t* produced, bool encrypt) {
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  if (input == nullptr || output == nullptr || produced == nullptr) {
    return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  }
  if (inputCount == 0 || outputCount == 0) return CSP_SetLastError(CSP_ERR_ZERO_COUNT);
  const std::span<const CSSM_DATA> inputs(input, inputCount);
  const std::span<CSSM_DATA> outputs(output, outputCount);
  // Compares with the new input only, not with the bytes held from before. With block size 8, 5
  // bytes held and 11 bytes of input, outputs of 11 bytes pass here, yet 16 bytes go through the
  // slot; if it writes them all, the output stream reports 1011 after filling the 11.
  const bool roomForInput = total_length(outputs) >= total_length(inputs);
  const bool firstUsable = inputs[0].Data != nullptr && consistent(outputs[0]);
  // When the outputs are too small and the first buffer is unusable as well, encryption reports
  // 1011 and decryption 1046; the order of these three tests decides that.
  if (encrypt && !roomForInput) return CSP_SetLastError(CSP_ERR_BUFFER_TOO_SMALL);
  if (!firstUsable) return CSP_SetLastError(CSP_ERR_BAD_DATA);
  if (!roomForInput) return CSP_SetLastError(CSP_ERR_BUFFER_TOO_SMALL);
  const Cipher cipher(context, encrypt);
  if (!cipher.ready()) return CSP_SetLastError(CSP_ERR_SLOT_FAILED);

  *produced = 0;
  uint8_t staged[kStagingSize];
  uint8_t result[kStagingSize];
  plat::WipeOnExit wipeStaged(staged, sizeof staged);
  plat::WipeOnExit wipeResult(result, sizeof result);
  OutputStream out(outputs);
  // Runs the slot over the first n staged bytes and hands the result out.
  auto run = [&](uint32_t n) -> uint32_t {
    uint32_t written = 0;
    if (cipher.slot(cipher.key, staged, result, n, &written, context->chaining) != 0 ||
        written > sizeof result) {
      return CSP_ERR_SLOT_FAILED;
    }
    // The count grows only after the whole result has been handed out, so bytes of a chunk that
    // fitted only in part are written but not counted in *produced.
    if (const uint32_t code = out.put(result, written)) return code;
    *produced += written;
    return 0;
  };

  // Held bytes go to the front of the staging area, so the new input continues the block they
  // began.
  const uint32_t chunk = staging_chunk(cipher.descriptor->blockSize);
  uint32_t pending = context->bufferedCount;
  std::memcpy(staged, context->buffer, pending);
  for (const CSSM_DATA& buffer : inputs) {
    if (buffer.Data == nullptr) return CSP_SetLastError(CSP_ERR_BAD_DATA);
    const uint8_t* p = buffer.Data;
    uint32_t left = buffer.Length;
    // Runs the slot each time a full chunk is staged, which leaves pending below chunk, so the
    // rest of the buffer fits behind it. With block size 8, 5 bytes held and a buffer of 1000, the
    // first pass takes 995 bytes and runs 1000; the remaining 5 are staged, and as they make no
    // whole block they are held again.
    while (pending + left >= chunk) {
      const uint32_t take = chunk - pending;
      std::memcpy(staged + pending, p, take);
      p += take;
      left -= take;
      if (const uint32_t code = run(chunk)) return CSP_SetLastError(code);
      pending = 0;
    }
    std::memcpy(staged + pending, p, left);
    pending += left;
  }

  const uint32_t blockSize = cipher.descriptor->blockSize;
  // For block size 8 and 21 pending bytes, 16 are processed and 5 held. A stream cipher processes
  // everything pending and holds nothing.
  const uint32_t whole = blockSize == 0 ? pending : pending - pending % blockSize;
  if (whole != 0) {
    if (const uint32_t code = run(whole)) return CSP_SetLastError(code);
  }
  // Fewer than one block stays for the next update or the final.
  context->bufferedCount = pending - whole;
  std::memcpy(context->buffer, staged + whole, context->bufferedCount);
  return 0;
}

int finish(CSP_CONTEXT* context, CSSM_DATA* remainder, bool encrypt) {
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  if (remainder == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  // Length 0 asks for an allocation and must come with null Data. As a final may set Length to 0,
  // a caller who reuses its own buffer has to restore Length, or the next final refuses it with
  // 1046.
  const bool allocate = remainder->Length == 0;
  if (allocate != (remainder->Data == nullptr)) return CSP_SetLastError(CSP_ERR_BAD_DATA);
  const Cipher cipher(context, encrypt);
  if (!cipher.ready()) return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  const uint32_t blockSize = cipher.descriptor->blockSize;
  if (!allocate && remainder->Length < blockSize) return CSP_SetLastError(CSP_ERR_BUFFER_TOO_SMALL);

  // Padding changes this local count, not the one in the context. A final that fails later
  // therefore leaves bufferedCount at the number of real data bytes.
  uint32_t held = context->bufferedCount;
  if (encrypt) {
    CSP_ApplyPadding(cipher.descriptor, context->buffer, &held,
                     uint32_attribute(context, CSSM_ATTRIBUTE_PADDING, CSSM_PADDING_NONE));
  }
  if (allocate) {
    // A stream cipher has no block, but the caller still gets a buffer.
    remainder->Data = static_cast<uint8_t*>(std::calloc(std::max<uint32_t>(blockSize, 1), 1));
    if (remainder->Data == nullptr) return CSP_SetLastError(CSP_ERR_MEMORY);
  }
  uint32_t written = 0;
  // With nothing held the slot is not called and Length becomes 0. For encryption that happens
  // only without padding or with a stream cipher, since padding turns an empty block into a full
  // one.
  if (held != 0 && cipher.slot(cipher.key, context->buffer, remainder->Data, held, &written,
                               context->chaining) != 0) {
    // Puts the remainder back to empty, Length still being 0, so the caller has nothing to free
    // and may pass it again.
    if (allocate) {
      std::free(remainder->Data);
      remainder->Data = nullptr;
    }
    return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  }
  remainder->Length = written;
  // The wipe covers the padding too, as held includes it. The descriptor and the chaining area
  // stay as they are, so a new run that should start from the IV needs another init.
  plat::secure_wipe(context->buffer, std::max(held, context->bufferedCount));
  context->bufferedCount = 0;
  return 0;
}

int one_shot(CSSM_CC_HANDLE handle, const CSSM_CONTEXT* given, const CSSM_DATA* input,
             uint32_t inputCount, CSSM_DATA* output, uint32_t outputCount, uint32_t* produced,
             CSSM_DATA* remainder, bool encrypt) {
  const csp::OneShotContext context(handle, given);
  // The remainder is examined only by finish, so a null or unfit one is reported after update has
  // already written the output buffers.
  if (start(context.get()) != 0 ||
      update(context.get(), input, inputCount, output, outputCount, produced, encrypt) != 0) {
    return -1;
  }
  return finish(context.get(), remainder, encrypt);
}

uint8_t pad_byte(uint32_t padding, uint32_t fill) {
  switch (padding) {
    case CSSM_PADDING_ONE:
      return 0x01;
    case CSSM_PADDING_ALTERNATE:
      return 0x55;
    case CSSM_PADDING_FF:
      return 0xff;
    case CSSM_PADDING_PKCS5:
    case CSSM_PADDING_PKCS7:
      return static_cast<uint8_t>(fill);
    default:  // ZERO, and the codes without a defined filling
      return 0x00;
  }
}

}  // namespace

// The direction is not recorded: both inits do the same work, and the update and final called
// afterwards choose the encrypt or the decrypt slot.
int CSP_EncryptDataInit(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context) {
  return start(csp::staged_context(handle, context));
}

int CSP_DecryptDataInit(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context) {
  return start(csp::staged_context(handle, context));
}

int CSP_EncryptDataUpdate(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_DATA* input,
                          uint32_t inputCount, CSSM_DATA* output, uint32_t outputCount,
                          uint32_t* produced) {
  return update(CSP_GetContext(handle), input, inputCount, output, outputCount, produced, true);
}

int CSP_DecryptDataUpdate(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_DATA* input,
                          uint32_t inputCount, CSSM_DATA* output, uint32_t outputCount,
                          uint32_t* produced) {
  return update(CSP_GetContext(handle), input, inputCount, output, outputCount, produced, false);
}

int CSP_EncryptDataFinal(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, CSSM_DATA* remainder) {
  return finish(CSP_GetContext(handle), remainder, true);
}

int CSP_DecryptDataFinal(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, CSSM_DATA* remainder) {
  return finish(CSP_GetContext(handle), remainder, false);
}

int CSP_EncryptData(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context,
                    const CSSM_DATA* input, uint32_t inputCount, CSSM_DATA* output,
                    uint32_t outputCount, uint32_t* produced, CSSM_DATA* remainder) {
  return one_shot(handle, context, input, inputCount, output, outputCount, produced, remainder,
                  true);
}

int CSP_DecryptData(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context,
                    const CSSM_DATA* input, uint32_t inputCount, CSSM_DATA* output,
                    uint32_t outputCount, uint32_t* produced, CSSM_DATA* remainder) {
  return one_shot(handle, context, input, inputCount, output, outputCount, produced, remainder,
                  false);
}

int CSP_ApplyPadding(const CSP_CIPHER_DESCRIPTOR* descriptor, uint8_t* buffer, uint32_t* held,
                     uint32_t padding) {
  if (descriptor == nullptr || buffer == nullptr || held == nullptr) {
    return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  }
  const uint32_t blockSize = descriptor->blockSize;
  // The second test also lets stream ciphers through unchanged, since no count is below block size
  // 0. Otherwise the buffer must have room for a whole block: with block size 8 and 5 bytes held,
  // PKCS5 writes 03 three times, and with none held it writes 08 eight times.
  if (padding == CSSM_PADDING_NONE || *held >= blockSize) return 0;
  const uint32_t fill = blockSize - *held;
  if (padding == CSSM_PADDING_RANDOM) {
    RNG_GenerateBytes(buffer + *held, static_cast<int32_t>(fill), 0);
  } else {
    std::memset(buffer + *held, pad_byte(padding, fill), fill);
  }
  *held = blockSize;
  return 0;
}

namespace {

// RC2 and RC5 keys take a parameter of the context beside the key bytes;
// the others are their descriptor's key slot alone.
int make_key_data(const CSP_CONTEXT* context, const CSP_CIPHER_DESCRIPTOR* descriptor,
                  const CSSM_DATA* material, CSSM_KEY* key) {
  switch (context->header.AlgorithmType) {
    case CSSM_ALGID_RC2:
      return RC2_CspSetKeyBits(material, key,
                               uint32_attribute(context, CSSM_ATTRIBUTE_EFFECTIVE_BITS,
                                                csp::ciphers::Rc2::kDefaultBits));
    case CSSM_ALGID_RC5:
      return RC5_CspSetKeyRounds(
          material, key,
          uint32_attribute(context, CSSM_ATTRIBUTE_ROUNDS, csp::ciphers::Rc5::kDefaultRounds));
    default:
      return descriptor->keySlot(material, key);
  }
}

}  // namespace

int CSP_GenerateKey(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* given,
                    uint32_t keyUsage, uint32_t keyAttr, const CSSM_DATA* material, CSSM_KEY* key) {
  const csp::OneShotContext owner(handle, given);
  const CSP_CONTEXT* context = owner.get();
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  if (context->header.ContextType != CSSM_ALGCLASS_KEYGEN) {
    return CSP_SetLastError(CSP_ERR_CONTEXT_TYPE);
  }
  if (key == nullptr) return CSP_SetLastError(CSP_ERR_NO_KEY);
  if (!consistent(key->KeyData)) return CSP_SetLastError(CSP_ERR_KEY_UNUSABLE);
  if (material == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  if (material->Data == nullptr) return CSP_SetLastError(CSP_ERR_BAD_DATA);

  const uint32_t algorithm = context->header.AlgorithmType;
  const CSP_CIPHER_DESCRIPTOR* descriptor = nullptr;
  // The mode serves only to find a descriptor, as key generation uses nothing but its key slot.
  // RC2 and RC5 go through this look-up too, although their keys are made by functions of their
  // own.
  if (CSP_LookupCipherDescriptor(algorithm, CSSM_ALGMODE_ECB, &descriptor) != 0) return -1;
  const CSSM_DATE* startDate = date_attribute(context, CSSM_ATTRIBUTE_START_DATE);
  const CSSM_DATE* endDate = date_attribute(context, CSSM_ATTRIBUTE_END_DATE);
  if (make_key_data(context, descriptor, material, key) != 0) return -1;
  // The header follows the key data because the size in bits is taken from the finished KeyData:
  // 128 bytes give 1024. This is the length of the stored schedule, not of the material. If making
  // the key data fails, the header is not touched.
  CSP_SetKeyHeader(&key->KeyHeader, CSP_KEYBLOB_PLAIN, CSP_KEYFORMAT_PLAIN, algorithm,
                   CSSM_KEYCLASS_SESSION_KEY, key->KeyData.Length * 8, keyAttr, keyUsage, startDate,
                   endDate, 0, 0);
  return 0;
}
