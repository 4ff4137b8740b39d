/*
 * Creates and ends the environment that hangs on a toolkit context, and offers small helpers for
 * temporary blocks and linked lists. T_OpenAsn1Session builds the environment and then a session
 * marker; T_CloseAsn1Session takes both down again. Temporary blocks are listed in the
 * environment, so T_FreeTempAllocs must run while it still exists.
 */
#include "env/env.h"

#include <algorithm>

#include "env/alloc.h"
#include "env/result.h"
#include "plat/file.h"
#include "plat/osversion.h"

// Calling it again is harmless: an existing environment is kept and T_OK returned.
int TI_CreateEnv(T_CONTEXT* ctx) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (ctx->env != nullptr) return T_OK;
  auto* env = static_cast<T_ENV*>(T_Alloc(ctx, 1, sizeof(T_ENV)));
  auto* world = static_cast<T_ASN1_WORLD*>(T_Alloc(ctx, 1, sizeof(T_ASN1_WORLD)));
  // T_Free accepts null, so whichever block was obtained is released, and ctx->env stays null.
  if (env == nullptr || world == nullptr) {
    T_Free(ctx, env);
    T_Free(ctx, world);
    return TI_SetResult(ctx, T_ERR_MEMORY);
  }
  env->world = world;
  env->context = ctx;
  env->indentDepth = 0;
  ctx->env = env;
  // Logging stays off (mask 0) until the toolkit start asks for it.
  TI_InitAsn1World(world);
  // Creation succeeds whether or not the GPKI library can be loaded. The folder must be in the
  // context before this call.
  TI_LoadGpkiApi(env, ctx->toolkitFolder);
  return T_OK;
}

void TI_DestroyEnv(T_CONTEXT* ctx) {
  if (ctx == nullptr || ctx->env == nullptr) return;
  T_ENV* env = ctx->env;
  // The interface table lies inside env, so it is unloaded before env is freed.
  TI_UnloadGpkiApi(env);
  if (env->world != nullptr) {
    TI_EndAsn1World(env->world);
    T_Free(ctx, env->world);
    env->world = nullptr;
  }
  plat::close_append(env->generalLog);
  plat::close_append(env->reviewLog);
  T_Free(ctx, env);
  ctx->env = nullptr;
}

// Every failure returns T_ERR_NO_CONTEXT; when memory ran out, the context's last error is what
// tells it apart.
int T_OpenAsn1Session(T_CONTEXT* ctx) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (ctx->session != nullptr) return T_OK;
  // An environment left by a failed start is taken over as it is.
  if (ctx->env == nullptr && TI_CreateEnv(ctx) != T_OK) {
    T_CloseAsn1Session(ctx);
    return T_ERR_NO_CONTEXT;
  }
  auto* marker = static_cast<T_ASN1_SESSION*>(T_Alloc(ctx, 1, sizeof(T_ASN1_SESSION)));
  if (marker == nullptr) {
    TI_SetResult(ctx, T_ERR_MEMORY);
    T_CloseAsn1Session(ctx);
    return T_ERR_NO_CONTEXT;
  }
  marker->context = ctx;
  ctx->session = marker;
  return T_OK;
}

// Acts only when the marker is there. An environment made by TI_CreateEnv alone is ended with
// TI_DestroyEnv.
void T_CloseAsn1Session(T_CONTEXT* ctx) {
  if (ctx == nullptr || ctx->session == nullptr) return;
  TI_DestroyEnv(ctx);
  T_Free(ctx, ctx->session);
  ctx->session = nullptr;
}

// On success the list owns the block and T_FreeTempAllocs frees it; on failure it stays with the
// caller. Each call walks to the end of the list, so the blocks keep the order of their adding.
int TI_AddTempAlloc(T_ENV* env, void* block) {
  if (env == nullptr || block == nullptr) return T_ERR_NO_CONTEXT;
  T_TEMP_NODE** slot = &env->tempList;
  if (*slot != nullptr && (*slot)->block == nullptr) {  // the first node is made empty
    (*slot)->block = block;
    return T_OK;
  }
  while (*slot != nullptr) slot = &(*slot)->next;
  auto* node = static_cast<T_TEMP_NODE*>(T_Alloc(env->context, 1, sizeof(T_TEMP_NODE)));
  if (node == nullptr) {
    TI_SetResult(env->context, T_ERR_MEMORY);
    return T_ERR_NO_CONTEXT;
  }
  node->block = block;
  *slot = node;
  return T_OK;
}

void T_FreeTempAllocs(T_CONTEXT* ctx) {
  if (ctx == nullptr || ctx->env == nullptr) return;
  T_TEMP_NODE* node = ctx->env->tempList;
  while (node != nullptr) {
    // The link is read before the node that holds it is freed.
    T_TEMP_NODE* next = node->next;
    T_Free(ctx, node->block);
    T_Free(ctx, node);
    node = next;
  }
  ctx->env->tempList = nullptr;
}

// Not a plain yes or no: -1 means the version is unknown and would count as true in a condition.
// Major version 10 gives 0.
int T_IsWindowsNT6() {
  const auto v = plat::os_version();
  if (!v) return -1;
  return (v->nt && v->major == 6) ? 1 : 0;
}

// Reverses in place: 01 02 03 becomes 03 02 01.
void T_ReverseBytes(T_CONTEXT*, uint8_t* data, uint32_t length) {
  if (data != nullptr) std::reverse(data, data + length);
}

// The caller owns the head node, and the first item goes into it without a new node. The returned
// block is zeroed and belongs to the list.
void* TI_AppendListItem(T_CONTEXT* ctx, T_LIST_NODE* head, uint32_t size) {
  if (head == nullptr) return nullptr;
  void* block = T_Alloc(ctx, 1, size);
  if (block == nullptr) {
    TI_SetResult(ctx, T_ERR_MEMORY);
    return nullptr;
  }
  if (head->data == nullptr) {
    head->data = block;
    return block;
  }
  auto* node = static_cast<T_LIST_NODE*>(T_Alloc(ctx, 1, sizeof(T_LIST_NODE)));
  if (node == nullptr) {
    // The item is not linked yet, so freeing it here leaves the list as it was before the call.
    T_Free(ctx, block);
    TI_SetResult(ctx, T_ERR_MEMORY);
    return nullptr;
  }
  node->data = block;
  T_LIST_NODE* last = head;
  while (last->next != nullptr) last = last->next;
  last->next = node;
  return block;
}

// The head node itself is not freed and can take new items afterwards. Just the item blocks are
// released, so whatever they point to must be freed by the caller beforehand.
void TI_FreeListItems(T_CONTEXT* ctx, T_LIST_NODE* head) {
  if (head == nullptr) return;
  T_Free(ctx, head->data);
  head->data = nullptr;
  T_LIST_NODE* node = head->next;
  head->next = nullptr;
  while (node != nullptr) {
    T_LIST_NODE* next = node->next;
    T_Free(ctx, node->data);
    T_Free(ctx, node);
    node = next;
  }
}
