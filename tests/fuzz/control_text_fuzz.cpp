// The page's text arguments through the control's operations: the policy
// filter, the error texts (with a text of the page's own) and the Base64
// workers of a started control.
#include <cstring>
#include <memory>
#include <string>

#include "control/control.h"
#include "control/control_fixture.h"
#include "control/errors.h"
#include "control/library_start.h"
#include "control/operations.h"
#include "control/policy.h"
#include "env/alloc.h"
#include "file_fuzz_targets.h"
#include "plat/bytes.h"
#include "ui/scripted_ui.h"

namespace file_fuzz {

namespace {

// A started control on a drive of its own; message boxes answer OK. Under
// Wine drive C: is the prefix's own and the control is not started here.
struct StartedControl {
#ifndef _WIN32
  tk_test::ControlDrive drive;
#endif
  ui::ScriptedUi ui;
  bool started = false;
  StartedControl() {
#ifndef _WIN32
    started = AxStartOnce() != nullptr;
    require(started);
#endif
  }
};

StartedControl& control() {
  static StartedControl c;
  return c;
}

std::string taken(char* block) {
  std::string text = block != nullptr ? block : "";
  T_Free(nullptr, block);
  return text;
}

void policy_text(AxControl& c, const std::string& text) {
  const bool stored = AxSetPolicyText(&c, text.c_str());
  require(stored == !text.empty());
  if (stored) require(c.policyText == text.substr(0, AX_POLICY_TEXT_SIZE - 1));
}

// Any code gives a text that fits the interface's buffer; the page's own
// text comes back as set.
void error_text(AxControl& c, int code, const std::string& text) {
  c.lastError = code;
  std::strncpy(c.customErrorText, text.c_str(), AX_ERROR_TEXT_SIZE - 1);
  const char* shown = AxGetErrorContent(&c);
  if (shown == nullptr) return;
  require(std::strlen(shown) < AX_ERROR_TEXT_SIZE);
  if (code == AXERR_CUSTOM && !text.empty())
    require(shown == text.substr(0, AX_ERROR_TEXT_SIZE - 1));
}

// Encoding then decoding gives the text back; a text that decodes encodes
// and decodes to the same bytes (up to the first zero byte, where a text
// result ends).
void base64_texts(AxControl& c, const std::string& text) {
  char* encoded_block = AxBase64EncodeText(&c, text.c_str());
  require(encoded_block != nullptr || text.empty());
  const std::string encoded = taken(encoded_block);
  if (!text.empty()) require(taken(AxBase64DecodeText(&c, encoded.c_str())) == text);
  char* decoded_block = AxBase64DecodeText(&c, text.c_str());
  if (decoded_block == nullptr) return;
  const std::string decoded = taken(decoded_block);
  const std::string again = taken(AxBase64EncodeText(&c, decoded.c_str()));
  require(taken(AxBase64DecodeText(&c, again.c_str())) == decoded);
}

}  // namespace

// The input: a 4-byte error code, then the text (up to its first zero).
void control_text_one(const uint8_t* data, std::size_t size) {
  if (size < 4 || size > 65536) return;
  StartedControl& started = control();
  const int code = static_cast<int>(plat::load_be32(data));
  const std::string text(reinterpret_cast<const char*>(data + 4),
                         strnlen(reinterpret_cast<const char*>(data + 4), size - 4));
  auto c = std::make_unique<AxControl>();
  policy_text(*c, text);
  error_text(*c, code, text);
  if (started.started) base64_texts(*c, text);
}

}  // namespace file_fuzz
