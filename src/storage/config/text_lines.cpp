/*
 * Cuts text buffers into views without copying, so the buffer must outlive the results.
 */
#include "storage/config/text_lines.h"

#include <cstring>

namespace tk::config {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The extra round at i == size closes a last line that has no line end. "a\r\n\r\nb" gives "a"
  // and "b", since empty stretches are skipped.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      if (i > start) lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return lines;
}

std::string_view content_text(const CSSM_DATA* content) {
  if (content == nullptr || content->Data == nullptr) return {};
  const auto* p = reinterpret_cast<const char*>(content->Data);
  const void* nul = std::memchr(p, '\0', content->Length);
  const std::size_t n = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - p)
                                       : content->Length;
  return {p, n};
}

// Only the first "=" splits and trailing blanks stay: "k = a=b " gives "a=b ".
std::string_view line_value(std::string_view line) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return {};
  std::string_view v = line.substr(eq + 1);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  return v;
}

}  // namespace tk::config
