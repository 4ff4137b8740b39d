// The record layout of card files: reading and writing a file's records.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "plat/bytes.h"
#include "plat/secure.h"
#include "storage/card/direct_card_internal.h"

namespace {

constexpr uint8_t kRecordTag = 0x70;
constexpr int kMultiRecordBody = 50;
constexpr int kSingleRecordLimit = 50;
constexpr int kUnsizedData = 20;  // a first record with length 0 but data holds 20 bytes
constexpr int kWrongLength = 0x6C;
constexpr int kSecurityRefused = 0x69;

using Response = std::array<uint8_t, T_APDU_RESPONSE_SIZE>;

bool multi_record(int sfi) { return sfi == 3 || sfi == 4; }

// Reads one record; the answer without its status word, or -1. A card that
// names the right length (6C xx) is asked once more with it.
int read_record(T_CERTMGR_CONTEXT* cm, int number, int sfi, Response& response) {
  // The file number fills the upper five bits of the last byte, and the low bits 100 mark the
  // third byte as a record number: file 3 gives 3 * 8 + 4 = 0x1C.
  const uint8_t header[4] = {0x00, 0xB2, static_cast<uint8_t>(number),
                             static_cast<uint8_t>(sfi * 8 + 4)};
  int n = TI_TransmitApdu(cm, header, 0, nullptr, TI_CardRecordBody(sfi) + 2, response);
  int sw = n < 0 ? -1 : TI_StatusWord(std::span(response.data(), static_cast<std::size_t>(n)));
  if (sw >= 0 && sw >> 8 == kWrongLength) {
    n = TI_TransmitApdu(cm, header, 0, nullptr, sw & 0xFF, response);
    sw = n < 0 ? -1 : TI_StatusWord(std::span(response.data(), static_cast<std::size_t>(n)));
  }
  return TI_StatusOk(sw) ? n - 2 : -1;
}

// The first record's data length, or -1 when the record is too short.
int stored_length(const Response& response, int body) {
  // Bytes 0 and 1 are the tag and body length; the file's data length follows, high byte first.
  return body < 4 ? -1 : static_cast<int>(plat::load_be16(response.data() + 2));
}

// Single-record files: the data length that the first record holds.
int single_record_length(const Response& response, int body) {
  int length = stored_length(response, body);
  if (length > kSingleRecordLimit) return -1;
  // Needs body > 4, since with a body of exactly 4 response[4] is already the status word's first
  // byte and would pass for data. A -1 from stored_length goes through unchanged.
  if (length == 0 && body > 4 && response[4] != 0) length = kUnsizedData;
  return length;
}

// Overwrites record `number`, or appends a record, in which case the number byte is zero. Returns
// the raw status word for the caller to judge, or -1 when the exchange failed.
int send_record(T_CERTMGR_CONTEXT* cm, bool append, int number, int sfi,
                const std::vector<uint8_t>& record) {
  const uint8_t header[4] = {0x00, static_cast<uint8_t>(append ? 0xE2 : 0xDC),
                             static_cast<uint8_t>(append ? 0 : number),
                             static_cast<uint8_t>(append ? sfi * 8 : sfi * 8 + 4)};
  Response response{};
  const int n =
      TI_TransmitApdu(cm, header, static_cast<int>(record.size()), record.data(), 0, response);
  return n < 0 ? -1 : TI_StatusWord(std::span(response.data(), static_cast<std::size_t>(n)));
}

// Record `number` (from 1) of a file of `length` bytes, padded with zeros.
std::vector<uint8_t> build_record(int sfi, int number, const uint8_t* data, int length) {
  const int body = TI_CardRecordBody(sfi);
  std::vector<uint8_t> record(static_cast<std::size_t>(body) + 2, 0);
  record[0] = kRecordTag;
  record[1] = static_cast<uint8_t>(body);
  int at = 2;
  int from = 0;
  if (number == 1) {
    plat::store_be16(record.data() + 2, static_cast<uint16_t>(length));
    at = 4;
  } else {
    // The length field takes two bytes of the first body, so in file 3 that record holds 48 data
    // bytes and later ones 50. For 120 bytes, record 2 starts at 48 and record 3 at 48 + 50 = 98.
    from = (body - 2) + (number - 2) * body;
  }
  // Limited to the room left in the record, and to 0 when the data ends before it; record 3 of 120
  // bytes takes 22.
  const int count = std::clamp(length - from, 0, body + 2 - at);
  if (count > 0) std::memcpy(record.data() + at, data + from, static_cast<std::size_t>(count));
  return record;
}

int record_count(int sfi, int length) {
  if (!multi_record(sfi)) return 1;
  // Rounds (length + 2) / 50 up, the 2 being the length field: 48 bytes give 99 / 50 = 1 record,
  // 49 give 100 / 50 = 2, and an empty file still gets one.
  return (length + kMultiRecordBody + 1) / kMultiRecordBody;
}

}  // namespace

