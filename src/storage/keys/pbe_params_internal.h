// Reading the parameters of a stored key's protection scheme.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "env/context.h"
#include "env/cssm_data.h"
#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pkcs_keys.h"

namespace tk::keys {

// The largest iteration count read from a stored key, a PKCS#12 file's MAC
// or its encrypted contents. Writers use a few thousand (this toolkit 1024
// and 2000, OpenSSL 2048, Windows 2000, Java 10000), and the highest
// published recommendation for PBKDF2 with HMAC-SHA1 is 1,300,000; this
// bound leaves room for eight times that. Counts up to INT_MAX would let a
// hostile file keep the reader hashing for minutes per derivation.
inline constexpr int kMaxStoredIterations = 10'000'000;

// A stored iteration count from 0 to kMaxStoredIterations; nothing for a
// negative, larger or unreadable one.
std::optional<int> stored_iterations(const asn1::Integer& count);

struct StoredParams {
  int pbeAlg = 0;
  int keyLength = 8;
  std::vector<uint8_t> salt;
  int iterations = 0;
  std::vector<uint8_t> iv;  // PBES2 only
  int prf = 0;              // T_PBE_PRF, PBES2 only
};

// PBEParameter {salt, iterationCount}: 0, or 10002 with the codec's text in
// the detail text (a missing count or one stored_iterations refuses
// included).
int read_pbe_parameter(T_CONTEXT* ctx, const std::optional<asn1::Any>& params, StoredParams& out);

// PBES2-params with PBKDF2 and a CBC IV: fills code, key length, salt, count,
// prf and IV. 10002 as above; 60004 for a derivation other than PBKDF2, a
// prf other than hmacWithSHA1 and hmacWithSHA256, a salt from another source
// or an encryption scheme other than seedCBC, ARIA-CBC, des-ede3-cbc and
// AES-CBC.
int read_pbes2_params(T_CONTEXT* ctx, const std::optional<asn1::Any>& params, StoredParams& out);

// The plaintext of data encrypted under PBES2 with these parameters (the
// shrouded keys and encrypted contents of PKCS#12 files): a new block in
// out, padding removed. The read_pbes2_params codes; 60008 when the
// plaintext does not come out (a wrong password, as a rule); 20006.
int pbes2_decrypt(T_VERIFY_CONTEXT* vctx, const char* password,
                  const std::optional<asn1::Any>& params, std::span<const uint8_t> encrypted,
                  CSSM_DATA* out);

// Copies text into the context's detail text (cut to fit).
void set_detail_text(T_CONTEXT* ctx, std::string_view text);

// The DER of a value into any byte vector (encode_in_order: with SET OF
// values in the order given). 0, or 10001 with the codec's text in the
// detail text.
template <class T, class Out>
int encode_with_rules(T_CONTEXT* ctx, const T& value, Out& out, bool sortSets) {
  std::string diag;
  if (asn1::encode(value, out, sortSets, nullptr, &diag)) return T_OK;
  set_detail_text(ctx, diag);
  return T_ERR_ASN1_ENCODE;
}
template <class T, class Out>
int encode_der(T_CONTEXT* ctx, const T& value, Out& out) {
  return encode_with_rules(ctx, value, out, true);
}
template <class T, class Out>
int encode_in_order(T_CONTEXT* ctx, const T& value, Out& out) {
  return encode_with_rules(ctx, value, out, false);
}

}  // namespace tk::keys
