// The review lines path validation writes at level 2 ("zezov.log"), in the
// system code page. They never carry key material.
#pragma once

#include "foundation/text/log.h"

namespace tk::review {

// The texts are bytes of the system code page written as hex escapes, so the source file's own
// encoding cannot change them. A hex escape takes in every hex digit that follows it, so a digit
// or a letter A to F right after one needs a new string literal.
inline constexpr const char* kIssuerSignatureOk =
    "\xb9\xdf\xb1\xde\xc0\xda \xbc\xad\xb8\xed \xb0\xcb\xc1\xf5 \xbc\xba\xb0\xf8";
inline constexpr const char* kCandidateSignatureFailed =
    "\xbc\xad\xb8\xed\xb0\xcb\xc1\xf5 \xbd\xc7\xc6\xd0";
inline constexpr const char* kCrlSignatureFailedGoOn =
    "CRL/ARL\xc0\xc7 \xb9\xdf\xb1\xde\xc0\xda \xbc\xad\xb8\xed \xb0\xcb\xc1\xf5 \xbd\xc7\xc6\xd0 - "
    "continue... ";
inline constexpr const char* kCrlFromDirectory =
    "DS \xb7\xce\xba\xce\xc5\xcd \xb0\xa1\xc1\xae\xbf\xcd \xb0\xcb\xc1\xf5\xc7\xd1\xb4\xd9. ";
inline constexpr const char* kCrlSignatureOk =
    "CRL/ARL\xc0\xc7 \xb9\xdf\xb1\xde\xc0\xda \xbc\xad\xb8\xed \xb0\xcb\xc1\xf5 \xbc\xba\xb0\xf8 ";
inline constexpr const char* kNameChainCheck =
    "\xc7\xcf\xc0\xa7 \xc0\xce\xc1\xf5\xbc\xad\xb8\xa6 \xbb\xf3\xc0\xa7 "
    "\xc0\xce\xc1\xf5\xbc\xad\xb7\xce \xb0\xcb\xc1\xf5";
inline constexpr const char* kCheckFailed = "\xb0\xcb\xc1\xf5 \xbd\xc7\xc6\xd0";
inline constexpr const char* kCheckPassed = "\xb0\xcb\xc1\xf5\xbc\xba\xb0\xf8";
inline constexpr const char* kUserUsageCheck =
    "\xbb\xe7\xbf\xeb\xc0\xda \xc0\xce\xc1\xf5\xbc\xad\xc0\xc7 \xbf\xeb\xb5\xb5 \xb0\xcb\xc1\xf5";
inline constexpr const char* kIssuerUsageCheck =
    "\xb9\xdf\xb1\xde\xc0\xda \xc5\xb0 \xbb\xe7\xbf\xeb \xbf\xeb\xb5\xb5 \xb0\xcb\xc1\xf5";
inline constexpr const char* kCaCheck =
    "\xc0\xce\xc1\xf5\xb1\xe2\xb0\xfc \xbf\xa9\xba\xce \xc8\xae\xc0\xce";
// Both DN labels end in a colon and a blank because TK_REVIEW_VALUE puts no separator between text
// and value.
inline constexpr const char* kSubjectDn = "\xc1\xd6\xc3\xbc DN : ";
inline constexpr const char* kIssuerDn = "\xb9\xdf\xb1\xde\xc0\xda DN : ";

}  // namespace tk::review

// One review line; text may be followed by a value (a DN text).
#define TK_REVIEW(ctx, text) T_LogError((ctx), T_LOG_REVIEW, __FILE__, __LINE__, "%s", (text))
// The value is an argument of a fixed format, so a percent sign in a DN is not read as a format.
// It must be a non-null C string, as %s requires.
#define TK_REVIEW_VALUE(ctx, text, value) \
  T_LogError((ctx), T_LOG_REVIEW, __FILE__, __LINE__, "%s%s", (text), (value))
