// "OCSP.conf" line by line: the rules by which both its readers (the OCSP
// client at start and the settings dialog) find a setting on a line, and
// the whole file as the settings dialog edits and rewrites it.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "env/context.h"

namespace tk::ocsp {

enum class ConfSetting { verify_type, sign, protocol, method, yessign, default_server, server };

// Calls `found` with each setting line of the text and its value, in file
// order. Lines that begin with "#", "$", a blank or a tab are comments; a
// setting line begins with its key (case counts); the value follows the
// first "=" without the blanks around it.
void for_each_conf_setting(std::string_view text,
                           const std::function<void(ConfSetting, std::string_view)>& found);

// The four "|"-separated fields of a server value (name, host, port,
// responder path); fields the value lacks are empty, later ones ignored.
std::array<std::string_view, 4> split_server_value(std::string_view value);

// One server value as the dialog shows it: all four fields are texts.
struct ConfServer {
  std::string name;  // the CA name of an entry, the default server's name
  std::string ip;
  std::string port;
  std::string list;  // the responder path

  bool operator==(const ConfServer&) const = default;
};

struct ConfFile {
  std::string method;      // VerifyCertType
  std::string signing;     // SignBool
  std::string protocol;    // CummunicateProtocol
  std::string httpMethod;  // ProtocolMethod
  std::string yessign;     // YESSIGNSERVER
  ConfServer defaultServer;
  std::vector<ConfServer> servers;  // OcspServerInfo lines, in file order

  bool operator==(const ConfFile&) const = default;
};

ConfFile parse_conf_file(std::string_view text);

// The file in the toolkit's own layout, lines ending in CR LF. Line breaks
// are left out of every value and "|" out of the server fields, so that no
// value can add a line or a field of its own.
std::string render_conf_file(const ConfFile& conf);

// Reads the file at path; false (and an empty conf) when it cannot be read.
bool read_conf_file(T_CONTEXT* ctx, const char* path, ConfFile* conf);

// Copies the current file to "<path>.bak" (a failed copy is ignored) and
// replaces the file with the rendered conf through a temporary file, so a
// failed write leaves the old one. 0, or the code of writing (stored).
int write_conf_file(T_CONTEXT* ctx, const char* path, const ConfFile& conf);

}  // namespace tk::ocsp