// Reads the name as hex digits, skipping blanks and commas, and keeps the low five bits of the
// second byte: "F3 03" gives 3. A last unpaired digit is dropped; fewer than two whole bytes gives
// -1.
int TI_CardFileSfi(const char* name) {
  if (name == nullptr) return -1;
  std::vector<uint8_t> bytes;
  int high = -1;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == ' ' || *p == ',') continue;
    if (!std::isxdigit(static_cast<unsigned char>(*p))) return -1;
    const int digit = std::isdigit(static_cast<unsigned char>(*p))
                          ? *p - '0'
                          : std::toupper(static_cast<unsigned char>(*p)) - 'A' + 10;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  return bytes.size() < 2 ? -1 : bytes[1] & 0x1F;
}

int TI_CardRecordBody(int sfi) {
  if (sfi == 2) return 10;
  if (sfi == 5) return 40;
  return kMultiRecordBody;
}

int TI_ReadCardRecordLength(T_CERTMGR_CONTEXT* cm, int sfi) {
  Response response{};
  const int body = read_record(cm, 1, sfi, response);
  if (body < 0) return -1;
  return multi_record(sfi) ? stored_length(response, body) : single_record_length(response, body);
}

int TI_ReadCardRecords(T_CERTMGR_CONTEXT* cm, int sfi, uint8_t* out, std::size_t capacity) {
  if (out == nullptr) return -1;
  Response response{};
  // The one buffer serves every record read below, so this wipe covers them all on each way out.
  plat::WipeOnExit wipe(response.data(), response.size());
  int body = read_record(cm, 1, sfi, response);
  if (body < 0) return -1;
  const int length =
      multi_record(sfi) ? stored_length(response, body) : single_record_length(response, body);
  // Checked before the first copy, so a file too large for the caller leaves out untouched.
  if (length < 0 || static_cast<std::size_t>(length) > capacity) return -1;
  int copied = std::min(length, multi_record(sfi) ? kMultiRecordBody - 2 : length);
  if (body < 4 + copied) return -1;
  std::memcpy(out, response.data() + 4, static_cast<std::size_t>(copied));
  // With 120 bytes in file 3 the copies are 48, then 50, then 22. Later records carry no length
  // field, so their data starts at offset 2.
  for (int number = 2; copied < length; ++number) {
    body = read_record(cm, number, sfi, response);
    const int count = std::min(length - copied, kMultiRecordBody);
    // Also catches a failed read, whose body is -1.
    if (body < 2 + count) return -1;
    std::memcpy(out + copied, response.data() + 2, static_cast<std::size_t>(count));
    copied += count;
  }
  return length;
}

int TI_WriteCardRecords(T_CERTMGR_CONTEXT* cm, int sfi, const uint8_t* data, int length) {
  if (length < 0 || length > T_CARD_MAX_FILE || (length > 0 && data == nullptr)) return -1;
  // A single-record file holds what its first record holds; more could not
  // be read back.
  if (!multi_record(sfi) && length > TI_CardRecordBody(sfi) - 2) return -1;
  // Stays true once set: after the card declines to overwrite one record, that record and the ones
  // after it are appended without trying an overwrite first.
  bool append = false;
  for (int number = 1; number <= record_count(sfi, length); ++number) {
    std::vector<uint8_t> record = build_record(sfi, number, data, length);
    plat::WipeOnExit wipe(record.data(), record.size());
    int sw = -1;
    if (!append) {
      sw = send_record(cm, false, number, sfi, record);
      if (sw < 0) return -1;
      // A security refusal ends the write instead of falling through to an append. The negated
      // status word, such as -0x6982, lets the caller tell it from the plain -1.
      if (sw >> 8 == kSecurityRefused) return -sw;
      if (sw >> 8 == 0x90) continue;
      append = true;
    }
    sw = send_record(cm, true, number, sfi, record);
    if (sw < 0) return -1;
    if (!TI_StatusOk(sw)) return -sw;
  }
  return 0;
}
