/*
 * Converts a WTLS certificate between its byte form and a T_WTLS_CERT tree. Decoding copies the
 * input into a heap codec and runs the element readers over it; encoding lets the writers fill the
 * codec's area, then copies out the bytes up to its offset. The codec lives for one call, while a
 * decoded tree belongs to the caller until T_WTLS_FreeCert releases it.
 */
#include <cstring>
#include <memory>
#include <new>

#include "env/alloc.h"
#include "foundation/x509/wtls.h"

namespace {

struct CodecFree {
  void operator()(T_WTLS_CODEC* c) const { T_Free(nullptr, c); }
};
using Codec = std::unique_ptr<T_WTLS_CODEC, CodecFree>;

// The callers below do not set offset, so T_Alloc must hand back zeroed memory for the cursor to
// start at 0.
Codec new_codec() {
  return Codec(static_cast<T_WTLS_CODEC*>(T_Alloc(nullptr, 1, sizeof(T_WTLS_CODEC))));
}

}  // namespace

int T_WTLS_Decode(int type, const uint8_t* data, int length, T_WTLS_CERT** out, int* consumed) {
  return T_WTLS_DecodeCert(type, data, length, out, consumed);
}

// Bytes after the certificate are no error: consumed reports where it ended. On failure neither
// out nor consumed is written.
int T_WTLS_DecodeCert(int type, const uint8_t* data, int length, T_WTLS_CERT** out, int* consumed) {
  if (type != WTLS_TYPE_CERTIFICATE || data == nullptr || out == nullptr || consumed == nullptr ||
      length < 0 || static_cast<uint32_t>(length) > T_WTLS_CODEC_AREA)
    return -1;
  Codec codec = new_codec();
  auto* cert = static_cast<T_WTLS_CERT*>(T_Alloc(nullptr, 1, sizeof(T_WTLS_CERT)));
  if (codec == nullptr || cert == nullptr) {
    T_Free(nullptr, cert);
    return -1;
  }
  std::memcpy(codec->data, data, static_cast<std::size_t>(length));
  codec->length = static_cast<uint32_t>(length);
  if (TI_WTLS_UnpackCertificate(cert, codec.get()) != 1) {
    // A read that stops halfway leaves some blocks filled, so the tree is released as a whole;
    // pointers not reached yet must still be null from the allocation.
    T_WTLS_FreeCert(type, cert);
    return -1;
  }
  *out = cert;
  *consumed = static_cast<int>(codec->offset);
  return 1;
}

int T_WTLS_Free(int type, T_WTLS_CERT* cert) { return T_WTLS_FreeCert(type, cert); }

int T_WTLS_FreeCert(int type, T_WTLS_CERT* cert) {
  if (type != WTLS_TYPE_CERTIFICATE) return -1;
  // Inner blocks go first, since their pointers live in the block freed next.
  if (cert != nullptr) TI_WTLS_FreeCertificate(cert);
  T_Free(nullptr, cert);
  return 1;
}

int T_WTLS_Encode(int type, const T_WTLS_CERT* cert, uint8_t** out, int* length) {
  return T_WTLS_EncodeCert(type, cert, out, length);
}

int T_WTLS_EncodeCert(int type, const T_WTLS_CERT* cert, uint8_t** out, int* length) {
  if (type != WTLS_TYPE_CERTIFICATE || cert == nullptr || out == nullptr || length == nullptr)
    return -1;
  Codec codec = new_codec();
  if (codec == nullptr || TI_WTLS_PackCertificate(cert, codec.get()) != 1) return -1;
  auto* bytes = static_cast<uint8_t*>(T_Alloc(nullptr, 1, codec->offset));
  if (bytes == nullptr) return -1;
  std::memcpy(bytes, codec->data, codec->offset);
  *out = bytes;
  *length = static_cast<int>(codec->offset);
  return 1;
}
