// The CRL fetch of the control: from a directory into a file, directly for
// a page (only from a configured directory server and only into the
// toolkit's CRL folder) or through the CRL import dialog, whose choices are
// modelled here for the window code.
#pragma once

#include <string>
#include <vector>

#include "env/context.h"
#include "storage/config/ca_list.h"

// The bind of a fetch: a distribution point under "DC=" names is read with
// the named bind (mode 4) of the anonymous-directory identity; any other
// with the anonymous binds (mode 3).
struct AxCrlBind {
  int mode;
  const char* name;  // bind name and password; null for mode 3
};
AxCrlBind AxCrlBindFor(T_CONTEXT* ctx, const char* dpDn);

// Fetches the CRL of dpDn and writes it to path. 0; the fetch's code; the
// code of writing with *writeFailed set. The code is the context's last.
int AxFetchCrlToFile(T_CONTEXT* ctx, const char* host, int port, const char* dpDn, const char* path,
                     bool* writeFailed = nullptr);

// Whether host:port is a directory server of the configuration: the CMP
// directory server, a CA's, the root CA's or the CMP CA's, or one of the
// verification context's directory-server list.
bool AxIsConfiguredDirectory(T_CONTEXT* ctx, const char* host, int port);

// The toolkit's CRL folder: the toolkit folder and the CRL folder name.
std::string AxCrlFolder(T_CONTEXT* ctx);
// Where a page may write a CRL: a bare file name, or a path in the CRL
// folder itself, becomes that name in the CRL folder (created when
// missing); empty for any other path or an unsafe name.
std::string AxPageCrlPath(T_CONTEXT* ctx, const char* path);

// The CRL import dialog's CA list and its choices.
class AxCrlImport {
 public:
  struct Address {
    std::string host, port;  // the edits' texts
  };

  explicit AxCrlImport(T_CONTEXT* ctx);
  // The list's entries: each CA as "<name>[공인]" or "<name>[사설]", then "기타".
  const std::vector<std::string>& entries() const { return entries_; }
  // The entry selected at start: the default CA, else the first.
  int selected() const { return selected_; }
  // Chooses an entry; false when a CA entry names no CA (the dialog stays
  // as it is). A CA's address fills the edits; "기타" empties them.
  bool choose(int index, Address* shown);
  const T_CA_INFO* chosen() const { return chosen_; }

  // The fetch button: a warning for an empty DN or file path (nothing
  // fetched, *warning set), else the status text of the fetch.
  std::string fetch(const std::string& host, const std::string& port, const std::string& dpDn,
                    const std::string& path, bool* warning);

 private:
  T_CONTEXT* ctx_;
  std::vector<std::string> entries_;
  int selected_ = -1;
  const T_CA_INFO* chosen_ = nullptr;
};
