// The names a change of a set gives the copies of a file-media item: the
// staged new item and the kept old one beside the item, and the journal
// beside the set's signing key. All end in "~", which no item name does.
#pragma once

#include <string>
#include <string_view>

#include "plat/file.h"

namespace tk::media {

inline constexpr std::string_view kStagedSuffix = ".new~";
inline constexpr std::string_view kKeptSuffix = ".old~";
inline constexpr std::string_view kJournalSuffix = ".txn~";

// Whether a folder entry is no item but a copy, a journal or a temporary
// file that a change of a set (or a whole-file write) made.
inline bool is_change_file_name(std::string_view name) {
  if (!name.empty() && name.back() == '~') return true;
  const std::size_t mark = name.rfind(".tmp");
  return mark != std::string_view::npos && mark > 0 &&
         plat::is_write_temp_of(name, name.substr(0, mark));
}

}  // namespace tk::media
