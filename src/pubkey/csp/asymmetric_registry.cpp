// The asymmetric descriptor tables, their getters and look-ups, and the
// process-wide Diffie-Hellman descriptor pointer.
#include <atomic>

#include "cipher/csp/registry.h"
#include "pubkey/csp/asymmetric.h"
#include "pubkey/csp/dh_state_internal.h"

namespace {

// The leading numbers give the octets of public and private parameter the generator needs.
// CSP_GenerateKeyPair insists on a parameter whose number is nonzero, so RSA's 4 makes the public
// exponent mandatory while DSA and KCDSA run without any.
constexpr CSP_KEYPAIR_DESCRIPTOR kRsaKeyPair = {4, 0, RSA_CspGenerateKeyPair};
constexpr CSP_KEYPAIR_DESCRIPTOR kDsaKeyPair = {0, 0, DSA_CspGenerateKeyPair};
constexpr CSP_KEYPAIR_DESCRIPTOR kKcdsaKeyPair = {0, 0, KCDSA_CspGenerateKeyPair};
constexpr CSP_SIGN_DESCRIPTOR kRsaSign = {RSA_CspSign, RSA_CspVerify};
constexpr CSP_SIGN_DESCRIPTOR kDsaSign = {DSA_CspSign, DSA_CspVerify};
constexpr CSP_SIGN_DESCRIPTOR kKcdsaSign = {KCDSA_CspSign, KCDSA_CspVerify};
constexpr CSP_DH_DESCRIPTOR kDh = {CSP_DHGenerateParams, CSP_DHComputeSecret};

// Process-wide by contract; atomic only so that a stray second thread is a
// lost update rather than a data race.
std::atomic<const CSP_DH_DESCRIPTOR*> g_dhDescriptor{nullptr};

}  // namespace

const CSP_KEYPAIR_DESCRIPTOR* CSP_GetRSAKeyPairDescriptor() { return &kRsaKeyPair; }
const CSP_KEYPAIR_DESCRIPTOR* CSP_GetDSAKeyPairDescriptor() { return &kDsaKeyPair; }
const CSP_KEYPAIR_DESCRIPTOR* CSP_GetKCDSAKeyPairDescriptor() { return &kKcdsaKeyPair; }
const CSP_SIGN_DESCRIPTOR* CSP_GetRSASignDescriptor() { return &kRsaSign; }
const CSP_SIGN_DESCRIPTOR* CSP_GetDSASignDescriptor() { return &kDsaSign; }
const CSP_SIGN_DESCRIPTOR* CSP_GetKCDSASignDescriptor() { return &kKcdsaSign; }

// Unlike the other getters this one has a side effect. The slots in kDh also call dh_state()
// themselves, so the call here only moves the set-up forward to the moment of the look-up.
const CSP_DH_DESCRIPTOR* CSP_GetDHDescriptor() {
  csp::detail::dh_state();  // sets the state up on the first call
  return &kDh;
}

namespace {

// Signature ids stand beside the bare key ids, so a context made for a signature algorithm yields
// a pair of the matching family: CSSM_ALGID_MD5WithRSA and CSSM_ALGID_RSA both end at kRsaKeyPair.
constexpr csp::DescriptorRow<CSP_KEYPAIR_DESCRIPTOR> kKeyPairTable[] = {
    {CSSM_ALGID_RSA, CSP_GetRSAKeyPairDescriptor},
    {CSSM_ALGID_DSA, CSP_GetDSAKeyPairDescriptor},
    {CSSM_ALGID_MD5WithRSA, CSP_GetRSAKeyPairDescriptor},
    {CSSM_ALGID_MD2WithRSA, CSP_GetRSAKeyPairDescriptor},
    {CSSM_ALGID_SHA1WithRSA, CSP_GetRSAKeyPairDescriptor},
    {ALGID_SHA1WithDSA, CSP_GetDSAKeyPairDescriptor},
    {ALGID_HAS160WithKCDSA, CSP_GetKCDSAKeyPairDescriptor},
    {ALGID_SHA256WithRSA, CSP_GetRSAKeyPairDescriptor},
    {ALGID_KCDSA, CSP_GetKCDSAKeyPairDescriptor},
};

// The bare RSA, DSA and KCDSA ids have no row, since a signature id must also settle which digest
// is signed.
constexpr csp::DescriptorRow<CSP_SIGN_DESCRIPTOR> kSignTable[] = {
    {CSSM_ALGID_MD5WithRSA, CSP_GetRSASignDescriptor},
    {CSSM_ALGID_MD2WithRSA, CSP_GetRSASignDescriptor},
    {CSSM_ALGID_SHA1WithRSA, CSP_GetRSASignDescriptor},
    {ALGID_SHA1WithDSA, CSP_GetDSASignDescriptor},
    {ALGID_HAS160WithKCDSA, CSP_GetKCDSASignDescriptor},
};

constexpr csp::DescriptorRow<CSP_DH_DESCRIPTOR> kDhTable[] = {
    {CSSM_ALGID_DH, CSP_GetDHDescriptor},
};

}  // namespace

int CSP_LookupKeyPairDescriptor(uint32_t algorithmId, const CSP_KEYPAIR_DESCRIPTOR** out) {
  return csp::lookup_descriptor(kKeyPairTable, algorithmId, out);
}

int CSP_LookupSignDescriptor(uint32_t algorithmId, const CSP_SIGN_DESCRIPTOR** out) {
  return csp::lookup_descriptor(kSignTable, algorithmId, out);
}

// The descriptor goes to the shared pointer instead of an out parameter. A failed look-up leaves
// the pointer of the last successful one in place, so callers must test the result before using
// current_dh_descriptor().
int CSP_LookupDHDescriptor(uint32_t algorithmId) {
  const CSP_DH_DESCRIPTOR* descriptor = nullptr;
  if (csp::lookup_descriptor(kDhTable, algorithmId, &descriptor) != 0) return -1;
  // Relaxed order is enough because the pointer leads to a constexpr descriptor, which needs no
  // earlier write to become visible with it.
  g_dhDescriptor.store(descriptor, std::memory_order_relaxed);
  return 0;
}

namespace csp::detail {

// CSP_GenerateAlgorithmParams and CSP_DeriveKey dereference the result without a null test, which
// holds because each returns first when its own look-up fails.
const CSP_DH_DESCRIPTOR* current_dh_descriptor() {
  return g_dhDescriptor.load(std::memory_order_relaxed);
}

}  // namespace csp::detail
