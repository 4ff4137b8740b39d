// The two halves of the certificate search.
#pragma once

#include "env/context.h"
#include "services/cms/named_cert.h"
#include "storage/config/string_list.h"
#include "storage/media/media_info.h"

namespace tk::chain {

inline constexpr int kNothingFound = 70006;
inline constexpr int kNoSearchMedium = 70012;
inline constexpr int kNoDirectoryServer = 70014;

// The local half: limit null searches the chosen drive's medium; else the
// hard disk, within limit's certificate folder when it names one.
int find_local(T_CONTEXT* ctx, const T_STRING_LIST& names, int usage, const T_MEDIA_INFO* limit,
               T_NAMED_CERT_ENTRY** out);
// The directory half, for the names not in *out yet.
int find_in_directories(T_CONTEXT* ctx, const T_STRING_LIST& names, int usage,
                        T_NAMED_CERT_ENTRY** out);

}  // namespace tk::chain
