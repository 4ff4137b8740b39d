/*
 * Passes a key text, a cipher name and a URL through a named shared record of fixed layout.
 * Publishing copies the static key text and two fields of the object into the record, and reading
 * copies them back the other way. Either call leaves its view in held, which stays open until it
 * is replaced or released.
 */
#include "control/channel/session_record.h"

#include <cstring>
#include <memory>
#include <span>

#include "plat/secure.h"
#include "plat/shared_record.h"

namespace {

constexpr std::size_t kKeyAt = 0, kKeySize = 264;
constexpr std::size_t kAlgAt = 264, kAlgSize = 10;
constexpr std::size_t kUrlAt = 274, kUrlSize = 1026;

char sessionKeyText[AX_SESSION_KEY_TEXT_SIZE] = {};
// One view of the record at a time, kept open after use.
std::unique_ptr<plat::SharedRecord> held;

// Copies a text into a field, cut so that the field keeps its zero.
void put_field(std::span<uint8_t> field, const char* text) {
  // The wipe also supplies the closing zero, since the copy below brings none and stops one byte
  // short of the field.
  plat::secure_wipe(field.data(), field.size());
  if (text != nullptr) std::memcpy(field.data(), text, strnlen(text, field.size() - 1));
}

void get_field(std::span<const uint8_t> field, char* out, std::size_t size) {
  const auto* text = reinterpret_cast<const char*>(field.data());
  // The record may lack a zero, so the field's size bounds the scan: 264 bytes without one give
  // 259 characters in the 260-byte key text.
  const std::size_t n = std::min(strnlen(text, field.size()), size - 1);
  plat::secure_wipe(out, size);
  std::memcpy(out, text, n);
}

}  // namespace

const char* AxSessionKeyText() { return sessionKeyText; }

void AxSetSessionKeyText(const char* text) {
  // The wipe comes first, so a pointer from AxSessionKeyText must not be passed in: its text would
  // already be gone.
  plat::secure_wipe(sessionKeyText, sizeof sessionKeyText);
  if (text != nullptr)
    std::memcpy(sessionKeyText, text, strnlen(text, sizeof sessionKeyText - 1));
}

int AxPutSessionKey(AxControl* c) {
  held.reset();
  held = plat::SharedRecord::create(AX_SESSION_RECORD_NAME, AX_SESSION_RECORD_SIZE);
  if (held == nullptr) return -1;
  const std::span<uint8_t> bytes = held->bytes();
  put_field(bytes.subspan(kKeyAt, kKeySize), sessionKeyText);
  put_field(bytes.subspan(kAlgAt, kAlgSize), c->channelAlg);
  put_field(bytes.subspan(kUrlAt, kUrlSize), c->channelUrl);
  return 0;
}

void AxGetSessionKey(AxControl* c) {
  auto record = plat::SharedRecord::open(AX_SESSION_RECORD_NAME, AX_SESSION_RECORD_SIZE);
  // The view is opened into a local, so a missing record leaves held as it was too.
  if (record == nullptr) return;
  held = std::move(record);
  const std::span<const uint8_t> bytes = held->bytes();
  get_field(bytes.subspan(kKeyAt, kKeySize), sessionKeyText, sizeof sessionKeyText);
  get_field(bytes.subspan(kAlgAt, kAlgSize), c->channelAlg, sizeof c->channelAlg);
  get_field(bytes.subspan(kUrlAt, kUrlSize), c->channelUrl, sizeof c->channelUrl);
}

void AxReleaseSessionRecord() { held.reset(); }
