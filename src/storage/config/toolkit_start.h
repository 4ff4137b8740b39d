// Toolkit start and stop on one context: the verification context, the
// certificate-manager context with its configuration and lists, and the
// link between the configuration and the verification context.
#pragma once

#include <string>

#include "env/context.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"

// Starts the toolkit with the toolkit folder (macros expanded). 0; 70000 no
// context; -1 when T_MVMInit failed; 20006; the code of TI_MVAConfigInit.
// On a context already started: 0 and nothing changes.
int T_MVEInit(T_CONTEXT* ctx, const char* folder);
// Creates the verification context: ASN.1 state, start values, "OCSP.conf".
// 0; -1 no context; 30001; 70000 or the stored code when the ASN.1 state
// cannot be opened; the code of T_LoadOcspConf.
int T_MVMInit(T_CONTEXT* ctx);
// Stops the toolkit; the context and its toolkit folder stay.
void T_MVETerm(T_CONTEXT* ctx);
// Stops and starts again on the same folder, sets the direct PC/SC flag and
// returns the new media list. Null with 70000 (not started), 70010 (no
// lists) or -1 (the restart failed).
T_MEDIA_NODE* T_ReloadConfig(T_CONTEXT* ctx);
// 0 when "OCSP.conf" and "AxMOVRA.ini" are in the toolkit folder; 70018
// when "OCSP.conf" is missing (checked first), 70019 for "AxMOVRA.ini".
int T_CheckConfigFiles(T_CONTEXT* ctx);
// Copies configuration values into the verification and certificate-manager
// contexts (signing and enveloping options, path validation and CRL check
// options, the validation method when one is configured, the WTLS flag): 0.
int T_ApplyConfigInfo(T_CONTEXT* ctx);
// Sets the toolkit folder (macros expanded, at most 511 characters,
// trailing blanks and separators removed). A null folder keeps one already
// set; an empty one, or a null one with none set, gives
// "%ProgramFiles%\Travo\TravoMOVRA".
void T_SetToolkitFolder(T_CONTEXT* ctx, const char* folder);
// Copies the folder names in (when names is given) and sets the direct
// PC/SC flag (unless -1). 0 (not stored); 40000.
int T_SetFolderInfo(T_CONTEXT* ctx, const T_FOLDER_INFO* names, int directPcsc);
// Copies the folder names out. 0; 40000; -1 for a null out.
int T_GetFolderInfo(T_CONTEXT* ctx, T_FOLDER_INFO* out);

// A file of the toolkit folder: the folder, "\" and the name.
std::string TI_ToolkitFilePath(const T_CONTEXT* ctx, const char* name);
