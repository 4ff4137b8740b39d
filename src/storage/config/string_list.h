// A counted list of separately allocated texts.
#pragma once

#include "env/context.h"

struct T_STRING_LIST {
  int count;
  char** texts;
};

// Frees every text and the array, and empties the list; the record itself
// stays. A null list does nothing.
void TI_ClearStringList(T_CONTEXT* ctx, T_STRING_LIST* list);
// Appends a copy of text; 0 or 20006 (stored).
int TI_AppendString(T_CONTEXT* ctx, T_STRING_LIST* list, const char* text);
// The same on a list record of its own: frees it too.
void TI_FreeStringList(T_CONTEXT* ctx, T_STRING_LIST* list);
