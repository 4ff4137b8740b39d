// The toolkit's INI reader. Lines end at CR or LF; "#" starts a comment;
// "[" a section header. A line belongs to the longest key of the mode's key
// list with which it begins (case-sensitively); its value is the text after
// the first "=", without leading blanks and tabs.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

struct T_CERTMGR_CONTEXT;

// Reader modes and what out points to.
inline constexpr int T_INI_CONFIG = 1;       // T_CONFIG_COMMON*, section "CONFIG_COMMON"
inline constexpr int T_INI_CA = 2;           // T_CA_RECORD*
inline constexpr int T_INI_CA_MEDIA = 3;     // T_MEDIA_NODE* head of a CA's own list
inline constexpr int T_INI_COMMON_PATH = 4;  // T_COMMON_PATH*
inline constexpr int T_INI_MEDIA = 5;        // T_MEDIA_NODE* head of "MEDIA_LIST"
inline constexpr int T_INI_DIR_BIND = 6;     // T_DIR_BIND_INFO*, section "DIRECTORY_BIND"

// Reads one section (mode 1: the nine common sections) into out. A text
// longer than its fixed field leaves the field as it was. -1 without
// certificate-manager context; 70001 for a null or empty content, a null
// section or out, or an unknown mode; 20006.
int TI_GetSectionInfoFromIniContent(T_CERTMGR_CONTEXT* cm, const CSSM_DATA* content,
                                    const char* section, int mode, void* out);

// The values of every line of a list section such as "[CA_LIST]" (header
// compared without regard to case), in file order, in a new array of new
// texts (each freed, then the array, with T_Free). 40018 when the section
// has no line; 70001; 20006.
int TI_GetSectionValues(T_CERTMGR_CONTEXT* cm, const CSSM_DATA* content, const char* header,
                        char*** values, int* count);
// The number of lines of that section; -1 for a null content or header.
int TI_CountSectionLines(T_CERTMGR_CONTEXT* cm, const CSSM_DATA* content, const char* header);
// Frees what TI_GetSectionValues returned.
void TI_FreeSectionValues(T_CERTMGR_CONTEXT* cm, char** values, int count);
