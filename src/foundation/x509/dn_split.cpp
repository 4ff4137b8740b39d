/*
 * Text-level helpers for DNs, with no ASN.1 involved. The splitter makes one pass and returns
 * views into the text it was given, so the parts are good only while that text is alive and
 * unchanged; T_ReverseDnOrder relies on it and then edits its buffers in place. The printable test
 * decides string types for the parser.
 */
#include <cstring>
#include <new>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/x509/dn_internal.h"
#include "foundation/x509/dn_text.h"

namespace tk::x509 {

std::vector<std::string_view> dn_rdn_parts(std::string_view text) {
  std::vector<std::string_view> parts;
  const std::size_t n = text.size();
  std::size_t start = 0;
  // The position i == n acts as a closing comma, so the last piece takes the same path as the
  // others.
  for (std::size_t i = 0;; ++i) {
    if (i < n && text[i] == '\\') {
      if (i + 1 < n) ++i;  // the escaped character, a comma too, belongs to the value
      continue;
    }
    if (i < n && text[i] != ',') continue;
    const std::string_view piece = text.substr(start, i - start);
    const std::size_t first = piece.find_first_not_of(' ');
    if (first != std::string_view::npos) {
      // "ou=Sales,Marketing,c=KR" gives "ou=Sales,Marketing" and "c=KR". A first piece without "="
      // has nothing to join and stands alone.
      if (piece.find('=') != std::string_view::npos || parts.empty()) {
        parts.push_back(piece.substr(first));
      } else {
        std::string_view& rdn = parts.back();
        // Stretching the view to the end of this piece takes in the comma between, as both lie in
        // the same text.
        rdn = std::string_view(rdn.data(),
                               static_cast<std::size_t>(piece.data() + piece.size() - rdn.data()));
      }
    }
    if (i >= n) break;
    start = i + 1;
  }
  return parts;
}

}  // namespace tk::x509

void T_ReverseDnOrder(T_CONTEXT*, char* dn, char* out, const char* separator) try {
  if (dn == nullptr || out == nullptr || separator == nullptr) return;
  const auto parts = tk::x509::dn_rdn_parts(dn);
  if (parts.empty()) return;
  std::string reversed;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it != parts.rbegin()) reversed += separator;
    reversed.append(*it);
  }
  const std::size_t used = strnlen(out, T_DN_AREA_SIZE);
  // One byte is kept for the terminator: 500 used plus 11 fits, plus 12 does not. Returning here
  // leaves dn whole too.
  if (used + reversed.size() >= T_DN_AREA_SIZE) return;
  std::memcpy(out + used, reversed.c_str(), reversed.size() + 1);
  // Cut last, because the parts point into dn and had to be copied first.
  dn[parts.front().data() + parts.front().size() - dn] = '\0';
} catch (const std::bad_alloc&) {
  // out stays as it was
}

int TI_SplitAtText(T_ENV* env, const char* text, char** head, const char* separator) {
  if (text == nullptr || *text == '\0' || head == nullptr) return 0;
  const std::string_view t(text);
  const std::string_view sep(separator != nullptr ? separator : "");
  // An empty separator would be found at position 0, so it is treated as not present.
  const std::size_t at = sep.empty() ? std::string_view::npos : t.find(sep);
  const std::size_t length = at == std::string_view::npos ? t.size() : at;
  auto* block = static_cast<char*>(T_Alloc(nullptr, 1, static_cast<uint32_t>(length)));
  if (block == nullptr) {
    TI_SetResult(env != nullptr ? env->context : nullptr, T_ERR_MEMORY);
    return -1;
  }
  std::memcpy(block, text, length);
  *head = block;
  // "a=1;b" with ";" gives head "a=1" and returns 4, the offset where the caller goes on.
  return static_cast<int>(at == std::string_view::npos ? t.size() : at + sep.size());
}

int T_IsPrintableString(T_CONTEXT*, const char* text) {
  if (text == nullptr) return 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum && std::strchr(" '()+,-./:=?", c) == nullptr) return 0;
  }
  return 1;
}
