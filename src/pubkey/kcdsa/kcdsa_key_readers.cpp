// Further readers of KCDSA keys and domain parameters.
#include "pubkey/common/signing_internal.h"
#include "pubkey/der/der.h"
#include "pubkey/dsa/dl_group_internal.h"
#include "pubkey/kcdsa/kcdsa_key.h"

// The length octet alone picks the member: short form, up to 127 content octets, goes to x, and
// 0x81 or 0x82 goes to y. So 02 15 ... is read as x and 02 81 80 ... as y.
int KCDSA_DecodeKeyInteger(KCDSA_KEY* key, const uint8_t* data, int32_t length) {
  if (key == nullptr || length < 2 || !dsa::detail::is_bare_integer(data, length)) return 0;
  MP_INT* target = nullptr;
  if (data[1] < 0x80) {
    target = &key->x;
  } else if (data[1] == 0x81 || data[1] == 0x82) {
    target = &key->y;
  } else {
    return 0;
  }
  DER_STRING* value = nullptr;
  const uint8_t* p = data;
  const bool read = DER_DecodeInteger(&value, &p, length) == 1 &&
                    MP_FromOctets(target, value->data, value->length) != 0;
  DER_StringFree(value);
  return read && p == data + length ? 1 : 0;
}

// Reads p, q and g in that order. Nothing is returned, so the outcome shows only in the members.
void KCDSA_ReadDomainParams(KCDSA_KEY* key, const uint8_t* data, int32_t length) {
  if (key == nullptr || data == nullptr || length <= 0) return;
  pk::detail::IntegerSequence sequence(data, length);
  MP_INT* const members[] = {&key->p, &key->q, &key->g};
  sequence.next(members, 3);
}
