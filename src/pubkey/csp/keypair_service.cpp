// Key-pair generation on a key-generation context.
#include <algorithm>

#include "cipher/base/key_data.h"
#include "cipher/base/last_error.h"
#include "cipher/csp/key_records.h"
#include "pubkey/csp/asymmetric.h"
#include "pubkey/csp/keypair_service.h"

namespace {

// In bits, while the attribute counts octets: the fallback passed below is 128, which comes back
// as 1024.
constexpr uint32_t kDefaultBits = 1024;

// 0, or the code refusing a parameter the generator needs.
uint32_t parameter_refusal(uint32_t needed, const CSSM_DATA* parameter) {
  // The octet count is tested only for being nonzero and is not compared with the parameter's
  // Length. A shorter exponent therefore passes, and the RSA generator reads up to four octets of
  // it.
  if (needed == 0) return 0;
  if (parameter == nullptr) return CSP_ERR_NULL_POINTER;
  if (parameter->Data == nullptr) return CSP_ERR_BAD_DATA;
  return 0;
}

// The block-size attribute holds the key-pair size in octets.
uint32_t key_pair_bits(const CSP_CONTEXT* context) {
  const uint64_t octets =
      csp::uint32_attribute(context, CSSM_ATTRIBUTE_BLOCK_SIZE, kDefaultBits / 8);
  // The product is formed in 64 bits and capped: 536870912 octets make 2^32 bits, which would wrap
  // to 0 in 32 bits but becomes UINT32_MAX here.
  return static_cast<uint32_t>(std::min<uint64_t>(octets * 8, UINT32_MAX));
}

void set_header(CSSM_KEY* key, const CSP_CONTEXT* context, uint32_t keyClass, uint32_t usage,
                uint32_t attr) {
  // The size is that of the encoding, not of the modulus: a DER of 140 octets gives 1120. KeyData
  // must therefore be filled before this is called.
  CSP_SetKeyHeader(&key->KeyHeader, CSP_KEYBLOB_PLAIN, CSP_KEYFORMAT_PLAIN,
                   context->header.AlgorithmType, keyClass, key->KeyData.Length * 8, attr, usage,
                   csp::date_attribute(context, CSSM_ATTRIBUTE_START_DATE),
                   csp::date_attribute(context, CSSM_ATTRIBUTE_END_DATE), 0, 0);
}

}  // namespace

int CSP_GenerateKeyPair(CSSM_CSP_HANDLE, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* given,
                        uint32_t publicKeyUsage, uint32_t publicKeyAttr,
                        const CSSM_DATA* publicParam, CSSM_KEY* publicKey, uint32_t privateKeyUsage,
                        uint32_t privateKeyAttr, const CSSM_DATA* privateParam,
                        CSSM_KEY* privateKey) {
  const csp::OneShotContext owner(handle, given);
  const CSP_CONTEXT* context = owner.get();
  if (context == nullptr) return CSP_SetLastError(CSP_ERR_NO_CONTEXT);
  if (context->header.ContextType != CSSM_ALGCLASS_KEYGEN) {
    return CSP_SetLastError(CSP_ERR_CONTEXT_TYPE);
  }
  // Both keys are checked before the generator runs, so a bad output record does not cost a long
  // parameter search.
  if (publicKey == nullptr || privateKey == nullptr) return CSP_SetLastError(CSP_ERR_NO_KEY);
  if (!csp::consistent(publicKey->KeyData) || !csp::consistent(privateKey->KeyData)) {
    return CSP_SetLastError(CSP_ERR_KEY_UNUSABLE);
  }
  const CSP_KEYPAIR_DESCRIPTOR* descriptor = nullptr;
  if (CSP_LookupKeyPairDescriptor(context->header.AlgorithmType, &descriptor) != 0) return -1;
  if (const uint32_t code = parameter_refusal(descriptor->publicParamOctets, publicParam)) {
    return CSP_SetLastError(code);
  }
  if (const uint32_t code = parameter_refusal(descriptor->privateParamOctets, privateParam)) {
    return CSP_SetLastError(code);
  }
  // The size is a request that each generator treats its own way: DSA ignores it, and KCDSA takes
  // its small domain only below 256, so the default of 1024 selects the 2048-bit one. The public
  // key is placed before the private one, so after a failure its KeyData may already be filled
  // while both headers are unchanged.
  if (descriptor->generate(publicParam, publicKey, privateParam, privateKey,
                           key_pair_bits(context)) != 0) {
    return -1;
  }
  // The generator has set both KeyData lengths by now, which the headers are computed from.
  set_header(publicKey, context, CSSM_KEYCLASS_PUBLIC_KEY, publicKeyUsage, publicKeyAttr);
  set_header(privateKey, context, CSSM_KEYCLASS_PRIVATE_KEY, privateKeyUsage, privateKeyAttr);
  return 0;
}
