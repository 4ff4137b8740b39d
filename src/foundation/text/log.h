// Logging and tracing into the folder "LOG" of the toolkit folder: general
// lines and traces to "MOVRA.log", review lines (level 2) to "zezov.log",
// hex dumps, and raw dump files. Nothing is written until T_OpenLog switches
// logging on; with no log file open the lines are shown in message boxes.
// None of these functions changes the context's last result.
//
// Callers never pass passwords, PINs, key material or identity numbers to
// these functions: whatever they format or dump lands in clear text on disk.
#pragma once

#include <cstdint>
#include <string_view>

#include "env/context.h"
#include "plat/message_box.h"

#if defined(__MINGW32__)
#define T_PRINTF_FORMAT(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#else
#define T_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#endif

// Levels, bits of the level mask.
inline constexpr uint32_t T_LOG_GENERAL = 1;
inline constexpr uint32_t T_LOG_REVIEW = 2;  // the review log, "zezov.log"
inline constexpr uint32_t T_LOG_TRACE = 4;   // function entry and exit
inline constexpr uint32_t T_LOG_DUMP = 32;   // raw dump files

// Stores the level mask and, with flags bit 0, opens "MOVRA.log" and (for a
// mask with level 2) "zezov.log" for appending; a file that cannot be opened
// is named in a warning box and its lines are lost. Nothing happens for mask
// 0 or a context without environment.
void T_OpenLog(T_CONTEXT* ctx, uint32_t levelMask, uint32_t flags);

// One line at the level: "[time]", tabs for the trace depth, the message,
// "\t>\t\t", "file(line)", CR LF. Message and line are cut to 1023 bytes,
// always keeping the position and the line end.
void T_LogError(T_CONTEXT* ctx, uint32_t level, const char* source, uint32_t line,
                const char* format, ...) T_PRINTF_FORMAT(5, 6);
// The same line; its message-box fallback carries the trace captions.
void TI_LogTrace(T_CONTEXT* ctx, uint32_t level, const char* source, uint32_t line,
                 const char* format, ...) T_PRINTF_FORMAT(5, 6);

// With level 4 in the mask: entry (depth + 1, then the line) and exit (the
// line, then depth - 1, never below 0) of a function.
void T_TraceBegin(T_CONTEXT* ctx, const char* source, uint32_t line, const char* function);
void T_TraceEnd(T_CONTEXT* ctx, const char* source, uint32_t line, const char* function);

// A labelled hex dump of length bytes (a null data pointer or a length of 0
// or less counts as no data: then only the label is written, as "is null").
void T_LogHexDump(T_CONTEXT* ctx, uint32_t level, const char* source, uint32_t line,
                  const char* label, const uint8_t* data, int32_t length);

// With the level in the mask, writes the bytes to the new file
// "LOG\<local time as %Y%m%d%H%M%S>_<name>" of the toolkit folder. A file
// that cannot be written is not reported.
void T_DumpToLogFile(T_CONTEXT* ctx, uint32_t level, const char* name, const uint8_t* data,
                     uint32_t length);

// Stamps the local time and "file(line)" (the name after the last "\" or
// "/") into the environment; a null or empty source keeps the last position.
void TI_StampLogPosition(T_CONTEXT* ctx, const char* source, uint32_t line);

// The warning box "Warning : 보안" with the formatted text.
void TI_ShowLogWarning(T_CONTEXT* ctx, const char* format, ...) T_PRINTF_FORMAT(2, 3);

void TI_IncLogIndent(T_CONTEXT* ctx);
void TI_DecLogIndent(T_CONTEXT* ctx);

// A finished text on its way out. The text's lines end in CR LF.
struct T_LOG_OUTPUT {
  uint32_t level;       // 2: the review log; any other: the general log
  const char* caption;  // of the box that shows it when that log is not open
  plat::BoxIcon icon;
  std::string_view text;
};

// Where finished log texts go. The standard sink appends the text to its log
// file, shows it in a message box when that file is not open, and drops it
// when the file could not be opened. Tests install their own to read what
// was logged.
using T_LOG_SINK = void (*)(T_ENV* env, const T_LOG_OUTPUT& output);

// Installs a sink (null: the standard one) and returns the previous one.
T_LOG_SINK TI_SetLogSink(T_LOG_SINK sink);
// The standard sink.
void TI_WriteLogOutput(T_ENV* env, const T_LOG_OUTPUT& output);
