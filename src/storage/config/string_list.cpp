/*
 * Keeps a counted array of owned strings that grows by one slot per append, such as from 3 to 4,
 * by replacing the array.
 */
#include "storage/config/string_list.h"

#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "storage/config/text_copy.h"

void TI_ClearStringList(T_CONTEXT* ctx, T_STRING_LIST* list) {
  if (list == nullptr) return;
  for (int i = 0; i < list->count; ++i) T_Free(ctx, list->texts[i]);
  T_Free(ctx, list->texts);
  list->texts = nullptr;
  list->count = 0;
}

int TI_AppendString(T_CONTEXT* ctx, T_STRING_LIST* list, const char* text) {
  char* copy = TI_CopyText(ctx, text);
  auto** grown = static_cast<char**>(
      T_Alloc(ctx, static_cast<uint32_t>(list->count) + 1, static_cast<uint32_t>(sizeof(char*))));
  // Both blocks are checked before the list is touched, so a failure, or a null text, leaves it as
  // it was.
  if (copy == nullptr || grown == nullptr) {
    T_Free(ctx, copy);
    T_Free(ctx, grown);
    return TI_SetResult(ctx, T_ERR_MEMORY);
  }
  if (list->count > 0) std::memcpy(grown, list->texts, sizeof(char*) * list->count);
  grown[list->count] = copy;
  // Only the old array is freed; its text pointers now belong to the new one.
  T_Free(ctx, list->texts);
  list->texts = grown;
  ++list->count;
  return T_OK;
}

void TI_FreeStringList(T_CONTEXT* ctx, T_STRING_LIST* list) {
  TI_ClearStringList(ctx, list);
  T_Free(ctx, list);
}
