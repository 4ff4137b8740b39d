// The USB token as a medium (kind 4): items 1 to 4 are the token objects
// "SignPriv", "EncPriv", "SignCert" and "EncCert".
#pragma once

#include "storage/media/media_backend.h"

const T_MEDIA_BACKEND& TI_TokenMediaBackend();
