/*
 * Picks single values out of distinguished names written as text and classifies a name by its
 * organisation. Labels are found in an upper-case copy, and the offset is then applied to the text
 * the value is cut from. The organisation lookup first reverses the components; T_GetOrgFromDN and
 * both classifiers share it, so they agree on what the organisation is. The functions that return
 * allocated text do so through hand_out, which also stores the result code.
 */
#include "foundation/text/dn_utils.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "env/result.h"
#include "foundation/text/strings.h"

namespace {

constexpr std::array<const char*, 3> kGovernmentOrgs = {"Government of Korea", "Public of Korea",
                                                        "Private of Korea"};
constexpr std::array<const char*, 6> kAccreditedCaOrgs = {"yessign", "CrossCert", "KICA",
                                                          "NCASign", "SignKorea", "TradeSign"};

constexpr auto npos = std::string_view::npos;

bool contains(std::string_view text, std::string_view what) { return text.find(what) != npos; }

// The comma parts of text in reverse order, joined by the separator.
std::string reversed_components(std::string_view text, std::string_view separator) {
  // Cuts components off the end one by one: "cn=A, o=B" with "," gives "o=B,cn=A". The part before
  // the first comma is added last, unstripped and without a separator; a text without commas comes
  // back as it is.
  std::string out;
  for (std::size_t comma = text.rfind(','); comma != npos; comma = text.rfind(',')) {
    std::string_view part = text.substr(comma + 1);
    // A part of nothing but blanks makes the search return npos; the minimum then removes the
    // whole part instead of running past its end.
    part.remove_prefix(std::min(part.find_first_not_of(", "), part.size()));
    out.append(part).append(separator);
    text = text.substr(0, comma);
  }
  return out.append(text);
}

// The value of a common name from its first character: it ends at an
// unescaped "," or "+". The formatter escapes commas (and "+ < > \" ; #") in
// names; the escaped comma is shown as ", " and the others as themselves.
std::string common_name_value(std::string_view rest) {
  std::string value;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == ',' || c == '+') break;
    // A backslash takes the next character with it, so an escaped comma does not end the value:
    // "A\,B,o=C" gives "A, B". A backslash at the very end has nothing to escape and is kept.
    if (c == '\\' && i + 1 < rest.size()) {
      const char escaped = rest[++i];
      value += escaped == ',' ? ", " : std::string(1, escaped);
      continue;
    }
    value += c;
  }
  return value;
}

std::optional<std::string> organisation(std::string_view dn) {
  // This gate accepts just these spellings, while the search below ignores case. Without any of
  // them there is no organisation, which callers treat differently from an empty one.
  if (!contains(dn, "o=") && !contains(dn, "O=") && !contains(dn, "dc=") && !contains(dn, "DC=") &&
      !contains(dn, "ou="))
    return std::nullopt;
  const std::string reversed = reversed_components(dn, ",");
  const std::string upper = tk::text::upper_ascii(reversed);
  std::size_t start = 0;
  // "cn=A,ou=B,o=C" is reversed to "o=C,ou=B,cn=A" and gives "C". Without "O=", the last "DC=" of
  // the reversed text is used, so "cn=A,dc=B,dc=C" gives "B". With neither, start stays 0 and the
  // first reversed component is returned with its label, as in "ou=B".
  if (const std::size_t o = upper.find("O="); o != npos) {
    start = o + 2;
  } else if (const std::size_t dc = upper.rfind("DC="); dc != npos) {
    start = dc + 3;
  }
  const std::string_view value = std::string_view(reversed).substr(start);
  return std::string(value.substr(0, value.find(',')));
}

int hand_out(T_CONTEXT* ctx, std::string_view value, char** out) {
  char* copy = tk::text::alloc_text(value);
  if (copy == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  *out = copy;
  return TI_SetResult(ctx, T_OK);
}

int classify(T_CONTEXT* ctx, const char* dn, int* flag, std::span<const char* const> names) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (dn == nullptr || flag == nullptr) return TI_SetResult(ctx, T_ERR_INPUT);
  // A name without an organisation leaves *flag as the caller set it and still returns T_OK.
  // Otherwise it becomes 0 or 1, by comparing the whole organisation without regard to case.
  if (const auto org = organisation(dn)) {
    *flag = 0;
    for (const char* name : names)
      if (T_StrICmp(org->c_str(), name) == 0) *flag = 1;
  }
  return TI_SetResult(ctx, T_OK);
}

}  // namespace

int T_GetCNFromDN(T_CONTEXT* ctx, const char* dn, char** out) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (dn == nullptr || *dn == '\0' || out == nullptr) return TI_SetResult(ctx, T_ERR_INPUT);
  const std::string_view text(dn);
  // Also guarantees that the search on the next line finds "CN=", so 3 is never added to npos. A
  // mixed-case "Cn=" alone ends here with -1.
  if (!contains(text, "cn=") && !contains(text, "CN=")) return TI_SetResult(ctx, -1);
  const std::size_t start = tk::text::upper_ascii(text).find("CN=") + 3;
  std::string value = common_name_value(text.substr(start));
  T_TrimSpaces(ctx, value.data());
  // The trim edits the characters in place and cannot change the string's size, so the value is
  // measured again up to its NUL.
  return hand_out(ctx, value.c_str(), out);
}

int T_GetOUFromDN(T_CONTEXT* ctx, const char* dn, char** out) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (dn == nullptr || *dn == '\0' || out == nullptr) return TI_SetResult(ctx, T_ERR_INPUT);
  const std::string upper = tk::text::upper_ascii(dn);
  const std::size_t ou = upper.find("OU=");
  if (ou == npos) return TI_SetResult(ctx, -1);
  // Cut from the upper-case copy, so "ou=Sales,o=C" is handed out as "SALES".
  const std::string_view value = std::string_view(upper).substr(ou + 3);
  return hand_out(ctx, value.substr(0, value.find(',')), out);
}

int T_GetOrgFromDN(T_CONTEXT* ctx, const char* dn, char* out) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (dn == nullptr) return TI_SetResult(ctx, T_ERR_INPUT);
  const auto org = organisation(dn);
  // No organisation is not an error: out is left alone and no result is stored.
  if (!org) return T_OK;
  if (out != nullptr) std::memcpy(out, org->data(), org->size());
  return TI_SetResult(ctx, T_OK);
}

int TI_ReverseDNComponents(T_CONTEXT*, char* text, const char* separator, char* out) {
  if (text == nullptr || separator == nullptr || out == nullptr) return -1;
  const std::string reversed = reversed_components(text, separator);
  // Appends to what out already holds, so out must be a terminated string on entry, empty for a
  // fresh result. The extra byte copies the terminator.
  std::memcpy(out + std::strlen(out), reversed.c_str(), reversed.size() + 1);
  // Comes after the reversal, which needs the full text. The caller's "cn=A,o=B" is left as
  // "cn=A".
  if (char* comma = std::strchr(text, ','); comma != nullptr) *comma = '\0';
  return 0;
}

int T_IsGPKIDN(T_CONTEXT* ctx, const char* dn, int* isGovernment) {
  return classify(ctx, dn, isGovernment, kGovernmentOrgs);
}

int T_IsAccreditedCADN(T_CONTEXT* ctx, const char* dn, int* isAccredited) {
  return classify(ctx, dn, isAccredited, kAccreditedCaOrgs);
}
