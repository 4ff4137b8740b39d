#include "env/messages.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

enum T_MSG_KIND {
  T_MSG_FIXED,         // the fixed text
  T_MSG_DETAIL,        // the context's detail text, whole
  T_MSG_DETAIL2,       // the context's second detail text, whole
  T_MSG_WITH_DETAIL,   // "%s : %s" with the detail text
  T_MSG_WITH_DETAIL2,  // "%s\r\n(%s)" with the second detail text
};

struct MessageEntry {
  int code;
  T_MSG_KIND kind;
  const char* text;
};

constexpr MessageEntry kMessages[] = {
#include "env/message_table.inc"
};

static_assert(std::is_sorted(std::begin(kMessages), std::end(kMessages),
                             [](const MessageEntry& a, const MessageEntry& b) {
                               return a.code < b.code;
                             }));

// "알 수 없는 에러가 발생하였습니다."
constexpr const char kUnknownCode[] =
    "\xbe\xcb \xbc\xf6 \xbe\xf8\xb4\xc2 \xbf\xa1\xb7\xaf\xb0\xa1 "
    "\xb9\xdf\xbb\xfd\xc7\xcf\xbf\xb4\xbd\xc0\xb4\xcf\xb4\xd9.";

constexpr std::size_t kMessageBufferSize = 1024;
std::array<char, kMessageBufferSize> g_message;

const MessageEntry* find_entry(int code) {
  const auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), code,
                                   [](const MessageEntry& e, int c) { return e.code < c; });
  return (it != std::end(kMessages) && it->code == code) ? &*it : nullptr;
}

// Detail texts are fixed-size fields that a failed writer may have filled to
// the last byte: never read past the field.
std::string_view field(const char* text, std::size_t size) { return {text, strnlen(text, size)}; }

std::string_view detail(const T_CONTEXT* ctx) {
  return ctx != nullptr ? field(ctx->detailText, sizeof ctx->detailText) : std::string_view{};
}

std::string_view detail2(const T_CONTEXT* ctx) {
  return ctx != nullptr ? field(ctx->detailText2, sizeof ctx->detailText2) : std::string_view{};
}

// Formats into the message buffer; output that does not fit is cut, never
// written past the buffer.
[[gnu::format(printf, 1, 2)]] void format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(g_message.data(), g_message.size(), fmt, args);
  va_end(args);
}

void put(std::string_view text) { format("%.*s", static_cast<int>(text.size()), text.data()); }

}  // namespace

int T_GetLastError(T_CONTEXT* ctx) { return ctx->lastError; }

const char* T_GetLastErrorMessage(T_CONTEXT* ctx) {
  return ctx == nullptr ? nullptr : T_GetErrorMessage(ctx, ctx->lastError);
}

const char* T_GetErrorMessage(T_CONTEXT* ctx, int code) {
  g_message.fill('\0');
  const MessageEntry* e = find_entry(code);
  if (e == nullptr) {
    put(kUnknownCode);
    return g_message.data();
  }
  switch (e->kind) {
    case T_MSG_FIXED:
      put(e->text);
      break;
    case T_MSG_DETAIL:
      put(detail(ctx));
      break;
    case T_MSG_DETAIL2:
      put(detail2(ctx));
      break;
    case T_MSG_WITH_DETAIL:
      format("%s : %.*s", e->text, static_cast<int>(detail(ctx).size()), detail(ctx).data());
      break;
    case T_MSG_WITH_DETAIL2:
      format("%s\r\n(%.*s)", e->text, static_cast<int>(detail2(ctx).size()), detail2(ctx).data());
      break;
  }
  return g_message.data();
}
