/*
 * Drives one input through decode, encode, decode and encode, then through the text and curve
 * readers. check() aborts on the first broken expectation, so a fuzzer sees a crash. Inputs
 * refused by the first decode end early, once no certificate is left behind.
 */
#include "wtls_fuzz_target.h"

#include <cstdlib>
#include <cstring>

#include "env/alloc.h"
#include "foundation/x509/wtls.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

void wtls_fuzz_one(const uint8_t* data, std::size_t size) {
  T_WTLS_CERT* cert = nullptr;
  int consumed = 0;
  // The cap is applied before the cast, so a huge size cannot turn into a negative length.
  const int length = static_cast<int>(size > 20000 ? 20000 : size);
  if (T_WTLS_Decode(WTLS_TYPE_CERTIFICATE, data, length, &cert, &consumed) != 1) {
    check(cert == nullptr);
    return;
  }
  check(consumed > 0 && consumed <= length);
  uint8_t* encoded = nullptr;
  int encoded_length = 0;
  check(T_WTLS_Encode(WTLS_TYPE_CERTIFICATE, cert, &encoded, &encoded_length) == 1);
  T_WTLS_CERT* again = nullptr;
  int again_consumed = 0;
  check(T_WTLS_Decode(WTLS_TYPE_CERTIFICATE, encoded, encoded_length, &again, &again_consumed) ==
        1);
  check(again_consumed == encoded_length);
  uint8_t* twice = nullptr;
  int twice_length = 0;
  check(T_WTLS_Encode(WTLS_TYPE_CERTIFICATE, again, &twice, &twice_length) == 1);
  // The two encodings are compared with each other, not with the input, because an accepted input
  // need not be written back identically.
  check(twice_length == encoded_length && std::memcmp(twice, encoded, encoded_length) == 0);

  auto* ctx = static_cast<T_CONTEXT*>(T_Alloc(nullptr, 1, sizeof(T_CONTEXT)));
  T_CERT_TEXT_INFO info;
  CSSM_DATA in{static_cast<uint32_t>(length), const_cast<uint8_t*>(data)};
  check(T_GetWTLSCertTextInfo(ctx, &in, &info) == 0);
  T_GetWTLSCertCurveId(ctx, cert);
  T_Free(nullptr, ctx);
  T_Free(nullptr, twice);
  T_Free(nullptr, encoded);
  T_WTLS_Free(WTLS_TYPE_CERTIFICATE, again);
  T_WTLS_Free(WTLS_TYPE_CERTIFICATE, cert);
}
