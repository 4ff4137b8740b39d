/*
 * Keeps the OCSP settings in memory between reading "OCSP.conf" and writing it back. The
 * constructor loads the file, the dialog changes conf_ directly or through the entry methods, and
 * nothing reaches the disk until save. current_ is either -1 or a valid index into the servers,
 * which every method here preserves; code changing the list through conf() must keep that true as
 * well.
 */
#include "control/settings/ocsp_settings.h"

#include "storage/config/toolkit_start.h"

namespace {

constexpr const char* kMethods[] = {"CRL", "OCSP"};
constexpr const char* kSigning[] = {"FALSE", "TRUE"};
constexpr const char* kProtocols[] = {"HTTP", "TCPIP"};
constexpr const char* kHttpMethods[] = {"GET", "NONE", "POST"};
constexpr const char* kYessign[] = {"NO", "YES"};

std::string conf_path(T_CONTEXT* ctx) { return TI_ToolkitFilePath(ctx, "OCSP.conf"); }

// Counts bytes, not characters. With the port limit of 9, "123456789012" is kept as "123456789"; a
// shorter text stays whole.
std::string cut(const std::string& text, std::size_t limit) { return text.substr(0, limit); }

}  // namespace

std::span<const char* const> AxOcspMethodChoices() { return kMethods; }
std::span<const char* const> AxOcspSigningChoices() { return kSigning; }
std::span<const char* const> AxOcspProtocolChoices() { return kProtocols; }
std::span<const char* const> AxOcspHttpMethodChoices() { return kHttpMethods; }
std::span<const char* const> AxOcspYessignChoices() { return kYessign; }

AxOcspSettings::AxOcspSettings(T_CONTEXT* ctx) : ctx_(ctx) {
  if (ctx_ != nullptr) tk::ocsp::read_conf_file(ctx_, conf_path(ctx_).c_str(), &conf_);
  current_ = conf_.servers.empty() ? -1 : 0;
}

// An index outside the list is ignored and the entry shown stays, so a list box's "no selection"
// of -1 does no harm.
void AxOcspSettings::show(int index) {
  if (index >= 0 && index < static_cast<int>(conf_.servers.size())) current_ = index;
}

// Has to run before show, add or remove_current moves current_, or the typed texts would land in
// another entry. The name is left as it was.
void AxOcspSettings::keep_edits(const std::string& ip, const std::string& port,
                                const std::string& list) {
  if (current_ < 0) return;
  tk::ocsp::ConfServer& entry = conf_.servers[static_cast<std::size_t>(current_)];
  entry.ip = cut(ip, kAxOcspIpLimit);
  entry.port = cut(port, kAxOcspPortLimit);
  entry.list = cut(list, kAxOcspListLimit);
}

void AxOcspSettings::add(const tk::ocsp::ConfServer& entry) {
  conf_.servers.push_back({cut(entry.name, kAxOcspNameLimit), cut(entry.ip, kAxOcspIpLimit),
                           cut(entry.port, kAxOcspPortLimit), cut(entry.list, kAxOcspListLimit)});
  current_ = 0;
}

void AxOcspSettings::remove_current() {
  if (current_ < 0) return;
  // With A, B and C and B shown, A and C remain and A is shown next.
  conf_.servers.erase(conf_.servers.begin() + current_);
  current_ = conf_.servers.empty() ? -1 : 0;
}

int AxOcspSettings::save() {
  // Without a context the constructor read nothing either; the object then works in memory only.
  if (ctx_ == nullptr) return -1;
  return tk::ocsp::write_conf_file(ctx_, conf_path(ctx_).c_str(), conf_);
}

bool AxOcspEntryComplete(const tk::ocsp::ConfServer& e) {
  return !e.name.empty() && !e.ip.empty() && !e.port.empty() && !e.list.empty();
}
