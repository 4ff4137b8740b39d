/*
 * Reads and writes the text of the OCSP settings file. for_each_conf_setting is the one scanner of
 * its lines and reports each setting to a callback; parse_conf_file uses it to fill a ConfFile
 * with the values as text, without judging them. render_conf_file turns a ConfFile back into a
 * whole file under the same keys, so both directions must change together. read_conf_file and
 * write_conf_file add the file access, and writing keeps the previous content under ".bak".
 */
#include "services/ocsp/ocsp_conf_file.h"

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/files.h"
#include "storage/config/config_keys_internal.h"
#include "storage/config/text_lines.h"

namespace tk::ocsp {

namespace {

// Ties the key at the start of a line to its setting. No key is the start of another; a new one
// that is must be placed after the longer key, since the first match wins.
struct ConfKey {
  const char* name;
  ConfSetting setting;
};

// Tried in this order.
constexpr std::array<ConfKey, 7> kKeys = {{
    {"VerifyCertType", ConfSetting::verify_type},
    {"SignBool", ConfSetting::sign},
    {"CummunicateProtocol", ConfSetting::protocol},
    {"ProtocolMethod", ConfSetting::method},
    {"YESSIGNSERVER", ConfSetting::yessign},
    {"DefServerInfo", ConfSetting::default_server},
    {"OcspServerInfo", ConfSetting::server},
}};

// The line must not be empty, as front() needs a character. A leading blank or tab also marks a
// comment, so an indented setting is ignored.
bool is_comment(std::string_view line) {
  const char c = line.front();
  return c == '#' || c == '$' || c == ' ' || c == '\t';
}

std::string_view trim_end(std::string_view v) {
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// clang-format off
// # 인증서 검증 방법(OCSP/CRL)
constexpr char kMethodComment[] = "# \xc0\xce\xc1\xf5\xbc\xad \xb0\xcb\xc1\xf5 \xb9\xe6\xb9\xfd(OCSP/CRL)";
// # 전자 서명 여부(TRUE/FALSE)
constexpr char kSignComment[] = "# \xc0\xfc\xc0\xda \xbc\xad\xb8\xed \xbf\xa9\xba\xce(TRUE/FALSE)";
// # 메시지 송수신 프로토콜(HTTP/'TCPIP')
constexpr char kProtocolComment[] = "# \xb8\xde\xbd\xc3\xc1\xf6 \xbc\xdb\xbc\xf6\xbd\xc5 \xc7\xc1\xb7\xce\xc5\xe4\xc4\xdd(HTTP/'TCPIP')";
// # 메시지 프로토콜 메소드(GET/POST/NONE)
constexpr char kHttpMethodComment[] = "# \xb8\xde\xbd\xc3\xc1\xf6 \xc7\xc1\xb7\xce\xc5\xe4\xc4\xdd \xb8\xde\xbc\xd2\xb5\xe5(GET/POST/NONE)";
// #yessign OCSP 서버 사용 여부(YES/NO)
constexpr char kYessignComment[] = "#yessign OCSP \xbc\xad\xb9\xf6 \xbb\xe7\xbf\xeb \xbf\xa9\xba\xce(YES/NO)";
// #기관별 OCSP IP 주소/PORT
constexpr char kServersComment[] = "#\xb1\xe2\xb0\xfc\xba\xb0 OCSP IP \xc1\xd6\xbc\xd2/PORT";
// clang-format on

std::string without(std::string_view value, std::string_view dropped) {
  std::string out;
  for (char c : value)
    if (dropped.find(c) == std::string_view::npos) out += c;
  return out;
}

// A line break inside a value would end its line and let the rest be read as a line of its own.
std::string setting(std::string_view v) { return without(v, "\r\n"); }
// Server fields lose the bar as well, because it would shift the fields after it: "a|b" is written
// as "ab".
std::string field(std::string_view v) { return without(v, "\r\n|"); }

// Writes the four fields in the order split_server_value returns them. The bar after the last one
// only starts a fifth field, which reading ignores.
std::string server_line(const char* key, const ConfServer& s) {
  return std::string(key) + field(s.name) + "|" + field(s.ip) + "|" + field(s.port) + "|" +
         field(s.list) + "|\r\n";
}

// The fourth field, kept here as list, is the one that loading into the context takes as the
// responder's path.
ConfServer server_of(std::string_view value) {
  const auto f = split_server_value(value);
  return ConfServer{std::string(f[0]), std::string(f[1]), std::string(f[2]), std::string(f[3])};
}

}  // namespace

// Reports settings in file order and repeats included, so the callback decides what a duplicate
// means. Lines that match no key are skipped silently. The value is a view into text and lasts
// only as long as that does.
void for_each_conf_setting(std::string_view text,
                           const std::function<void(ConfSetting, std::string_view)>& found) {
  for (std::string_view line : tk::config::split_lines(text)) {
    if (is_comment(line)) continue;
    for (const ConfKey& k : kKeys) {
      if (!tk::config::starts_with(line, k.name, false)) continue;
      found(k.setting, trim_end(tk::config::line_value(line)));
      break;
    }
  }
}

// Missing fields stay empty and those after the fourth are dropped: "a|b|80" gives "a", "b", "80"
// and "", while in "a|b|80|p|x" the "x" is lost. The views point into value.
std::array<std::string_view, 4> split_server_value(std::string_view value) {
  std::array<std::string_view, 4> f{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < f.size() && start <= value.size(); ++i) {
    const std::size_t bar = value.find('|', start);
    const std::size_t end = bar == std::string_view::npos ? value.size() : bar;
    f[i] = value.substr(start, end - start);
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return f;
}

ConfFile parse_conf_file(std::string_view text) {
  ConfFile conf;
  // For a repeated key the last line wins, except that each OcspServerInfo line adds another
  // server.
  for_each_conf_setting(text, [&](ConfSetting s, std::string_view value) {
    switch (s) {
      case ConfSetting::verify_type:
        conf.method = value;
        break;
      case ConfSetting::sign:
        conf.signing = value;
        break;
      case ConfSetting::protocol:
        conf.protocol = value;
        break;
      case ConfSetting::method:
        conf.httpMethod = value;
        break;
      case ConfSetting::yessign:
        conf.yessign = value;
        break;
      case ConfSetting::default_server:
        conf.defaultServer = server_of(value);
        break;
      case ConfSetting::server:
        conf.servers.push_back(server_of(value));
        break;
    }
  });
  return conf;
}

// Builds the whole file from the ConfFile, so comments and unknown lines of an earlier file are
// not carried over. The keys must be spelled as in kKeys, or the next read skips them.
std::string render_conf_file(const ConfFile& c) {
  std::string t =
      "#\r\n#\t\tOCSP Client Configuration\r\n#\r\n#\t\tFile Name : OCSP.conf\r\n#\r\n\r\n";
  t += std::string(kMethodComment) + "\r\nVerifyCertType = " + setting(c.method) + "\r\n\r\n";
  t += std::string(kSignComment) + "\r\nSignBool = " + setting(c.signing) + "\r\n\r\n";
  t += std::string(kProtocolComment) + "\r\nCummunicateProtocol = " + setting(c.protocol) +
       "\r\n\r\n";
  t += std::string(kHttpMethodComment) + "\r\nProtocolMethod = " + setting(c.httpMethod) +
       "\r\n\r\n";
  t += std::string(kYessignComment) + "\r\nYESSIGNSERVER = " + setting(c.yessign) + "\r\n\r\n\r\n";
  t += std::string(kServersComment) + "\r\n";
  // Written even when no default server is set; the value is then "||||", which reads back as four
  // empty fields.
  t += server_line("DefServerInfo  = ", c.defaultServer);
  for (const ConfServer& s : c.servers) t += server_line("OcspServerInfo = ", s);
  return t;
}

// The result is reset first, so after a failed read conf is empty instead of holding older
// settings.
bool read_conf_file(T_CONTEXT* ctx, const char* path, ConfFile* conf) {
  *conf = ConfFile{};
  CSSM_DATA content{};
  if (T_ReadFile(ctx, path, &content) != T_OK) return false;
  *conf = parse_conf_file(tk::config::content_text(&content));
  // Only now may the block go, since parsing worked on views into it.
  T_Free(ctx, content.Data);
  return true;
}

int write_conf_file(T_CONTEXT* ctx, const char* path, const ConfFile& conf) {
  CSSM_DATA old{};
  if (T_ReadFile(ctx, path, &old) == T_OK) {
    // The copy is made before the file itself is overwritten. When there is no readable file yet,
    // this step is skipped.
    T_WriteFile(ctx, (std::string(path) + ".bak").c_str(), &old);
    T_Free(ctx, old.Data);
  }
  std::string text = render_conf_file(conf);
  // data only borrows the buffer of text, which is a non-const local because Data is a pointer to
  // writable bytes.
  const CSSM_DATA data{static_cast<uint32_t>(text.size()), reinterpret_cast<uint8_t*>(text.data())};
  return TI_SetResult(ctx, T_WriteFile(ctx, path, &data));
}

}  // namespace tk::ocsp
