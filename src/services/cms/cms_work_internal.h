// What the enveloping, digesting and trust-list services share: their
// result codes, views of the caller's buffers, handing results out as
// toolkit blocks, owners that wipe key material, and the DER of a value
// with the codec's diagnostic in the detail text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/context.h"
#include "env/cssm_data.h"
#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "plat/secure.h"
#include "services/cms/cms_internal.h"
#include "storage/keys/pbe_params_internal.h"

namespace tk::cms {

inline constexpr int kNoContext = 60000;
inline constexpr int kNoInput = 60001;
inline constexpr int kBadDigestCode = 60003;
inline constexpr int kUnknownAlgorithm = 60004;
inline constexpr int kDigestFailed = 60006;
inline constexpr int kOtherContentType = 60012;
inline constexpr int kUnknownContentType = 60013;
inline constexpr int kNoCaCerts = 60014;
inline constexpr int kSignerNotFound = 60015;
inline constexpr int kNoSignerCert = 60016;
inline constexpr int kNoDigestedContent = 60018;
inline constexpr int kNoDigest = 60019;
inline constexpr int kDigestMismatch = 60020;
inline constexpr int kHmacFailed = 60022;
inline constexpr int kHmacMismatch = 60023;
inline constexpr int kNoRecipient = 60028;
inline constexpr int kBadVersion = 60029;
inline constexpr int kRandomFailed = 30002;
inline constexpr int kNotCbc = 30004;
inline constexpr int kKeyEncryptFailed = 30028;
inline constexpr int kSignedKeyEncryptFailed = 30029;
inline constexpr int kKeyDecryptFailed = 30031;
inline constexpr int kEncryptFailed = 30032;
inline constexpr int kDecryptFailed = 30033;
inline constexpr int kNoSessionKey = 30034;

using Bytes = std::vector<uint8_t>;

// A toolkit block this code was handed (a decrypted key, a digest, a
// ciphertext): wiped and freed when the scope ends.
class Block {
 public:
  explicit Block(T_CONTEXT* ctx) : ctx_(ctx) {}
  ~Block() { reset(); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  CSSM_DATA* operator&() { return &d_; }
  const CSSM_DATA& get() const { return d_; }
  std::span<const uint8_t> bytes() const { return bytes_of(d_); }
  bool empty() const { return d_.Data == nullptr || d_.Length == 0; }
  void reset() {
    if (d_.Data != nullptr) plat::secure_wipe(d_.Data, d_.Length);
    T_Free(ctx_, d_.Data);
    d_ = CSSM_DATA{0, nullptr};
  }
  CSSM_DATA release() {
    const CSSM_DATA d = d_;
    d_ = CSSM_DATA{0, nullptr};
    return d;
  }

 private:
  T_CONTEXT* ctx_;
  CSSM_DATA d_{0, nullptr};
};

using tk::keys::encode_der;
using tk::keys::set_detail_text;

// Decodes a whole value of T. 0, or 10002 with the codec's text in the
// detail text.
template <class T>
int decode_der(T_CONTEXT* ctx, std::span<const uint8_t> bytes, const char* root, T& out) {
  std::string diag;
  auto value = asn1::decode<T>(bytes, root, &diag);
  if (value == nullptr) {
    set_detail_text(ctx, diag);
    return T_ERR_ASN1_DECODE;
  }
  out = std::move(*value);
  return T_OK;
}

}  // namespace tk::cms
