// Directory sessions over LDAP version 3: OpenLDAP's libldap on POSIX,
// wldap32 on Windows. A session is made with its protocol version and
// limits set, binds once (simple or anonymous), and searches synchronously;
// every search result comes back as plain values, so no library memory
// leaves this layer. Texts go in and come out as UTF-8; a text that is not
// valid UTF-8 is taken as code page 949 by the Windows layer (the libldap
// layer passes every text through unchanged).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat::ldap {

// Limits set on every session: connecting, each operation, how many
// entries one search may return, and how many bytes (names and values)
// one search may bring in all.
struct Limits {
  std::chrono::seconds network{30};
  std::chrono::seconds operation{180};
  int size_limit = 1000;
  std::size_t max_bytes = std::size_t{16} << 20;
};

struct Attribute {
  std::string name;  // as the server returned it, options included (";binary")
  std::vector<std::vector<uint8_t>> values;
};

struct Entry {
  std::string dn;
  std::vector<Attribute> attributes;
};

enum class Scope { kBase, kOneLevel, kSubtree };

enum class SearchStatus {
  kOk,
  kFailed,    // the server or the library reported an error
  kTooLarge,  // the answer went past max_bytes: nothing of it is kept
};

enum class OpenStatus {
  kOk,
  kInitFailed,      // the host text is unusable or no handle could be made
  kVersionRefused,  // protocol version 3 could not be set
};

class Session {
 public:
  // A new session to host:port with version 3 and the limits; no traffic
  // yet (the connection is made by the bind).
  static std::unique_ptr<Session> open(std::string_view host, int port, const Limits& limits,
                                       OpenStatus* status);
  ~Session();  // unbinds
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // A simple bind with the DN and password, anonymous when both are null.
  bool bind(const char* dn, const char* password);
  // Aliases are always dereferenced in the searches that follow.
  bool set_deref_always();
  // One search of the attributes named (all of them when attributes is
  // null), values included, read entry by entry. kFailed when the server
  // or the library reports an error (the entries that came back with it
  // are in entries all the same); kTooLarge, with the search abandoned and
  // entries empty, as soon as the answer passes the limit's max_bytes.
  SearchStatus search(std::string_view base, Scope scope, std::string_view filter,
                      const std::vector<std::string>* attributes, std::vector<Entry>* entries);

 private:
  explicit Session(void* handle, const Limits& limits) : handle_(handle), limits_(limits) {}
  void* handle_;
  Limits limits_;
};

// Whether the text parses as an LDAP distinguished name.
bool dn_parses(std::string_view dn);

}  // namespace plat::ldap
