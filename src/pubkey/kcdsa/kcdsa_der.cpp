// The DER forms of KCDSA keys and domain parameters.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>

#include "plat/secure.h"
#include "pubkey/common/signing_internal.h"
#include "pubkey/der/der.h"
#include "pubkey/dsa/dl_group_internal.h"
#include "pubkey/kcdsa/kcdsa_key.h"
#include "pubkey/mp/mp_internal.h"

using mp::detail::WorkInt;

namespace {

constexpr uint8_t kInteger = 0x02;
constexpr uint8_t kSequence = 0x30;

enum class LengthForm {
  kLong,      // 81 c, or 82 and two octets: the form of y, p and g
  kShortest,  // DER's: the form of x and q
};

// Writes 02, the length and the content at out when it is not null;
// returns the octet count. A zero is written as one 00 octet, and a value
// whose top bit is set gets a 00 in front.
int32_t put_integer(uint8_t* out, const MP_INT* value, LengthForm form) {
  std::array<uint8_t, 4 * DSA_MEMBER_WORDS> octets{};
  plat::WipeOnExit wipe(octets.data(), octets.size());
  const int32_t n = MP_ToOctets(octets.data(), value);
  const bool pad = n == 0 || (octets[0] & 0x80) != 0;
  const int32_t content = n + (pad ? 1 : 0);
  const int32_t header = form == LengthForm::kLong
                             ? (content <= 255 ? 3 : 4)
                             : DER_ObjectSize(0, content, DER_TAG_INTEGER) - content;
  if (out == nullptr) return header + content;

  uint8_t* p = out;
  *p++ = kInteger;
  if (form == LengthForm::kShortest) {
    DER_PutLength(&p, content);
  } else if (content <= 255) {
    *p++ = 0x81;
    *p++ = static_cast<uint8_t>(content);
  } else {
    *p++ = 0x82;
    *p++ = static_cast<uint8_t>(content >> 8);
    *p++ = static_cast<uint8_t>(content);
  }
  if (pad) *p++ = 0x00;
  p = std::copy_n(octets.data(), n, p);
  return static_cast<int32_t>(p - out);
}

}  // namespace

int KCDSA_EncodePublicInteger(const KCDSA_KEY* key, uint8_t* out, int32_t* length) {
  if (key == nullptr || out == nullptr || length == nullptr) return -1;
  *length = put_integer(out, &key->y, LengthForm::kLong);
  return 0;
}

int KCDSA_EncodePrivateInteger(const KCDSA_KEY* key, uint8_t* out, int32_t* length) {
  if (key == nullptr || out == nullptr || length == nullptr) return -1;
  *length = put_integer(out, &key->x, LengthForm::kShortest);
  return 0;
}

int KCDSA_EncodeDomainParams(const KCDSA_KEY* key, uint8_t* out, int32_t* length) {
  if (key == nullptr || out == nullptr || length == nullptr) return -1;
  const int32_t content = put_integer(nullptr, &key->p, LengthForm::kLong) +
                          put_integer(nullptr, &key->q, LengthForm::kShortest) +
                          put_integer(nullptr, &key->g, LengthForm::kLong);
  uint8_t* p = out;
  *p++ = kSequence;
  *p++ = 0x82;
  *p++ = static_cast<uint8_t>(content >> 8);
  *p++ = static_cast<uint8_t>(content);
  p += put_integer(p, &key->p, LengthForm::kLong);
  p += put_integer(p, &key->q, LengthForm::kShortest);
  p += put_integer(p, &key->g, LengthForm::kLong);
  *length = static_cast<int32_t>(p - out);
  return 0;
}

// The SEQUENCE forms are the DSA ones.
int32_t KCDSA_EncodePublicKey(const KCDSA_KEY* key, uint8_t* out) {
  return DSA_EncodePublicKey(key, out);
}
int32_t KCDSA_EncodePrivateKey(const KCDSA_KEY* key, uint8_t* out) {
  return DSA_EncodePrivateKey(key, out);
}
int32_t KCDSA_PublicKeySize(const KCDSA_KEY* key) { return DSA_PublicKeySize(key); }
int32_t KCDSA_PrivateKeySize(const KCDSA_KEY* key) { return DSA_PrivateKeySize(key); }

int32_t KCDSA_WriteDomainParams(const KCDSA_KEY* key, uint8_t* out) {
  if (key == nullptr) return -1;
  const MP_INT* const members[] = {&key->p, &key->q, &key->g};
  return DER_EncodeIntegers(members, 3, out);
}

int32_t KCDSA_DomainParamsSize(const KCDSA_KEY* key) {
  return key == nullptr ? 0 : KCDSA_WriteDomainParams(key, nullptr);
}

int KCDSA_DecodePrivateKey(KCDSA_KEY* key, const uint8_t* data, int32_t length) {
  if (key == nullptr) return 0;
  if (dsa::detail::is_bare_integer(data, length))
    return dsa::detail::read_bare_integer(&key->x, data, length) ? 1 : 0;
  pk::detail::IntegerSequence sequence(data, length);
  WorkInt first;
  if (!sequence.next(first)) return 0;
  if (MP_BitLength(first) == 0) {  // {0, p, q, g, y, x}
    MP_INT* const members[] = {&key->p, &key->q, &key->g, &key->y, &key->x};
    return sequence.next(members, 5) ? 1 : 0;
  }
  MP_INT* const members[] = {&key->p, &key->q, &key->g};
  return MP_Copy(&key->x, first) != 0 && sequence.next(members, 3) ? 1 : 0;
}

int KCDSA_DecodePublicKey(KCDSA_KEY* key, const uint8_t* data, int32_t length) {
  if (key == nullptr) return 0;
  if (dsa::detail::is_bare_integer(data, length))
    return dsa::detail::read_bare_integer(&key->y, data, length) ? 1 : 0;
  pk::detail::IntegerSequence sequence(data, length);
  MP_INT* const members[] = {&key->y, &key->p, &key->q, &key->g};
  return sequence.next(members, 4) ? 1 : 0;
}

namespace {

// Reads one element with the buffer walker into `into` (dropped when
// null). A NULL, or anything the walker refuses, fails.
bool read_element(const uint8_t* data, int32_t length, int32_t* position, MP_INT* into) {
  CSSM_DATA element{};
  if (BER_ReadElement(data, length, &element, position) != 1) return false;
  const bool ok = into == nullptr ||
                  MP_FromOctets(into, element.Data, static_cast<int32_t>(element.Length)) != 0;
  plat::secure_wipe(element.Data, element.Length);
  std::free(element.Data);
  return ok;
}

}  // namespace

int KCDSA_DecodeDomainParams(KCDSA_KEY* key, const uint8_t* data, int32_t length) {
  if (key == nullptr || data == nullptr || length <= 0) return 0;
  int32_t position = 0;
  for (MP_INT* member : {&key->p, &key->q, &key->g}) {
    if (!read_element(data, length, &position, member)) return 0;
  }
  // Further values of some parameter forms (up to three INTEGERs after g)
  // are read over and dropped.
  if (position < length && data[position] == kInteger) {
    for (int i = 0; i < 3 && position < length; ++i) {
      if (!read_element(data, length, &position, nullptr)) return 0;
    }
  }
  return position == length ? 1 : 0;
}
