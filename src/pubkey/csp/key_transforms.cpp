// Key wrapping and unwrapping with a symmetric context, and Diffie-Hellman
// parameters and key derivation through the DH descriptor.
#include <array>
#include <cstdlib>
#include <cstring>

#include "cipher/base/key_data.h"
#include "cipher/base/last_error.h"
#include "cipher/csp/key_records.h"
#include "cipher/csp/symmetric_service.h"
#include "plat/secure.h"
#include "pubkey/csp/dh_state_internal.h"
#include "pubkey/csp/keypair_service.h"

namespace {

// Room for the last block of any of the service's ciphers.
constexpr uint32_t kMaxBlock = 16;

enum class Direction { kEncrypt, kDecrypt };

// The output key data: the caller's buffer, or a new one of `room` octets
// that is freed unless kept.
class OutputBuffer {
 public:
  // For a caller's buffer its Length is the room and the `room` argument is ignored. A failed
  // allocation shows only through ready(), so test that before using data().
  OutputBuffer(CSSM_DATA* target, uint32_t room) : target_(target) {
    if (target->Data != nullptr) {
      data_ = target->Data;
      room_ = target->Length;
    } else {
      data_ = static_cast<uint8_t*>(std::calloc(room != 0 ? room : 1, 1));
      room_ = room;
      owned_ = true;
    }
  }
  // A new buffer may already hold plain key octets when an unwrap fails, hence the wipe before the
  // free. A caller's buffer is neither wiped nor freed here.
  ~OutputBuffer() {
    if (owned_) {
      plat::secure_wipe(data_, room_);
      std::free(data_);
    }
  }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  bool ready() const { return data_ != nullptr; }
  uint8_t* data() const { return data_; }
  uint32_t room() const { return room_; }
  // Until this call the target is untouched, so an early return never leaves it pointing at freed
  // memory. Clearing owned_ passes a new buffer to the caller; for the caller's own buffer only
  // Length changes.
  void keep(uint32_t length) {
    target_->Data = data_;
    target_->Length = length;
    owned_ = false;
  }

 private:
  CSSM_DATA* target_;
  uint8_t* data_ = nullptr;
  uint32_t room_ = 0;
  bool owned_ = false;
};

// Runs the context's cipher over `in` into the buffer: the whole blocks,
// then the final block. The octets written, or -1 with the code stored.
int64_t run_cipher(CSP_CONTEXT* context, Direction direction, const CSSM_DATA& in,
                   const OutputBuffer& out) {
  // A local descriptor, so a Length the cipher may store in it does not reach the caller's key.
  CSSM_DATA output{out.room(), out.data()};
  std::array<uint8_t, kMaxBlock> last{};
  // When decrypting, the last block can hold key octets, so it is wiped on every return path.
  plat::WipeOnExit wipeLast(last.data(), last.size());
  CSSM_DATA remainder{static_cast<uint32_t>(last.size()), last.data()};
  uint32_t produced = 0;
  const CSSM_CC_HANDLE handle = csp::handle_of(context);
  const int rc =
      direction == Direction::kEncrypt
          ? CSP_EncryptData(0, handle, nullptr, &in, 1, &output, 1, &produced, &remainder)
          : CSP_DecryptData(0, handle, nullptr, &in, 1, &output, 1, &produced, &remainder);
  if (rc != 0) return -1;
  // Comparing with the room left avoids a 32-bit sum that could wrap; it relies on produced not
  // exceeding the room given to the cipher. With 40 octets of room and 16 produced, a remainder of
  // 16 fits in the 24 left.
  if (remainder.Length > out.room() - produced) return CSP_SetLastError(CSP_ERR_BUFFER_TOO_SMALL);
  if (remainder.Length != 0) std::memcpy(out.data() + produced, last.data(), remainder.Length);
  // The wider type keeps every possible length apart from the -1 of a failure.
  return static_cast<int64_t>(produced) + remainder.Length;
}

// Zero counts as not given, so a caller cannot ask for a usage or attribute value of 0 when the
// source key has another.
uint32_t or_else(uint32_t given, uint32_t fallback) { return given != 0 ? given : fallback; }

// The header of a key made from another (unwrapped or derived): plain, with
// the source's algorithm, class, size and dates.
void set_plain_header(CSSM_KEY* key, const CSSM_KEYHEADER& source, uint32_t keyUsage,
                      uint32_t keyAttr) {
  // The two closing zeros are the wrap algorithm and mode, which a plain key does not have;
  // CSP_WrapKey fills the same places from its context.
  CSP_SetKeyHeader(&key->KeyHeader, CSP_KEYBLOB_PLAIN, CSP_KEYFORMAT_PLAIN, source.AlgorithmId,
                   source.KeyClass, source.KeySizeInBits, or_else(keyAttr, source.KeyAttr),
                   or_else(keyUsage, source.KeyUsage), &source.StartDate, &source.EndDate, 0, 0);
}

}  // namespace

