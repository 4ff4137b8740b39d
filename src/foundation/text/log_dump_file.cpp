/*
 * Writes raw bytes to a time-stamped file of their own in the log folder, bypassing the log sink.
 */
#include <cstdio>
#include <span>
#include <string>

#include "foundation/text/log.h"
#include "foundation/text/log_internal.h"
#include "plat/civil_time.h"
#include "plat/clock.h"
#include "plat/file.h"

void T_DumpToLogFile(T_CONTEXT* ctx, uint32_t level, const char* name, const uint8_t* data,
                     uint32_t length) {
  // Null data passes only with length 0, which gives an empty file. The context is checked before
  // make_log_folder dereferences it.
  if (!tk::log::enabled(ctx, level) || name == nullptr || (data == nullptr && length != 0)) return;
  const int64_t now = plat::now();
  const plat::CivilTime t = plat::to_local_time(now).value_or(plat::civil_from_seconds(now));
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04lld%02d%02d%02d%02d%02d", static_cast<long long>(t.year),
                t.month, t.day, t.hour, t.minute, t.second);
  const std::string path = tk::log::make_log_folder(ctx) + "\\" + stamp + "_" + name;
  (void)plat::write_file(path, std::span<const uint8_t>(data, length));
}
