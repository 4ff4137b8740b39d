// The Korean message of every result code, in code page 949.
#pragma once

#include "env/context.h"

// The context's last result code.
int T_GetLastError(T_CONTEXT* ctx);
// The message of the context's last result code; null for a null context.
const char* T_GetLastErrorMessage(T_CONTEXT* ctx);
// The message of a code, some completed by the context's detail texts.
// The text lives in one process-wide buffer, valid until the next call.
const char* T_GetErrorMessage(T_CONTEXT* ctx, int code);
