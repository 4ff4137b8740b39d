#include "storage/media/cert_node.h"

#include "env/alloc.h"
#include "storage/config/cm_context.h"

void T_FreeCertList(T_CERTMGR_CONTEXT* cm, T_CERT_NODE* head) {
  T_CONTEXT* ctx = cm != nullptr ? cm->owner : nullptr;
  while (head != nullptr) {
    T_CERT_NODE* next = head->next;
    T_Free(ctx, head->subjectDn);
    T_Free(ctx, head->name);
    T_Free(ctx, head->caOrg);
    T_Free(ctx, head->folder);
    T_Free(ctx, head->fileName);
    T_Free(ctx, head);
    head = next;
  }
}
