#include "services/validate/server_lists.h"

#include "env/alloc.h"
#include "env/result.h"
#include "storage/config/text_copy.h"
#include "storage/config/verify_context.h"

namespace {

// Copies a text into *slot; false when memory ran out.
bool copy_into(T_CONTEXT* ctx, char** slot, const char* text) {
  if (text == nullptr) return true;
  *slot = TI_CopyText(ctx, text);
  return *slot != nullptr;
}

template <typename Node>
Node* append_node(T_CONTEXT* ctx, Node** head) {
  auto* node = static_cast<Node*>(T_Alloc(ctx, 1, sizeof(Node)));
  if (node == nullptr) return nullptr;
  Node** slot = head;
  while (*slot != nullptr) slot = &(*slot)->next;
  *slot = node;
  return node;
}

int check_context(T_CONTEXT* ctx) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (ctx->verifyCtx == nullptr) {
    TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
    return T_ERR_NO_CONTEXT;
  }
  return T_OK;
}

void free_ocsp_nodes(T_CONTEXT* ctx, T_OCSP_SERVER* node) {
  while (node != nullptr) {
    T_OCSP_SERVER* next = node->next;
    T_Free(ctx, node->name);
    T_Free(ctx, node->host);
    T_Free(ctx, node->path);
    T_Free(ctx, node);
    node = next;
  }
}

}  // namespace

int T_AddDirServer(T_CONTEXT* ctx, const char* baseDn, const char* host, int port) {
  if (const int rc = check_context(ctx); rc != T_OK) return rc;
  T_DIR_SERVER* node = append_node(ctx, &ctx->verifyCtx->dirServers);
  if (node == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  node->port = port;
  if (!copy_into(ctx, &node->baseDn, baseDn) || !copy_into(ctx, &node->host, host))
    return TI_SetResult(ctx, T_ERR_MEMORY);
  return TI_SetResult(ctx, T_OK);
}

int T_FreeDirServerNodes(T_CONTEXT* ctx, T_DIR_SERVER* list) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  while (list != nullptr) {
    T_DIR_SERVER* next = list->next;
    T_Free(ctx, list->baseDn);
    T_Free(ctx, list->host);
    T_Free(ctx, list);
    list = next;
  }
  return T_OK;
}

void T_FreeDirServerList(T_CONTEXT* ctx) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr) return;
  T_FreeDirServerNodes(ctx, ctx->verifyCtx->dirServers);
  ctx->verifyCtx->dirServers = nullptr;
}

int T_AddOcspServer(T_CONTEXT* ctx, const char* name, const char* host, int port,
                    const char* path) {
  if (const int rc = check_context(ctx); rc != T_OK) return rc;
  T_OCSP_SERVER* node = append_node(ctx, &ctx->verifyCtx->ocspServers);
  if (node == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  node->port = port;
  if (!copy_into(ctx, &node->name, name) || !copy_into(ctx, &node->host, host) ||
      !copy_into(ctx, &node->path, path))
    return TI_SetResult(ctx, T_ERR_MEMORY);
  return TI_SetResult(ctx, T_OK);
}

void T_FreeOcspServerList(T_CONTEXT* ctx) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr) return;
  free_ocsp_nodes(ctx, ctx->verifyCtx->ocspServers);
  ctx->verifyCtx->ocspServers = nullptr;
}