// The header is written only after the cipher has succeeded and the buffer is kept, so a failure
// leaves the wrapped key's header as it was.
int CSP_WrapKey(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* given, const void*,
                const CSSM_KEY* key, const void*, CSSM_KEY* wrappedKey) {
  const csp::OneShotContext owner(handle, given);
  CSP_CONTEXT* context = owner.get();
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  if (key == nullptr || wrappedKey == nullptr) return CSP_SetLastError(CSP_ERR_NO_KEY);
  if (key->KeyData.Data == nullptr || !csp::consistent(wrappedKey->KeyData)) {
    return CSP_SetLastError(CSP_ERR_KEY_UNUSABLE);
  }
  // The extra block is for padding: a 16-octet key gets a new buffer of 32. For a caller's buffer
  // the sum is not used and its own Length decides.
  OutputBuffer out(&wrappedKey->KeyData, key->KeyData.Length + kMaxBlock);
  if (!out.ready()) return CSP_SetLastError(CSP_ERR_MEMORY);
  const int64_t written = run_cipher(context, Direction::kEncrypt, key->KeyData, out);
  if (written < 0) return -1;
  out.keep(static_cast<uint32_t>(written));

  const CSSM_KEYHEADER& source = key->KeyHeader;
  const uint32_t blobType = source.KeyClass == CSSM_KEYCLASS_SESSION_KEY
                                ? CSP_KEYBLOB_WRAPPED_SECRET
                                : CSP_KEYBLOB_WRAPPED_OTHER;
  // Size, usage and attributes stay those of the plain key, because CSP_UnwrapKey reads the size
  // back to find where the key ends. It takes its cipher from its own context, so the caller must
  // supply one that matches.
  CSP_SetKeyHeader(&wrappedKey->KeyHeader, blobType, CSP_KEYFORMAT_WRAPPED, source.AlgorithmId,
                   source.KeyClass, source.KeySizeInBits, source.KeyAttr, source.KeyUsage,
                   &source.StartDate, &source.EndDate, context->header.AlgorithmType,
                   csp::uint32_attribute(context, CSSM_ATTRIBUTE_MODE, 0));
  return 0;
}

int CSP_UnwrapKey(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* given, const void*,
                  const CSSM_KEY*, const CSSM_KEY* wrappedKey, uint32_t keyUsage, uint32_t keyAttr,
                  const void*, CSSM_KEY* unwrappedKey, const void*) {
  const csp::OneShotContext owner(handle, given);
  CSP_CONTEXT* context = owner.get();
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  if (wrappedKey == nullptr || unwrappedKey == nullptr) return CSP_SetLastError(CSP_ERR_NO_KEY);
  if (wrappedKey->KeyData.Data == nullptr || !csp::consistent(unwrappedKey->KeyData)) {
    return CSP_SetLastError(CSP_ERR_KEY_UNUSABLE);
  }
  // A copy, so the values last even when the caller passes one record as both the wrapped and the
  // unwrapped key.
  const CSSM_KEYHEADER source = wrappedKey->KeyHeader;
  OutputBuffer out(&unwrappedKey->KeyData, wrappedKey->KeyData.Length + kMaxBlock);
  if (!out.ready()) return CSP_SetLastError(CSP_ERR_MEMORY);
  const int64_t written = run_cipher(context, Direction::kDecrypt, wrappedKey->KeyData, out);
  if (written < 0) return -1;
  // The wrapping padded the key data; its size in the header says where
  // the key ends.
  const uint32_t keyLength = source.KeySizeInBits / 8;
  // A size of 128 bits with 32 octets decrypted keeps 16. A size below 8 bits, 0 included, divides
  // to 0 and then the whole decrypted length is kept, padding and all if the cipher left it in.
  const int64_t kept = keyLength != 0 ? keyLength : written;
  // The header claims more key than came out, for example 256 bits against 16 octets. The explicit
  // wipe is needed because OutputBuffer does not clear a caller's buffer.
  if (kept > written) {
    plat::secure_wipe(out.data(), static_cast<std::size_t>(written));
    return CSP_SetLastError(CSP_ERR_KEY_UNUSABLE);
  }
  // Clears what lies behind the key, so the octets past Length hold no leftover plaintext. It must
  // run before keep(), while the full decrypted length is still what counts.
  plat::secure_wipe(out.data() + kept, static_cast<std::size_t>(written - kept));
  out.keep(static_cast<uint32_t>(kept));
  set_plain_header(unwrappedKey, source, keyUsage, keyAttr);
  return 0;
}

// The context only names the algorithm. The result goes to the process-wide state, so it also
// serves later CSP_DeriveKey calls made on other contexts, and a new generation affects them all.
int CSP_GenerateAlgorithmParams(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* given,
                                uint32_t bits, CSSM_DATA* parameter) {
  const csp::OneShotContext owner(handle, given);
  const CSP_CONTEXT* context = owner.get();
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  if (parameter == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  if (!csp::consistent(*parameter)) return CSP_SetLastError(CSP_ERR_BAD_DATA);
  if (CSP_LookupDHDescriptor(context->header.AlgorithmType) != 0) return -1;
  return csp::detail::current_dh_descriptor()->generateParams(bits, parameter);
}

// The secret is computed with the parameters held in the process-wide state, so
// CSP_GenerateAlgorithmParams has to come first. The base key supplies the peer's public value,
// not a secret of this side.
int CSP_DeriveKey(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* given,
                  const CSSM_KEY* baseKey, const void*, uint32_t keyUsage, uint32_t keyAttr,
                  const void*, CSSM_KEY* derivedKey) {
  const csp::OneShotContext owner(handle, given);
  const CSP_CONTEXT* context = owner.get();
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  if (baseKey == nullptr || baseKey->KeyData.Data == nullptr) {
    return CSP_SetLastError(CSP_ERR_NO_BASE_KEY);
  }
  if (derivedKey == nullptr || !csp::consistent(derivedKey->KeyData)) {
    return CSP_SetLastError(CSP_ERR_KEY_UNUSABLE);
  }
  if (CSP_LookupDHDescriptor(context->header.AlgorithmType) != 0) return -1;
  if (csp::detail::current_dh_descriptor()->computeSecret(baseKey, derivedKey) != 0) return -1;
  // The size in this header is the base key's, so the length of the secret is to be read from
  // KeyData.Length.
  set_plain_header(derivedKey, baseKey->KeyHeader, keyUsage, keyAttr);
  return 0;
}
