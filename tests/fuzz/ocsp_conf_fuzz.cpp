// "OCSP.conf" of the toolkit folder.
#include <cstring>
#include <string>

#include "file_fuzz_targets.h"
#include "plat/file.h"
#include "services/ocsp/ocsp_conf.h"
#include "storage/media/media_fixture.h"

namespace file_fuzz {

// Reading the same file twice gives the same settings: nothing of the
// first reading leaks into the second.
void ocsp_conf_one(const uint8_t* data, std::size_t size) {
  static tk_test::StartedToolkit toolkit;
  static tk_test::TempDir folder;
  T_CONTEXT* ctx = toolkit.get();
  const std::string path = folder.file("OCSP.conf");
  require(plat::write_file(path, {data, size}) == plat::FileStatus::ok);
  auto* config = static_cast<T_OCSP_CONFIG*>(T_GetOcspConfig(ctx));
  require(config != nullptr);
  if (T_LoadOcspConf(ctx, path.c_str()) != 0) return;
  const T_OCSP_CONFIG once = *config;
  require(T_LoadOcspConf(ctx, path.c_str()) == 0);
  require(std::memcmp(&once, config, sizeof once) == 0);
}

}  // namespace file_fuzz
