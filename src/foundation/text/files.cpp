/*
 * Moves whole files between disk and toolkit buffers, makes folders and looks for usable drives.
 * T_ReadFile and T_WriteFile check the context, let a helper do the work and keep its code in the
 * environment's fileError. T_MakeDirectory stores its code through TI_SetResult instead, and the
 * two drive functions store none.
 */
#include "foundation/text/files.h"

#include <array>
#include <cstring>
#include <span>

#include "env/alloc.h"
#include "env/result.h"
#include "plat/file.h"
#include "plat/path.h"

namespace {

// Fills out only after the read has succeeded, so every failure leaves the caller's structure as
// it was and the new block is freed here.
int read_whole_file(T_CONTEXT* ctx, const char* path, CSSM_DATA* out) {
  if (path == nullptr || *path == '\0' || out == nullptr) return T_ERR_INPUT;
  plat::InputFile file;
  switch (plat::InputFile::open(path, file)) {
    case plat::FileStatus::ok:
      break;
    case plat::FileStatus::not_found:
    case plat::FileStatus::bad_path:
      return T_ERR_FILE_READ;
    default:
      return T_ERR_FILE_OPEN;
  }
  // Lengths are 32-bit and the block holds one byte more than the file.
  if (file.size() >= plat::kMaxWholeFile) return T_ERR_FILE_OPEN;
  const auto size = static_cast<uint32_t>(file.size());
  // The extra byte asked for here comes on top of the one T_Alloc adds, which makes the two zero
  // bytes after the data.
  auto* data = static_cast<uint8_t*>(T_Alloc(ctx, 1, size + 1));
  if (data == nullptr) return T_ERR_MEMORY;
  if (file.read_all(std::span<uint8_t>(data, size)) != plat::FileStatus::ok) {
    T_Free(ctx, data);
    return T_ERR_FILE_READ;
  }
  out->Data = data;
  out->Length = size;
  return T_OK;
}

int write_whole_file(const char* path, const CSSM_DATA* in) {
  if (path == nullptr || *path == '\0') return T_ERR_INPUT;
  std::span<const uint8_t> bytes;
  // A null Data wins over Length: the span stays empty and an empty file is written.
  if (in != nullptr && in->Data != nullptr) bytes = {in->Data, in->Length};
  switch (plat::write_file(path, bytes)) {
    case plat::FileStatus::ok:
      return T_OK;
    case plat::FileStatus::bad_path:
    case plat::FileStatus::create_failed:
      return T_ERR_FILE_OPEN;
    default:
      return T_ERR_FILE_WRITE;
  }
}

bool holds_certificates(plat::DriveType type) {
  using plat::DriveType;
  return type == DriveType::removable || type == DriveType::fixed || type == DriveType::remote ||
         type == DriveType::cdrom;
}

}  // namespace

int T_ReadFile(T_CONTEXT* ctx, const char* path, CSSM_DATA* out) {
  if (ctx == nullptr || ctx->env == nullptr) return T_ERR_NO_CONTEXT;
  return ctx->env->fileError = read_whole_file(ctx, path, out);
}

int T_WriteFile(T_CONTEXT* ctx, const char* path, const CSSM_DATA* in) {
  if (ctx == nullptr || ctx->env == nullptr) return T_ERR_NO_CONTEXT;
  return ctx->env->fileError = write_whole_file(path, in);
}

int T_MakeDirectory(T_CONTEXT* ctx, const char* path) {
  const bool made = path != nullptr && *path != '\0' && plat::make_dir(path);
  return TI_SetResult(ctx, made ? T_OK : T_ERR_MAKE_DIR);
}

int T_FindFloppyDrive(T_CONTEXT*) {
  if (plat::drive_ready('A')) return 'A';
  if (plat::drive_ready('B')) return 'B';
  return -1;
}

// The array holds 26 letters and a NUL. It starts zeroed, so copying n + 1 bytes brings the
// terminator along.
int T_GetDriveLetters(T_CONTEXT*, int flag, char* letters, int* count, uint32_t* firstFour) {
  std::array<char, 27> found{};
  int n = 0;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    // The type needs no access to the medium, so it is asked first.
    if (holds_certificates(plat::drive_type(drive)) && plat::drive_ready(drive)) found[n++] = drive;
  }
  if (letters != nullptr) std::memcpy(letters, found.data(), static_cast<std::size_t>(n) + 1);
  if (count != nullptr) *count = n;
  // Unused bytes are zero: with drives C and D the four bytes are 'C', 'D', 0, 0.
  if (flag != 0 && firstFour != nullptr) std::memcpy(firstFour, found.data(), sizeof *firstFour);
  return n > 0 ? 0 : -1;
}
