// "oid_dsmap.ini": extra directory servers by policy OID or DN prefix, one
// "X?key:host:port" line each, added to the directory-server list.
#pragma once

#include "env/context.h"

// Reads "oid_dsmap.ini" from the toolkit folder (never the current folder,
// which in a browser may be a download folder) and adds each entry line with
// T_AddDirServer. A line is an entry when it begins with 'X'; from its third
// character it holds key, host and port separated by ':'. Other lines, lines
// over 254 characters and entries without all three fields are skipped.
// 0 (also when the file is missing or empty: nothing is added); -1 when an
// addition fails (the entries before it stay); -1 without a context.
int T_LoadOidDsMap(T_CONTEXT* ctx);
