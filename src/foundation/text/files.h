// Whole files into toolkit buffers and back, folders, and the drives a user
// can keep certificates on. Paths are toolkit paths (drive letters and "\",
// see plat/path.h) in the system code page.
#pragma once

#include <cstdint>

#include "env/context.h"
#include "env/cssm_data.h"

// Reads the whole file into out.Data, a new block with two zero bytes after
// the data. 0; 20007 no path; 20001 the file does not exist or a read falls
// short; 20000 it cannot be opened (a folder) or is too large; 20006.
// The code goes to the environment's file-error field, not the context's
// last error; -1 without a context or environment. On failure out is
// left untouched.
int T_ReadFile(T_CONTEXT* ctx, const char* path, CSSM_DATA* out);

// Writes in's bytes as the whole file (null Data: an empty file). The old
// file is replaced through a temporary file and a rename, so a failed write
// leaves it as it was. 0; 20007 no path; 20000 the file cannot be created;
// 20002 the write or the replacement failed. Stored like T_ReadFile's.
int T_WriteFile(T_CONTEXT* ctx, const char* path, const CSSM_DATA* in);

// Creates one folder: 0 when it exists afterwards, else 20005; stored.
int T_MakeDirectory(T_CONTEXT* ctx, const char* path);

// 'A' when drive A: can be read, else 'B' when B: can, else -1.
int T_FindFloppyDrive(T_CONTEXT* ctx);

// The letters of the drives that can be read now and are removable, fixed,
// remote or CD-ROM drives, in order, NUL-terminated into letters (room for
// 27); their number into count. With flag nonzero the first four bytes of
// the letter list also go to firstFour. Each output may be null. 0 when
// there is at least one drive, else -1. The current drive is not changed.
int T_GetDriveLetters(T_CONTEXT* ctx, int flag, char* letters, int* count, uint32_t* firstFour);
