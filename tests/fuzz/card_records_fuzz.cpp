// Smart-card records as direct card access reads them: a card behind the
// PC/SC seam answers every READ RECORD from the fuzz input. What the
// toolkit reads is compared with the file the records lay out, with the
// length its first record gives, and with a write and read back on an
// in-process card.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "file_fuzz_targets.h"
#include "plat/bytes.h"
#include "plat/pcsc.h"
#include "storage/card/direct_card.h"
#include "storage/card/direct_card_internal.h"
#include "storage/card/fake_card.h"
#include "storage/media/media_fixture.h"

namespace file_fuzz {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kPin[] = "1234";  // tk_test::FakeCard's
constexpr uint8_t kReadRecord = 0xB2;
constexpr std::size_t kFirstChunk = 48;  // a multi-record file's first record: 2 octets of length
constexpr std::size_t kChunk = 50;
constexpr std::size_t kSingleRecordLimit = 50;
constexpr std::size_t kUnsizedData = 20;

// The records of the hostile card: each the whole answer to READ RECORD of
// its number, status word included. An answer ending in 6C xx is the card
// asking for Le xx: asked with it, the card gives the record with 90 00.
std::vector<Bytes> g_records;

Bytes answer_with_le(const Bytes& stored, uint8_t le) {
  const std::size_t n = stored.size();
  if (n < 2 || stored[n - 2] != 0x6C || stored[n - 1] != le) return stored;
  Bytes given(stored.begin(), stored.end() - 2);
  given.insert(given.end(), {0x90, 0x00});
  return given;
}

bool transmit(plat::pcsc::Card, uint32_t, std::span<const uint8_t> apdu, uint8_t* response,
              std::size_t* length) {
  Bytes answer{0x90, 0x00};  // SELECT and VERIFY succeed
  if (apdu.size() >= 5 && apdu[1] == kReadRecord) {
    const std::size_t number = apdu[2];
    answer = number >= 1 && number <= g_records.size() ? answer_with_le(g_records[number - 1], apdu[4])
                                                       : Bytes{0x6A, 0x83};
  }
  require(answer.size() <= *length);
  std::copy(answer.begin(), answer.end(), response);
  *length = answer.size();
  return true;
}

bool establish(plat::pcsc::Context* out) {
  *out = 1;
  return true;
}
bool release(plat::pcsc::Context) { return true; }
bool list_readers(plat::pcsc::Context, std::vector<std::string>* names) {
  *names = {"Fuzz CCID Reader 00 00"};
  return true;
}
bool reader_state(plat::pcsc::Context, const std::string&) { return true; }
bool connect(plat::pcsc::Context, const std::string&, bool, plat::pcsc::Card* card, uint32_t* protocol) {
  *card = 3;
  *protocol = 2;
  return true;
}
bool disconnect(plat::pcsc::Card, plat::pcsc::Disposition) { return true; }
bool status(plat::pcsc::Card, bool* present, std::size_t* atr) {
  *present = true;
  *atr = 11;
  return true;
}
void pause_ms(int) {}

const plat::pcsc::Api kHostileCard{establish,  release,  list_readers, reader_state, connect,
                                   disconnect, transmit, status,       pause_ms};

// The body of record `number` as the reader ends up with it (after a
// 6C xx answer, asked again with that Le), when its status is good.
std::optional<Bytes> record_body(std::size_t number) {
  if (number < 1 || number > g_records.size()) return std::nullopt;
  const Bytes& stored = g_records[number - 1];
  const Bytes given = stored.size() >= 2 && stored[stored.size() - 2] == 0x6C
                          ? answer_with_le(stored, stored.back())
                          : stored;
  if (given.size() < 2) return std::nullopt;
  const uint8_t sw1 = given[given.size() - 2];
  if (sw1 != 0x90 && sw1 != 0x61) return std::nullopt;
  return Bytes(given.begin(), given.end() - 2);
}

// The file the records lay out: the first record's length (octets 2-3 of
// its body) and the data after it, then 50 octets after the two-octet
// header of each further record. A single-record file holds up to 50
// octets, 20 when its length is 0 and data follows.
std::optional<Bytes> laid_out_file(int sfi, std::size_t capacity) {
  const bool multi = sfi == 3 || sfi == 4;
  const std::optional<Bytes> first = record_body(1);
  if (!first || first->size() < 4) return std::nullopt;
  std::size_t length = plat::load_be16(first->data() + 2);
  if (!multi && length > kSingleRecordLimit) return std::nullopt;
  if (!multi && length == 0 && first->size() > 4 && (*first)[4] != 0) length = kUnsizedData;
  if (length > capacity) return std::nullopt;
  const std::size_t head = multi ? std::min(length, kFirstChunk) : length;
  if (first->size() < 4 + head) return std::nullopt;
  Bytes file(first->begin() + 4, first->begin() + 4 + static_cast<std::ptrdiff_t>(head));
  for (std::size_t number = 2; file.size() < length; ++number) {
    const std::optional<Bytes> body = record_body(number);
    const std::size_t count = std::min(length - file.size(), kChunk);
    if (!body || body->size() < 2 + count) return std::nullopt;
    file.insert(file.end(), body->begin() + 2, body->begin() + 2 + static_cast<std::ptrdiff_t>(count));
  }
  return file;
}

// The file's data through direct card access, or nothing.
std::optional<Bytes> read_file(T_CERTMGR_CONTEXT* cm, const char* name, std::size_t capacity) {
  Bytes out(capacity);
  CSSM_DATA data{static_cast<uint32_t>(capacity), out.data()};
  if (TI_DirectReadCardFile(cm, name, kPin, &data) != 0) return std::nullopt;
  require(data.Length <= capacity);
  out.resize(data.Length);
  return out;
}

// Written to an in-process card and read back, the data stays the same;
// a single-record file takes only what its first record holds.
void write_and_read_back(T_CERTMGR_CONTEXT* cm, int sfi, const char* name, const Bytes& file) {
  tk_test::FakeCard card;
  const CSSM_DATA data{static_cast<uint32_t>(file.size()), const_cast<uint8_t*>(file.data())};
  const int written = TI_DirectWriteCardFile(cm, name, kPin, &data);
  const bool fits = sfi == 3 || sfi == 4 || file.size() + 2 <= static_cast<std::size_t>(TI_CardRecordBody(sfi));
  require((written == 0) == fits);
  if (fits) require(read_file(cm, name, T_CARD_MAX_FILE) == file);
}

}  // namespace

