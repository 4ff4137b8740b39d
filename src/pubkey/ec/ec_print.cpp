// Hex texts and the printouts of the curve unit.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pubkey/ec/ec_curves.h"
#include "pubkey/ec/ec_encoding.h"
#include "pubkey/mp/mp_int.h"

namespace {

// The first `octets` octets of six words, low octet of word 0 first.
void print_word_octets(const uint32_t* words, int32_t octets) {
  // Octet i sits in word i / 4 at bit 8 (i mod 4), so octet 5 is bits 8 to 15 of word 1. A word
  // 0x04030201 prints as 01020304.
  for (int32_t i = 0; i < octets; ++i) {
    std::printf("%02X", static_cast<unsigned>((words[i / 4] >> (8 * (i % 4))) & 0xFF));
  }
  std::printf("\n");
}

void print_member(const char* label, const EC_OCTETS& m) {
  std::printf("%s", label);
  // Just the low eight bits of Length count, so at most 255 octets are printed.
  EC_PrintHex(m.Data, static_cast<int32_t>(m.Length & 0xFF));
}

}  // namespace

uint8_t* EC_HexToBytes(const char* text, uint8_t** out, int32_t* count) {
  // *out is read only after a success; the buffer then belongs to the caller, to be released with
  // std::free as EC_HexToBytesInto does.
  return EC_HexToOctets(text, out, count) == 0 ? *out : nullptr;
}

int EC_HexToBytesInto(const char* text, uint8_t* buffer, int32_t capacity, int32_t* count) {
  uint8_t* bytes = nullptr;
  int32_t n = 0;
  // A null buffer is caught first, before the conversion allocates anything that would need
  // freeing.
  if (buffer == nullptr || EC_HexToOctets(text, &bytes, &n) != 0) return -1;
  const bool fits = n <= capacity;
  // Text that decodes to more than capacity bytes is refused whole: buffer and *count stay as they
  // were, and the temporary copy is freed on both paths.
  if (fits) {
    std::memcpy(buffer, bytes, static_cast<std::size_t>(n));
    *count = n;
  }
  std::free(bytes);
  return fits ? 0 : -1;
}

int EC_BytesToHex(const uint8_t* bytes, int32_t count, char** out) {
  // The bound keeps the int index 2 * count from overflowing: the largest count, 1073741823, puts
  // the terminator at 2147483646. A null bytes with count 0 passes and gives an empty string.
  if (count < 0 || (count > 0 && bytes == nullptr) || count > (INT32_MAX - 1) / 2) return -1;
  auto* text = static_cast<char*>(std::malloc(2 * static_cast<std::size_t>(count) + 1));
  if (text == nullptr) return -1;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int32_t i = 0; i < count; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  text[2 * count] = '\0';
  *out = text;
  return 0;
}

void EC_PrintHex(const uint8_t* bytes, int32_t count) {
  // Null bytes print as an empty line, whatever the count.
  for (int32_t i = 0; bytes != nullptr && i < count; ++i) {
    std::printf("%02X", static_cast<unsigned>(bytes[i]));
  }
  std::printf("\n");
}

void EC_PrintMP(const MP_INT* a, const char* label, int lineEnd) {
  if (label != nullptr) std::printf("%s", label);
  const int32_t n = (MP_BitLength(a) + 7) / 8;
  // The extra octet keeps the request above zero when n is 0, since calloc may answer a request
  // for nothing with null.
  auto* bytes = static_cast<uint8_t*>(std::calloc(static_cast<std::size_t>(n) + 1, 1));
  if (bytes != nullptr) EC_PrintHex(bytes, MP_ToOctets(bytes, a));
  std::free(bytes);
  // EC_PrintHex has already ended the line, so this adds a blank one.
  if (lineEnd != 0) std::printf("\n");
}

void EC_PrintParams(const EC_PARAMS* params) {
  const EC_CHARACTERISTIC_TWO& two = params->field.ec_characteristic_two;
  std::printf("ecp->field_id = %d\n", params->field_id);
  std::printf("ecp->field.ec_characteristic_two.m = %d\n", two.m);
  std::printf("ecp->field.ec_characteristic_two.basis_type = %d\n", two.basis_type);
  std::printf("ecp->field.ec_characteristic_two.basis.ec_pentanomial.k1= %d\n",
              two.basis.ec_pentanomial.k1);
  std::printf("ecp->field.ec_characteristic_two.basis.ec_pentanomial.k2= %d\n",
              two.basis.ec_pentanomial.k2);
  std::printf("ecp->field.ec_characteristic_two.basis.ec_pentanomial.k3= %d\n",
              two.basis.ec_pentanomial.k3);
  print_member("cofactor=", params->cofactor);
  print_member("a=", params->a);
  print_member("b=", params->b);
  print_member("base=", params->base);
  print_member("order=", params->order);
}

void EC_PrintProjectivePoint(const EC_PROJECTIVE_POINT* p) {
  // The three coordinates are printed as stored, with no division by z, so equal points may print
  // differently.
  std::printf("x : ");
  print_word_octets(p->x, 20);
  std::printf("y : ");
  print_word_octets(p->y, 20);
  std::printf("z : ");
  print_word_octets(p->z, 20);
}
