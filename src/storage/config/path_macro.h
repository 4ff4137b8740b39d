// Path macros of configuration paths: "%PROGRAMFILES%", "%SYSTEMDRIVE%",
// "%FLOPPYDRIVE%", "%SYSTEMROOT%", "%SYSTEMDIRECTORY%", "%USERPROFILE%" and
// "%PROGRAMFILES(X86)%", found without regard to case. Expanded text is
// never searched again, so a value that holds a macro name (or an unset
// variable) cannot make the expansion run for ever.
#pragma once

#include "env/context.h"

struct T_CERTMGR_CONTEXT;

// Expands all seven macros into a new block (T_Free by the caller). With
// floppyFlag 1 "%FLOPPYDRIVE%" is the first drive, A to Z, that exists and
// is removable, fixed, remote or CD-ROM; otherwise nothing. An unset
// variable expands to nothing. 70001 (stored) for an empty text or a null
// out; -1 without certificate-manager context; 20006.
int T_ExpandPathMacro(T_CERTMGR_CONTEXT* cm, const char* text, int ignored, int floppyFlag,
                      char** out);

// The same on the toolkit context, for use before the certificate-manager
// context exists: the first six macros only, and "%FLOPPYDRIVE%" (floppy
// flag 1) is "A:" or "B:" when that drive can be read, else nothing.
// 70001 (stored); -1 without context; 20006.
int T_ExpandPathMacroCtx(T_CONTEXT* ctx, const char* text, int ignored, int floppyFlag, char** out);
