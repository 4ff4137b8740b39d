/*
 * Copies text into newly allocated blocks or fixed-size fields.
 */
#include "storage/config/text_copy.h"

#include <cstring>

#include "env/alloc.h"
#include "env/result.h"

char* TI_CopyText(T_CONTEXT* ctx, std::string_view text) {
  auto* out = static_cast<char*>(T_Alloc(ctx, 1, static_cast<uint32_t>(text.size())));
  if (out != nullptr && !text.empty()) std::memcpy(out, text.data(), text.size());
  return out;
}

char* TI_CopyText(T_CONTEXT* ctx, const char* text) {
  return text == nullptr ? nullptr : TI_CopyText(ctx, std::string_view(text));
}

int TI_ReplaceText(T_CONTEXT* ctx, char** slot, std::string_view text) {
  // The copy is made before the old text is freed, so a failure keeps the slot intact and text may
  // point into the old block.
  char* copy = TI_CopyText(ctx, text);
  if (copy == nullptr) return T_ERR_MEMORY;
  T_Free(ctx, *slot);
  *slot = copy;
  return T_OK;
}

bool TI_CopyIntoField(char* field, std::size_t size, std::string_view text) {
  // Equal length is refused to leave room for the terminator: a field of 8 takes at most 7
  // characters.
  if (text.size() >= size) return false;
  if (!text.empty()) std::memcpy(field, text.data(), text.size());
  std::memset(field + text.size(), 0, size - text.size());
  return true;
}
