// Texts copied into toolkit blocks.
#pragma once

#include <cstddef>
#include <string_view>

#include "env/context.h"

// A T_Alloc copy of the text (its own length plus the terminator); null for
// a null text or when memory runs out (nothing stored).
char* TI_CopyText(T_CONTEXT* ctx, const char* text);
char* TI_CopyText(T_CONTEXT* ctx, std::string_view text);

// Replaces *slot with a copy of text, freeing the old one: 0 or 20006
// (not stored).
int TI_ReplaceText(T_CONTEXT* ctx, char** slot, std::string_view text);

// Copies text into a fixed field of size bytes when it fits (with its
// terminator); false and the field unchanged when it does not.
bool TI_CopyIntoField(char* field, std::size_t size, std::string_view text);
