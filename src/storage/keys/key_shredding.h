// Destroying a private-key file before it is removed, so that the
// password-protected key cannot be recovered from the disk blocks and
// attacked offline.
#pragma once

#include "env/context.h"

// Overwrites the file in place, flushing each round to the disk: four
// rounds of 0x01 bytes followed by 0x10 bytes, then one round of bytes from
// the toolkit's random generator. The file stays; the caller removes it.
// 0; 20001 when the file cannot be opened; 20002 when a round cannot be
// written; the generator's code. Stored.
int TI_ShredKeyFile(T_CONTEXT* ctx, const char* path);
