// Texts of the tests in the system code page: the UTF-8 source text
// converted through the text layer, as the toolkit's own texts are.
#pragma once

#include <cstdint>
#include <string>

#include "env/alloc.h"
#include "env/cssm_data.h"
#include "foundation/text/cp949.h"

namespace tk_test {

inline std::string cp949(const std::string& utf8) {
  CSSM_DATA in{static_cast<uint32_t>(utf8.size()),
               reinterpret_cast<uint8_t*>(const_cast<char*>(utf8.data()))};
  char* out = nullptr;
  if (T_Utf8ToCp949(nullptr, &in, &out) != 0) return "<no conversion>";
  std::string text(out);
  T_Free(nullptr, out);
  return text;
}

}  // namespace tk_test
