// The smart card as a medium (kind 3): items 1 to 4 are the card files
// "F303", "F403", "F304" and "F404".
#pragma once

#include "storage/media/media_backend.h"

const T_MEDIA_BACKEND& TI_SmartCardMediaBackend();

// The user folder of the last set whose key-management key or a
// certificate was read from the card (empty before one was).
const char* TI_SmartCardLastPath();
