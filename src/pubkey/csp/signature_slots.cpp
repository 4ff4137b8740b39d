// The sign and verify slots of the RSA, DSA and KCDSA signature
// descriptors, over a digest the caller made.
#include <array>

#include "pubkey/csp/asymmetric.h"
#include "pubkey/csp/key_output_internal.h"
#include "pubkey/kcdsa/kcdsa.h"
#include "pubkey/rsa/pkcs1.h"
#include "pubkey/rsa/rsa_ops_internal.h"

namespace {

using csp::detail::decode_key;
using csp::detail::DlKey;
using csp::detail::place;
using csp::detail::RsaKey;

// Looks at the pointers only: a block of length 0 passes when Data is not null.
bool usable(const CSSM_DATA* data) { return data != nullptr && data->Data != nullptr; }

// The primitives take signed lengths. A length such as 0x80000000 becomes a plain -1 here, not
// whatever negative number the conversion would give.
int32_t length_of(const CSSM_DATA& data) {
  return data.Length > INT32_MAX ? -1 : static_cast<int32_t>(data.Length);
}

// Signs with a record decoded from the key: sign(digest, length, out,
// &outLength, record) returns 1 or 0 and writes at most `capacity` octets.
template <std::size_t Capacity, class Decode, class Sign>
int sign_dl(const CSSM_KEY* key, const CSSM_DATA* digest, CSSM_DATA* signature, Decode decode,
            Sign sign) {
  // signature itself must exist, but its contents are not examined before place is called.
  if (!usable(digest) || signature == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  DlKey record;
  if (!decode_key(record.get(), key, decode)) return CSP_SetLastError(CSP_ERR_KEY_UNUSABLE);
  // The signature is made in a local buffer first, so a failed signing leaves the caller's block
  // as it was.
  std::array<uint8_t, Capacity> out{};
  int32_t outLength = 0;
  // A return of 1 is not enough: the length must also lie between 1 and Capacity, because it
  // becomes the extent of the view taken over out below.
  if (sign(digest->Data, length_of(*digest), out.data(), &outLength, record.get()) != 1 ||
      outLength <= 0 || static_cast<std::size_t>(outLength) > out.size()) {
    return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  }
  return place(signature, {out.data(), static_cast<std::size_t>(outLength)},
               static_cast<uint32_t>(outLength));
}

template <class Decode, class Verify>
int verify_dl(const CSSM_KEY* key, const CSSM_DATA* digest, const CSSM_DATA* signature,
              Decode decode, Verify verify) {
  // Unlike signing, verifying sets no error here: a missing buffer, a key that does not decode and
  // a wrong signature all come back as 0.
  if (!usable(digest) || !usable(signature)) return 0;
  DlKey record;
  if (!decode_key(record.get(), key, decode)) return 0;
  // Compared with 1 exactly, so that a negative error result is not taken as true and accepted.
  return verify(digest->Data, length_of(*digest), signature->Data, length_of(*signature),
                record.get()) == 1
             ? 1
             : 0;
}

}  // namespace

// The digest octets go into the type 1 block just as they are given. No algorithm identifier is
// put in front of them here, and RSA_CspVerify relies on that when it compares the opened block
// with the bare digest.
int RSA_CspSign(const CSSM_KEY* key, const CSSM_DATA* digest, CSSM_DATA* signature) {
  if (!usable(digest) || signature == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  RsaKey record;
  if (!decode_key(record.get(), key, RSA_DecodePrivateKey)) {
    return CSP_SetLastError(CSP_ERR_KEY_UNUSABLE);
  }
  rsa::detail::SecretBlock out;
  const int32_t k =
      RSA_PrivateEncryptBlock1(out.data(), digest->Data, length_of(*digest), record.get());
  // On success k is the number of octets written to out; 0 or less means that there is no
  // signature to place.
  if (k <= 0) return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  return place(signature, {out.data(), static_cast<std::size_t>(k)}, static_cast<uint32_t>(k));
}

// Works by recovery: the public key opens the signature block, and what was inside must equal the
// caller's digest.
int RSA_CspVerify(const CSSM_KEY* key, const CSSM_DATA* digest, const CSSM_DATA* signature) {
  if (!usable(digest) || !usable(signature)) return 0;
  RsaKey record;
  if (!decode_key(record.get(), key, RSA_DecodePublicKey)) return 0;
  // Sized for the largest modulus, as the opened data cannot be longer than the block it came
  // from.
  std::array<uint8_t, rsa::detail::kMaxModulusOctets> opened{};
  const int32_t n =
      RSA_PublicDecryptBlock1(opened.data(), signature->Data, length_of(*signature), record.get());
  if (n < 0) return 0;
  // The whole value: a block holding only a prefix of the digest, or the
  // digest and more, is no signature of it.
  return plat::ct_equal({opened.data(), static_cast<std::size_t>(n)},
                        {digest->Data, digest->Length})
             ? 1
             : 0;
}

// The template argument sets the size of the local buffer, so it must cover the longest signature
// DSA_Sign can write.
int DSA_CspSign(const CSSM_KEY* key, const CSSM_DATA* digest, CSSM_DATA* signature) {
  return sign_dl<DSA_MAX_SIGNATURE_OCTETS>(key, digest, signature, DSA_DecodePrivateKey, DSA_Sign);
}

// The decoder and the primitive must be of the same algorithm, because DlKey is shared with KCDSA.
int DSA_CspVerify(const CSSM_KEY* key, const CSSM_DATA* digest, const CSSM_DATA* signature) {
  return verify_dl(key, digest, signature, DSA_DecodePublicKey, DSA_Verify);
}

int KCDSA_CspSign(const CSSM_KEY* key, const CSSM_DATA* digest, CSSM_DATA* signature) {
  return sign_dl<KCDSA_MAX_SIGNATURE_OCTETS>(key, digest, signature, KCDSA_DecodePrivateKey,
                                             KCDSA_CspSignDigest);
}

// Its result is reduced to 1 or 0 by verify_dl, as for DSA.
int KCDSA_CspVerify(const CSSM_KEY* key, const CSSM_DATA* digest, const CSSM_DATA* signature) {
  return verify_dl(key, digest, signature, KCDSA_DecodePublicKey, KCDSA_CspVerifyDigest);
}
