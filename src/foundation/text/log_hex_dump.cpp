/*
 * Lays out binary data as a hex and text table and sends it to the log as one text. The block goes
 * straight to deliver, so the length limit of ordinary lines does not apply to it.
 */
#include <cstdio>
#include <string>

#include "foundation/text/log.h"
#include "foundation/text/log_internal.h"

namespace {

// The rule and the headings are typed out for 16 columns and must change together with this value.
constexpr std::size_t kRowBytes = 16;
constexpr char kRule[] = "----------------------------------------------- ----------------\n";

// Reads the stamp from the environment, so TI_StampLogPosition has to run first.
std::string head(const T_ENV& env) {
  return std::string(env.timeStamp) + " " + env.sourcePos + "\n";
}

std::string column_headings() {
  std::string text = "================== BINARY HEX ================= ==== ASCII =====\n";
  char hex[4];
  for (std::size_t i = 0; i < kRowBytes; ++i) {
    std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned>(i));
    text += hex;
  }
  return text + "0123456789ABCDEF\n" + kRule;
}

// One row: the bytes as "%02x " groups (blank groups fill a short row), then
// the printable ones as themselves and the others as ".".
void append_row(std::string& text, const uint8_t* row, std::size_t n) {
  char hex[4];
  for (std::size_t i = 0; i < kRowBytes; ++i) {
    if (i < n) {
      std::snprintf(hex, sizeof hex, "%02x ", row[i]);
      text += hex;
    } else {
      // Three blanks match one "%02x " group, which keeps the text column aligned: a row of 4
      // bytes gets 12 such groups.
      text += "   ";
    }
  }
  for (std::size_t i = 0; i < n; ++i)
    text += (row[i] >= 0x20 && row[i] < 0x7f) ? static_cast<char>(row[i]) : '.';
  text += '\n';
}

std::string dump_block(const T_ENV& env, const char* label, const uint8_t* data, std::size_t n) {
  std::string text = head(env);
  if (label != nullptr) text.append("[[[[[[[[[[[[[  ").append(label).append("  ]]]]]]]]]]]]]\n");
  text += column_headings();
  // The last row takes what is left: 20 bytes make rows of 16 and 4.
  for (std::size_t at = 0; at < n; at += kRowBytes)
    append_row(text, data + at, std::min(kRowBytes, n - at));
  return text.append(kRule).append("\n\n");
}

}  // namespace

void T_LogHexDump(T_CONTEXT* ctx, uint32_t level, const char* source, uint32_t line,
                  const char* label, const uint8_t* data, int32_t length) {
  if (!tk::log::enabled(ctx, level)) return;
  const bool has_data = data != nullptr && length > 0;
  // Without data the label is all there is to report, and the text below needs it to be non-null.
  if (!has_data && label == nullptr) return;
  tk::log::make_log_folder(ctx);
  TI_StampLogPosition(ctx, source, line);
  const std::string text =
      has_data ? dump_block(*ctx->env, label, data, static_cast<std::size_t>(length))
               : head(*ctx->env) + "[[[[[[[[[[[[[  " + label + " is null  ]]]]]]]]]]]]]\n";
  tk::log::deliver(ctx->env, level, tk::log::trace_caption(level), plat::BoxIcon::information,
                   text);
}
