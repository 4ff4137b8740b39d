/*
 * Rewrites a semicolon-separated WTLS name as a comma-separated DN. Text that is empty or already
 * starts with cn= is handed out unchanged; otherwise the first four tokens become ou, o, c and cn,
 * and units spelled out in the text go before the first token's ou.
 */
#include <string>
#include <string_view>

#include "env/result.h"
#include "foundation/text/strings.h"
#include "foundation/x509/wtls.h"
#include "foundation/x509/x509_internal.h"

namespace {

// The organizational units written in the text as "ou=" or "OU=", each up
// to the next ";" or "]", latest first, each followed by ",".
std::string written_units(std::string_view text) {
  std::string units;
  for (std::size_t at = 0; at + 3 <= text.size(); ++at) {
    const std::string_view key = text.substr(at, 3);
    if (key != "ou=" && key != "OU=") continue;
    const std::size_t end = text.find_first_of(";]", at);
    // Inserting at the front reverses the order: "a;ou=X;ou=Y" gives "ou=Y,ou=X,".
    units.insert(
        0, std::string(text.substr(at, end == std::string_view::npos ? end : end - at)) + ",");
  }
  return units;
}

}  // namespace

int T_ConvertWTLSNameToDN(T_CONTEXT* ctx, const char* name, char** out) try {
  if (name == nullptr || out == nullptr) return -1;
  const std::string_view text(name);
  if (text.empty() || text.starts_with("cn=") || text.starts_with("CN="))
    return tk::x509::hand_out_text(ctx, text, out);

  std::string work(text);
  std::string tokens[4];
  char* save = nullptr;
  for (int i = 0; i < 4; ++i) {
    const char* token = T_StrTok(i == 0 ? work.data() : nullptr, "; ", &save);
    if (token == nullptr) break;
    tokens[i] = token;
  }
  // For "A;B;KR;U" the tokens give "cn=U,ou=A,o=B,c=KR".
  std::string units = written_units(text) + "ou=" + tokens[0];
  std::string dn = tokens[3].empty() ? "" : "cn=" + tokens[3];
  dn += "," + units + ",o=" + tokens[1] + ",c=" + tokens[2];
  return tk::x509::hand_out_text(ctx, dn, out);
} catch (const std::bad_alloc&) {
  return TI_SetResult(ctx, T_ERR_MEMORY);
}
