// The line view shared by the readers of the toolkit's text files
// ("AxMOVRA.ini", "OCSP.conf", "npki_pkcs11.cnf"): lines end at CR or LF,
// and empty lines vanish.
#pragma once

#include <string_view>
#include <vector>

#include "env/cssm_data.h"

namespace tk::config {

std::vector<std::string_view> split_lines(std::string_view text);

// The whole buffer as text (empty for a null buffer). A NUL byte ends it,
// as it ends the text for the readers.
std::string_view content_text(const CSSM_DATA* content);

// The value of a "key=value" line: the text after the first "=" without
// its leading blanks and tabs; empty when the line has no "=".
std::string_view line_value(std::string_view line);

}  // namespace tk::config
