// The VID random value R that a selected-certificate record carries with
// its signing key: a T_Alloc block owned by the record, wiped on release.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "storage/media/media_info.h"

// Replaces the record's R with a copy of value (an empty or null value
// releases it). 0; 20006 (the record's R released).
int TI_SetMediaVidRandom(T_CONTEXT* ctx, T_MEDIA_INFO* mi, const CSSM_DATA* value);
// Wipes and frees the record's R and sets its length to 0.
void TI_ReleaseMediaVidRandom(T_CONTEXT* ctx, T_MEDIA_INFO* mi);
// The record's R as a view (null data when it has none).
CSSM_DATA TI_MediaVidRandom(const T_MEDIA_INFO* mi);
