// What the certificate manager calls outside its own view: the medium
// opening, the names of the policy and CA tables, and the operations its
// buttons start. Operations that this build does not have yet answer
// 110000 with no text; later builds and tests plug theirs in here.
#pragma once

#include <cstddef>

#include "control/select/cert_rows.h"
#include "env/context.h"
#include "storage/media/media_info.h"

// The size of the message buffer every operation fills on failure.
inline constexpr std::size_t AX_OP_MESSAGE_SIZE = 1024;

struct AxManagerServices {
  int (*openMedium)(T_CONTEXT* ctx, T_MEDIA_NODE* node) = nullptr;
  AxRowNaming naming;
  // The CA organisation behind an issuer display name (out: 256 bytes);
  // null: the display name is the organisation.
  void (*issuerOrg)(T_CONTEXT* ctx, const char* displayName, char* out) = nullptr;

  // The button operations: 0 on success, else the failure code with a text
  // in msg (AX_OP_MESSAGE_SIZE bytes); -1 when the user cancelled.
  int (*copyCertset)(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int usage, int storeClass,
                     char* msg) = nullptr;
  int (*changeCertPassword)(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int keyItem, int storeClass,
                            char* msg) = nullptr;
  int (*deleteCert)(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int usage, int storeClass, int confirm,
                    char* msg) = nullptr;
  int (*convertCertset)(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int usage, int storeClass, int chosen,
                        char* msg) = nullptr;
  int (*viewAndVerify)(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int usage, int storeClass) = nullptr;
  // Whether the root CA certificate is in the local CA store.
  bool (*rootCertInStore)(T_CONTEXT* ctx) = nullptr;
  int (*checkRootCa)(T_CONTEXT* ctx) = nullptr;
  int (*checkRootCaFile)(T_CONTEXT* ctx, T_MEDIA_INFO* rec) = nullptr;
};

// AxOpenMedia without a PIN, the names as they stand on the nodes, the
// certificate-set operations, and the stand-ins of the operations not
// built yet.
AxManagerServices AxDefaultManagerServices();
void AxSetManagerServices(const AxManagerServices& services);
const AxManagerServices& AxGetManagerServices();
