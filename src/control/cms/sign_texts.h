// Fixed texts of the signing operations in code page 949 bytes; the UTF-8
// comment above each is the same text.
#pragma once

#include <cstddef>

// clang-format off
// DN의 입력값이 초과되었습니다.
inline constexpr char kAxDnTooLongText[] = "DN\xc0\xc7 \xc0\xd4\xb7\xc2\xb0\xaa\xc0\xcc \xc3\xca\xb0\xfa\xb5\xc7\xbe\xfa\xbd\xc0\xb4\xcf\xb4\xd9.";
// 사용자 알림
inline constexpr char kAxCaptionUserNotice[] = "\xbb\xe7\xbf\xeb\xc0\xda \xbe\xcb\xb8\xb2";
// clang-format on

// The longest DN a signing call takes.
inline constexpr std::size_t AX_SIGN_DN_MAX = 262;
