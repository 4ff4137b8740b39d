/*
 * Builds log lines and sends them to a file, a message box or an installed sink. A line passes the
 * level mask, gets a fresh time and position in the environment, is formatted and cut, and reaches
 * the sink with CR LF line ends. The environment holds the mask, trace depth and log handles,
 * while the sink is shared by all contexts. T_OpenLog sets the mask that lets lines through.
 */
#include "foundation/text/log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "foundation/text/log_internal.h"
#include "plat/civil_time.h"
#include "plat/clock.h"
#include "plat/file.h"

namespace {

// The limit applies before deliver adds carriage returns, so the text handed to the sink can be
// slightly longer.
constexpr std::size_t kMaxText = 1023;  // a message or a line, without the NUL
constexpr std::string_view kPositionMark = "\t>\t\t";

// Captions in code page 949 ("보안" = security).
constexpr char kErrorCaption[] = "Error : \xba\xb8\xbe\xc8";
constexpr char kWarningCaption[] = "Warning : \xba\xb8\xbe\xc8";

// Null stands for TI_WriteLogOutput, so lines can be delivered before any sink is installed.
T_LOG_SINK g_sink = nullptr;

// The length of text cut to at most n bytes, never inside a double-byte
// character.
std::size_t cut_length(std::string_view text, std::size_t n) {
  if (text.size() <= n) return text.size();
  // Walks from the start because a byte alone does not tell whether it begins or ends a character.
  // With "A", 0xba, 0xb8 and n = 2 the pair would end at 3, so the result is 1.
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t step = (b >= 0x81 && b <= 0xfe) ? 2 : 1;
    if (i + step > n) break;
    i += step;
  }
  return i;
}

std::string format_message(const char* format, va_list args) {
  if (format == nullptr) return {};
  char message[kMaxText + 1];
  const int n = std::vsnprintf(message, sizeof message, format, args);
  if (n < 0) return {};
  // vsnprintf returns the length the full text would have had, which can exceed the buffer, so it
  // is capped at what was really stored.
  const std::string_view full(message,
                              std::min<std::size_t>(static_cast<std::size_t>(n), kMaxText));
  return std::string(full.substr(0, cut_length(full, kMaxText)));
}

// "[time]", one tab per trace level (at least one), the message, the
// position mark, "file(line)", "\n"; the message gives way when the line
// would exceed its limit.
std::string build_line(const T_ENV& env, std::string_view message) {
  std::string head = env.timeStamp;
  head.append(static_cast<std::size_t>(std::clamp(env.indentDepth, 1, 64)), '\t');
  std::string tail(kPositionMark);
  tail.append(env.sourcePos).append("\n");
  // With a 21-character time, one tab and a 14-character tail, the message may take 1023 - 22 - 14
  // = 987 bytes.
  const std::size_t room =
      kMaxText > head.size() + tail.size() ? kMaxText - head.size() - tail.size() : 0;
  return head.append(message.substr(0, cut_length(message, room))).append(tail);
}

// The enabled check must come first because the later steps dereference the context and its
// environment. The stamp must precede build_line, which reads the time and position from there.
void write_line(T_CONTEXT* ctx, uint32_t level, const char* source, uint32_t line,
                const char* caption, plat::BoxIcon icon, const char* format, va_list args) {
  if (!tk::log::enabled(ctx, level)) return;
  tk::log::make_log_folder(ctx);
  TI_StampLogPosition(ctx, source, line);
  const std::string text = build_line(*ctx->env, format_message(format, args));
  tk::log::deliver(ctx->env, level, caption, icon, text);
}

void trace_line(T_CONTEXT* ctx, const char* source, uint32_t line, const char* function) {
  TI_LogTrace(ctx, T_LOG_TRACE, source, line, "%s", function != nullptr ? function : "");
}

// Returns -1 on failure, not 0: the sink shows a box for 0 but drops lines for -1, so the user
// sees one warning and not a box per line.
int open_log_file(T_CONTEXT* ctx, const std::string& folder, const char* name) {
  const std::string path = folder + "\\" + name;
  const int handle = plat::open_append(path);
  if (handle > 0) return handle;
  TI_ShowLogWarning(ctx, "%s", path.c_str());
  return -1;
}

}  // namespace

namespace tk::log {

bool enabled(const T_CONTEXT* ctx, uint32_t level) {
  // One common bit is enough, and a level of 0 never passes.
  return ctx != nullptr && ctx->env != nullptr && (ctx->env->levelMask & level) != 0;
}

// The context must not be null. The search stops at the end of the array, so a folder name that
// fills it without a NUL is still read correctly. An empty name gives the relative folder "LOG".
// The name is returned even when the folder could not be made.
std::string make_log_folder(const T_CONTEXT* ctx) {
  const char* first = ctx->toolkitFolder;
  const std::string_view toolkit(first,
                                 std::find(first, first + sizeof ctx->toolkitFolder, '\0') - first);
  std::string folder = toolkit.empty() ? std::string("LOG") : std::string(toolkit) + "\\LOG";
  if (!plat::dir_exists(folder)) plat::make_dir(folder);
  return folder;
}

const char* trace_caption(uint32_t level) { return level == T_LOG_REVIEW ? "ZezovTrace" : "Trace"; }

void deliver(T_ENV* env, uint32_t level, const char* caption, plat::BoxIcon icon,
             std::string_view text) {
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A carriage return is added only where none stands before the line feed: "a\nb\r\n" becomes
    // "a\r\nb\r\n".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) crlf += '\r';
    crlf += text[i];
  }
  (g_sink != nullptr ? g_sink : TI_WriteLogOutput)(env, T_LOG_OUTPUT{level, caption, icon, crlf});
}

}  // namespace tk::log