// The input: the file's SFI (1 to 8, from byte 0), the reader's capacity
// (byte 1: 16 times it, 0 for the largest file), then the card's records,
// each a length octet and that many octets.
void card_records_one(const uint8_t* data, std::size_t size) {
  if (size < 2) return;
  static tk_test::StartedToolkit toolkit;
  T_CERTMGR_CONTEXT* cm = toolkit.cm();
  const int sfi = data[0] % 8 + 1;
  const std::size_t capacity = data[1] == 0 ? T_CARD_MAX_FILE : data[1] * 16u;
  g_records.clear();
  for (std::size_t at = 2; at < size;) {
    const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
    g_records.emplace_back(data + at + 1, data + at + 1 + n);
    at += 1 + n;
  }
  char name[8];
  std::snprintf(name, sizeof name, "F3%02X", sfi);

  plat::pcsc::set_api(&kHostileCard);
  const std::optional<Bytes> read = read_file(cm, name, capacity);
  const int stored_length = TI_DirectReadRecordLength(cm, name, kPin);
  plat::pcsc::set_api(nullptr);

  // Direct access hands out no empty file.
  std::optional<Bytes> expected = laid_out_file(sfi, std::min<std::size_t>(capacity, T_CARD_MAX_FILE));
  if (expected && expected->empty()) expected.reset();
  require(read == expected);
  if (!read) return;
  require(stored_length == static_cast<int>(read->size()));
  write_and_read_back(cm, sfi, name, *read);
}

}  // namespace file_fuzz
