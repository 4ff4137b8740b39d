/*
 * Reads test PKI files whole as binary and parses the manifest on first use; each later call
 * returns that same object.
 */
#include "manifest.h"

#include <fstream>
#include <iterator>

#include "support/test_peers.h"

namespace peers_test {

// A file that cannot be opened gives empty bytes, not an error.
tk_test::Bytes read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return tk_test::Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

const tk_test::Json& manifest() {
  static const tk_test::Json m = [] {
    const tk_test::Bytes text = read_file(tk_test::pki_path("manifest.json"));
    return tk_test::Json::parse(std::string(text.begin(), text.end()));
  }();
  return m;
}

tk_test::Bytes pki_file(const tk_test::Json& field) {
  return read_file(tk_test::pki_path(field.text()));
}

}  // namespace peers_test
