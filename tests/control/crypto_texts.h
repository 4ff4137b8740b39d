// Text helpers of the control's crypto tests: toolkit texts taken into
// strings, and Base64 through the started control's toolkit.
#pragma once

#include <string>

#include "control/library_start.h"
#include "env/alloc.h"
#include "foundation/text/base64.h"

namespace crypto_test {

// A T_Alloc text as a string ("<null>" for none); the text is freed.
inline std::string take(char* text) {
  std::string s = text != nullptr ? text : "<null>";
  T_Free(nullptr, text);
  return s;
}

inline std::string base64(const std::string& bytes) {
  CSSM_DATA in{static_cast<uint32_t>(bytes.size()),
               reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()))};
  CSSM_DATA out{};
  T_Base64Encode(AxToolkitContext(), &in, &out);
  return take(reinterpret_cast<char*>(out.Data));
}

inline std::string unbase64(const std::string& text) {
  CSSM_DATA out{};
  T_Base64Decode(AxToolkitContext(), text.c_str(), &out);
  std::string s(reinterpret_cast<char*>(out.Data), out.Length);
  T_Free(nullptr, out.Data);
  return s;
}

}  // namespace crypto_test
