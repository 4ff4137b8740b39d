// The Diffie-Hellman descriptor's slots over the process-wide state.
#include <optional>

#include "pubkey/csp/dh_state_internal.h"
#include "pubkey/csp/key_output_internal.h"
#include "pubkey/mp/mp_internal.h"

namespace {

// The generator written as decimal digits, up to the Length or a NUL; none
// for an empty text, another character or a value beyond 32 bits.
std::optional<uint32_t> decimal_generator(const CSSM_DATA& text) {
  // 64 bits keep the step below from wrapping: value is at most UINT32_MAX before it, so ten times
  // that plus 9 still fits. For "4294967296" the last step gives 429496729 * 10 + 6, one above the
  // limit, and the text is refused.
  uint64_t value = 0;
  uint32_t digits = 0;
  // The Length test must come first, as the text need not end in a NUL.
  for (uint32_t i = 0; i < text.Length && text.Data[i] != 0; ++i, ++digits) {
    const uint8_t c = text.Data[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  // Counting digits tells an empty text from "0", which both leave value at 0.
  if (digits == 0) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace

namespace csp::detail {

DH_STATE* dh_state() {
  static DH_STATE state;
  // The comma expression runs DH_InitState inside a static initialiser, so it happens once and
  // concurrent first callers wait for it.
  static const bool ready = (DH_InitState(&state), true);
  static_cast<void>(ready);
  return &state;
}

}  // namespace csp::detail

int CSP_DHGenerateParams(uint32_t bits, const CSSM_DATA* parameter) {
  if (parameter == nullptr || parameter->Data == nullptr) {
    return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  }
  const std::optional<uint32_t> g = decimal_generator(*parameter);
  // The range test stands before the cast, so bits cannot turn negative as an int32_t.
  if (!g || bits > INT32_MAX ||
      DH_GenerateParams(csp::detail::dh_state(), static_cast<int32_t>(bits), *g) == 0) {
    return CSP_SetLastError(CSP_ERR_DH_FAILED);
  }
  return 0;
}

int CSP_DHComputeSecret(const CSSM_KEY* peerKey, CSSM_KEY* derivedKey) {
  if (derivedKey == nullptr) return CSP_SetLastError(CSP_ERR_KEY_UNUSABLE);
  const std::span<const uint8_t> peerOctets = csp::detail::key_der(peerKey);
  DH_STATE* state = csp::detail::dh_state();
  mp::detail::WorkInt peer;
  if (peerOctets.empty() || peerOctets.size() > INT32_MAX ||
      MP_FromOctets(peer, peerOctets.data(), static_cast<int32_t>(peerOctets.size())) == 0 ||
      DH_GenerateKey(state, 0) == 0) {
    return CSP_SetLastError(CSP_ERR_DH_FAILED);
  }
  // Rounded up to whole octets: a 1024-bit prime gives 128, a 1025-bit one 129.
  const auto primeOctets = static_cast<uint32_t>((MP_BitLength(&state->p) + 7) / 8);
  csp::detail::SecretBytes secret(primeOctets);
  const int32_t n = DH_ComputeKey(secret.data(), peer, state);
  if (n <= 0) return CSP_SetLastError(CSP_ERR_DH_FAILED);
  // Room for the full prime is demanded even when n is smaller, so whether a buffer is accepted
  // does not depend on the secret's value; Length still becomes n.
  return csp::detail::place(&derivedKey->KeyData, secret.first(static_cast<std::size_t>(n)),
                            primeOctets);
}