T_LOG_SINK TI_SetLogSink(T_LOG_SINK sink) { return std::exchange(g_sink, sink); }

void TI_WriteLogOutput(T_ENV* env, const T_LOG_OUTPUT& output) {
  if (env == nullptr) return;
  // The level is compared as a whole, not as a bit, so a level of 3 goes to the general log.
  const int handle = output.level == T_LOG_REVIEW ? env->reviewLog : env->generalLog;
  if (handle > 0) {
    plat::append(handle, std::span(reinterpret_cast<const uint8_t*>(output.text.data()),
                                   output.text.size()));
  } else if (handle == 0) {
    plat::show_message_box(output.text, output.caption != nullptr ? output.caption : "",
                           output.icon);
  }
  // A handle of -1: the file could not be opened and its lines are lost.
}

void T_OpenLog(T_CONTEXT* ctx, uint32_t levelMask, uint32_t flags) {
  if (levelMask == 0 || ctx == nullptr || ctx->env == nullptr) return;
  T_ENV* env = ctx->env;
  env->levelMask = levelMask;
  const std::string folder = tk::log::make_log_folder(ctx);
  if ((flags & 1) == 0) return;  // every line goes to a message box
  // An open log is kept on a repeated call, while one that is unopened or failed earlier is tried
  // again.
  if (env->generalLog <= 0) env->generalLog = open_log_file(ctx, folder, "MOVRA.log");
  if ((levelMask & T_LOG_REVIEW) != 0 && env->reviewLog <= 0)
    env->reviewLog = open_log_file(ctx, folder, "zezov.log");
}

void T_LogError(T_CONTEXT* ctx, uint32_t level, const char* source, uint32_t line,
                const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_line(ctx, level, source, line, kErrorCaption, plat::BoxIcon::error, format, args);
  va_end(args);
}

void TI_LogTrace(T_CONTEXT* ctx, uint32_t level, const char* source, uint32_t line,
                 const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_line(ctx, level, source, line, tk::log::trace_caption(level), plat::BoxIcon::information,
             format, args);
  va_end(args);
}

void T_TraceBegin(T_CONTEXT* ctx, const char* source, uint32_t line, const char* function) {
  if (!tk::log::enabled(ctx, T_LOG_TRACE)) return;
  // The depth goes up before the entry line and down after the exit line, so both lines of a
  // function have the same indent. From depth 0 both get one tab, and those of a nested call get
  // two.
  TI_IncLogIndent(ctx);
  trace_line(ctx, source, line, function);
}

void T_TraceEnd(T_CONTEXT* ctx, const char* source, uint32_t line, const char* function) {
  if (!tk::log::enabled(ctx, T_LOG_TRACE)) return;
  trace_line(ctx, source, line, function);
  TI_DecLogIndent(ctx);
}

void TI_StampLogPosition(T_CONTEXT* ctx, const char* source, uint32_t line) {
  if (ctx == nullptr || ctx->env == nullptr) return;
  // The time is renewed even without a source, in which case the line shows the previous position.
  T_ENV* env = ctx->env;
  const int64_t now = plat::now();
  const plat::CivilTime t = plat::to_local_time(now).value_or(plat::civil_from_seconds(now));
  std::snprintf(env->timeStamp, sizeof env->timeStamp, "[%04lld-%02d-%02d %02d:%02d:%02d]",
                static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second);
  if (source == nullptr || *source == '\0') return;
  const char* name = source;
  for (const char* p = source; *p != '\0'; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  std::snprintf(env->sourcePos, sizeof env->sourcePos, "%s(%u)", name, static_cast<unsigned>(line));
}

// Shows its box whatever the level mask says, and uses neither the context nor the sink.
void TI_ShowLogWarning(T_CONTEXT*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = format_message(format, args);
  va_end(args);
  plat::show_message_box(text, kWarningCaption, plat::BoxIcon::warning);
}

void TI_IncLogIndent(T_CONTEXT* ctx) {
  if (ctx != nullptr && ctx->env != nullptr) ++ctx->env->indentDepth;
}

void TI_DecLogIndent(T_CONTEXT* ctx) {
  // Stops at 0, so an exit without a matching entry cannot make the depth negative.
  if (ctx != nullptr && ctx->env != nullptr && ctx->env->indentDepth > 0) --ctx->env->indentDepth;
}
