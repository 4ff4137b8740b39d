// The toolkit allocator. Every toolkit result is a T_Alloc block and is freed
// with T_Free; the pair is the C heap's, so the crypto library can free the
// blocks it is handed with free().
#pragma once

#include <cstdint>

struct T_CONTEXT;

// A zeroed block of count x (size + 1) bytes: a block of n bytes always ends
// in a spare zero byte, so text results need no terminator of their own.
// Null when memory is exhausted or the size cannot be represented; the
// allocator stores no code (callers store 20006). The context is not used.
void* T_Alloc(T_CONTEXT* ctx, uint32_t count, uint32_t size);

// Frees a T_Alloc block; a null block does nothing.
void T_Free(T_CONTEXT* ctx, void* block);
