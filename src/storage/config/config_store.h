// The two stored forms of the configuration record: the INI file and the
// registry variant (17 values under HKEY_CURRENT_USER).
#pragma once

#include "env/context.h"
#include "storage/config/config_common.h"

// Rewrites the key lines of an existing INI file with the record's values,
// keeping every other line in its order (empty lines and COMMON_APP_PATH
// lines go). A key the file lacks is added at the end of its section (a
// missing section is added at the end of the file); a keyword field whose
// code has no text leaves its line as it was. The file is replaced through
// a temporary file, so a failed write leaves the old one. Lines end in CR
// LF. 0, the code of reading the old file, or the code of writing.
int TI_WriteConfigFile(T_CONTEXT* ctx, const char* path, const T_CONFIG_COMMON* rec);

// The registry value of one index (0 to 16) as a new text, numbers written
// with "%d". 40001 for an empty key path; 40016 when the key cannot be
// opened or the value cannot be read; 20006.
int T_ReadRegistryConfigValue(T_CONTEXT* ctx, const char* keyPath, char** out, int index);
// Creates the key when needed and writes the value of one index (numbers
// converted from the text as atoi does). 40001 for an empty key path; -1
// without a context; 40017 when the key or value cannot be written; an
// index outside 0 to 16 writes nothing and gives 0.
int T_WriteRegistryConfigValue(T_CONTEXT* ctx, const char* keyPath, const char* text, int index);

// The registry variant of the record under keyPath: reading leaves fields
// whose values cannot be read as they are.
int TI_LoadRegistryConfig(T_CONTEXT* ctx, const char* keyPath, T_CONFIG_COMMON* rec);
int TI_SaveRegistryConfig(T_CONTEXT* ctx, const char* keyPath, const T_CONFIG_COMMON* rec);
