// The test PKI's manifest (tests/data/pki/manifest.json) and its files.
#pragma once

#include <string>

#include "support/json.h"
#include "support/vector_file.h"

namespace peers_test {

tk_test::Bytes read_file(const std::string& path);
const tk_test::Json& manifest();
// The file that a manifest field names, relative to tests/data/pki.
tk_test::Bytes pki_file(const tk_test::Json& field);

}  // namespace peers_test
