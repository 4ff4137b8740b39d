/*
 * Overwrites a file in place with two alternating fixed patterns and then with random bytes. One
 * buffer of the file's full length is refilled for each pass, so memory use grows with the file.
 * The first failing step ends the work and leaves the earlier passes on the file.
 */
#include "storage/keys/key_shredding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/facade/random.h"
#include "plat/file.h"
#include "storage/media/media_ops.h"

namespace {

// Four rounds of two patterns make eight passes; the random one is the ninth.
constexpr int kPatternRounds = 4;
constexpr uint8_t kFirstPattern = 0x01;
constexpr uint8_t kSecondPattern = 0x10;

int overwrite(const char* path, const std::vector<uint8_t>& bytes) {
  switch (tk::media::file_ops().overwrite(path, bytes)) {
    case plat::FileStatus::ok:
      return T_OK;
    case plat::FileStatus::write_failed:
      return T_ERR_FILE_WRITE;
    default:
      return T_ERR_FILE_READ;
  }
}

// Random bytes of the file's length, drawn in the generator's largest
// pieces.
int random_fill(T_CONTEXT* ctx, std::vector<uint8_t>& bytes) {
  // A length of two and a half times T_RANDOM_MAX_BYTES takes three draws, the last one half size.
  // An empty file takes none.
  for (std::size_t done = 0; done < bytes.size();) {
    const auto n =
        static_cast<uint32_t>(std::min<std::size_t>(bytes.size() - done, T_RANDOM_MAX_BYTES));
    CSSM_DATA block{};
    const int rc = T_GenerateRandom(ctx, T_RANDOM_MD5, n, &block);
    if (rc != T_OK) return rc;
    std::memcpy(bytes.data() + done, block.Data, n);
    T_Free(ctx, block.Data);
    done += n;
  }
  return T_OK;
}

}  // namespace

int TI_ShredKeyFile(T_CONTEXT* ctx, const char* path) {
  plat::InputFile file;
  if (path == nullptr || plat::InputFile::open(path, file) != plat::FileStatus::ok)
    return TI_SetResult(ctx, T_ERR_FILE_READ);
  const std::size_t size = file.size();
  file = plat::InputFile();  // closed before it is written
  std::vector<uint8_t> bytes(size);
  for (int round = 0; round < kPatternRounds; ++round) {
    for (const uint8_t pattern : {kFirstPattern, kSecondPattern}) {
      std::fill(bytes.begin(), bytes.end(), pattern);
      if (const int rc = overwrite(path, bytes); rc != T_OK) return TI_SetResult(ctx, rc);
    }
  }
  // If the generator fails, the file is left holding 0x10 bytes from the eighth pass.
  if (const int rc = random_fill(ctx, bytes); rc != T_OK) return TI_SetResult(ctx, rc);
  return TI_SetResult(ctx, overwrite(path, bytes));
}
