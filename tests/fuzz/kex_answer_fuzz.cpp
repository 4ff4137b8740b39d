// The web server's answer to the first step of the key exchange, as the
// control parses it into its channel cipher and the server's certificate
// text.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "control/channel/kex_text.h"
#include "control/control.h"
#include "file_fuzz_targets.h"

namespace file_fuzz {

namespace {

struct Parsed {
  std::string alg;
  bool has_cert = false;
  std::string cert;
  bool operator==(const Parsed&) const = default;
};

Parsed parse(const std::string& text) {
  auto c = std::make_unique<AxControl>();
  const int rc = AxParseKexResponse(c.get(), text.c_str());
  require(rc == (text.empty() ? 1 : 0));
  require(c->channelAlg[sizeof c->channelAlg - 1] == '\0');
  Parsed p{c->channelAlg, c->serverCertText != nullptr, c->serverCertText ? c->serverCertText : ""};
  return p;
}

// A value ends at the field's end or its next "=".
bool plain_value(std::string_view value) { return value.find_first_of("&=") == std::string_view::npos; }

}  // namespace

// The input: the answer's text (up to its first zero). The values taken are
// whole values of the answer; the same values in an answer of their own
// parse to the same object fields.
void kex_answer_one(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data),
                         strnlen(reinterpret_cast<const char*>(data), size));
  const Parsed p = parse(text);
  require(plain_value(p.alg) && plain_value(p.cert));
  require(p.alg.empty() || text.find("&ALGO=" + p.alg) != std::string::npos);
  require(!p.has_cert || text.find("&CERT" + std::string(p.cert.empty() ? "" : "=") + p.cert) !=
                             std::string::npos);
  require(p.has_cert == (text.find("&CERT=") != std::string::npos ||
                         text.find("&CERT&") != std::string::npos || text.ends_with("&CERT")));
  std::string again = "F0";
  if (!p.alg.empty()) again += "&ALGO=" + p.alg;
  if (p.has_cert) again += "&CERT=" + p.cert;
  require(parse(again) == p);
}

}  // namespace file_fuzz
