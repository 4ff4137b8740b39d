// Toolkit folders and started contexts for the configuration tests.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "env/cssm_data.h"
#include "plat/file.h"
#include "storage/config/cm_context.h"
#include "storage/config/toolkit_start.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"

namespace tk_test {

inline std::string read_text(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (plat::read_file(path, bytes) != plat::FileStatus::ok) return {};
  return std::string(bytes.begin(), bytes.end());
}

inline bool write_text(const std::string& path, std::string_view text) {
  return plat::write_file(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}) ==
         plat::FileStatus::ok;
}

inline std::string defaults_file(const std::string& name) {
  return native_path(std::string(TK_CONFIG_DEFAULTS_DIR) + "/" + name);
}

inline std::string config_data(const std::string& name) {
  return data_path("storage/config/" + name);
}

// A temporary toolkit folder holding the shipped default configuration.
class ToolkitFolder : public TempDir {
 public:
  ToolkitFolder() {
    for (const char* name : {"AxMOVRA.ini", "OCSP.conf"})
      write_text(file(name), read_text(defaults_file(name)));
  }
};

struct StopToolkit {
  void operator()(T_CONTEXT* ctx) const {
    T_MVETerm(ctx);
    ContextFree{}(ctx);
  }
};
using StartedContext = std::unique_ptr<T_CONTEXT, StopToolkit>;

// A context started on the folder; check the start's result yourself.
inline StartedContext start_toolkit(const std::string& folder, int* rc) {
  StartedContext ctx(new_context().release());
  *rc = T_MVEInit(ctx.get(), folder.c_str());
  return ctx;
}

// A certificate-manager context of its own, for the readers (no start).
struct BareCertMgr {
  ContextPtr ctx = open_context();
  T_CERTMGR_CONTEXT cm{};
  BareCertMgr() { cm.owner = ctx.get(); }
};

inline CSSM_DATA as_content(std::string& text) {
  return CSSM_DATA{static_cast<uint32_t>(text.size()), reinterpret_cast<uint8_t*>(text.data())};
}

// Sets or (with null) clears an environment variable of the process.
inline void set_env(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value != nullptr ? value : "");
#else
  if (value != nullptr)
    setenv(name, value, 1);
  else
    unsetenv(name);
#endif
}

}  // namespace tk_test
