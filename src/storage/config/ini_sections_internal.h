// Section walking shared by the INI reader, the list readers and the writer.
#pragma once

#include <string_view>
#include <vector>

namespace tk::config {

// The lines the reader reads for a mode: for mode 1 every line up to the
// header after the ninth common section header; for the other modes the
// lines of "[section]" (and any lines before the first header). Comments
// and headers are left out.
std::vector<std::string_view> section_lines(const std::vector<std::string_view>& lines,
                                            std::string_view section, int mode);

// The non-comment lines of the first section whose header equals header
// without regard to case.
std::vector<std::string_view> list_section_lines(const std::vector<std::string_view>& lines,
                                                 std::string_view header);

}  // namespace tk::config
