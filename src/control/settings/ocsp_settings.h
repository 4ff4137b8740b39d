// The OCSP settings dialog as values: "OCSP.conf" of the toolkit folder,
// the choices of its lists, the server entries with the one shown, and the
// widths its edits take. The window code moves these in and out of its
// controls; AxReadOcspConf and AxWriteOcspConf are its start and save.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "env/context.h"
#include "services/ocsp/ocsp_conf_file.h"

// Each field of a server value is read back up to its own width.
inline constexpr std::size_t kAxOcspNameLimit = 99;
inline constexpr std::size_t kAxOcspIpLimit = 99;
inline constexpr std::size_t kAxOcspPortLimit = 9;
inline constexpr std::size_t kAxOcspListLimit = 101;
inline constexpr std::size_t kAxOcspDefListLimit = 109;

// The entries of the five setting lists, as the sorted lists show them.
std::span<const char* const> AxOcspMethodChoices();      // "CRL", "OCSP"
std::span<const char* const> AxOcspSigningChoices();     // "FALSE", "TRUE"
std::span<const char* const> AxOcspProtocolChoices();    // "HTTP", "TCPIP"
std::span<const char* const> AxOcspHttpMethodChoices();  // "GET", "NONE", "POST"
std::span<const char* const> AxOcspYessignChoices();     // "NO", "YES"

// The default server's edits are disabled while "NO" is chosen.
inline bool AxOcspDefaultEditsEnabled(const std::string& yessign) { return yessign != "NO"; }

class AxOcspSettings {
 public:
  // Reads the file; a file that cannot be read starts empty.
  explicit AxOcspSettings(T_CONTEXT* ctx);

  tk::ocsp::ConfFile& conf() { return conf_; }
  const tk::ocsp::ConfFile& conf() const { return conf_; }
  // The entry shown: the first after the start and after every add or
  // delete; -1 without entries.
  int current() const { return current_; }
  void show(int index);
  // Keeps what the entry edits hold in the entry shown, so that typed
  // changes survive a change of the selection and reach the file.
  void keep_edits(const std::string& ip, const std::string& port, const std::string& list);
  void add(const tk::ocsp::ConfServer& entry);
  // Removes the entry shown; the ones after it move up.
  void remove_current();

  // Writes the file with its ".bak" copy. 0, or the code of writing.
  int save();

 private:
  T_CONTEXT* ctx_;
  tk::ocsp::ConfFile conf_;
  int current_ = -1;
};

// All four fields given, as the entry dialog requires.
bool AxOcspEntryComplete(const tk::ocsp::ConfServer& entry);
