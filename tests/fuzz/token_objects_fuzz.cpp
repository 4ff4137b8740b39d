// Token objects as the token layer reads them back: the value of an object
// from a stand-in PKCS#11 module that answers from the fuzz input.
#include <algorithm>
#include <cstring>
#include <vector>

#include "env/alloc.h"
#include "file_fuzz_targets.h"
#include "plat/bytes.h"
#include "storage/media/media_fixture.h"
#include "storage/token/pkcs11_binding.h"

namespace file_fuzz {

namespace {

using Bytes = std::vector<uint8_t>;

// What the module says: the value's length on the first call (asking for
// the length) and on the second (handing the value over), then the value.
struct ModuleAnswer {
  CK_ULONG first = 0, second = 0;
  Bytes value;
};
ModuleAnswer g_answer;
constexpr CK_RV kArgumentsBad = 0x007;  // CKR_ARGUMENTS_BAD
int g_calls = 0;

// The lengths come as 32-bit numbers; all ones is "unavailable", and the
// others stay below a megabyte so that a run does not measure the heap.
CK_ULONG length_of(uint32_t v) { return v == UINT32_MAX ? CK_UNAVAILABLE_INFORMATION : v % (1u << 20); }

CK_RV get_attribute_value(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE* templ, CK_ULONG count) {
  if (count != 1 || templ->type != CKA_VALUE) return kArgumentsBad;
  const CK_ULONG length = g_calls++ == 0 ? g_answer.first : g_answer.second;
  if (templ->pValue != nullptr && length != CK_UNAVAILABLE_INFORMATION) {
    // A module never writes beyond the buffer it was given.
    if (templ->ulValueLen < length) return CKR_BUFFER_TOO_SMALL;
    auto* out = static_cast<uint8_t*>(templ->pValue);
    const std::size_t given = std::min<std::size_t>(length, g_answer.value.size());
    std::copy_n(g_answer.value.begin(), given, out);
    std::fill(out + given, out + length, 0);
  }
  templ->ulValueLen = length;
  return CKR_OK;
}

}  // namespace

// The value is handed out exactly when both calls give one valid length,
// and it is what the module wrote.
void token_value_one(const uint8_t* data, std::size_t size) {
  if (size < 8) return;
  static tk_test::StartedToolkit toolkit;
  g_answer = {length_of(plat::load_be32(data)), length_of(plat::load_be32(data + 4)),
              Bytes(data + 8, data + size)};
  g_calls = 0;
  CK_FUNCTION_LIST list{};
  list.C_GetAttributeValue = get_attribute_value;
  T_TOKEN_STATE state{};
  CSSM_DATA out{};
  const int rc = TI_GetPkcs11Value(toolkit.get(), &list, &state, 1, &out);
  const CK_ULONG n = g_answer.first;
  const bool whole = n != CK_UNAVAILABLE_INFORMATION && n != 0 && n == g_answer.second;
  require((rc == 0) == whole);
  if (rc != 0) {
    require(out.Data == nullptr);
    return;
  }
  Bytes expected(n, 0);
  std::copy_n(g_answer.value.begin(), std::min<std::size_t>(n, g_answer.value.size()), expected.begin());
  require(out.Length == n && std::equal(expected.begin(), expected.end(), out.Data));
  T_Free(nullptr, out.Data);
}

}  // namespace file_fuzz
