// Small pieces the certificate-set operations share: the message buffer,
// a record that is wiped when its scope ends, and the government-DN rule
// for the record's file-name field.
#pragma once

#include <cstring>

#include "control/media/manager_services.h"
#include "env/context.h"
#include "env/messages.h"
#include "foundation/text/dn_utils.h"
#include "plat/secure.h"
#include "storage/media/media_info.h"

namespace certset_ops {

inline void set_message(char* msg, const char* text) {
  if (msg == nullptr) return;
  std::memset(msg, 0, AX_OP_MESSAGE_SIZE);
  if (text != nullptr) std::memcpy(msg, text, strnlen(text, AX_OP_MESSAGE_SIZE - 1));
}

// A cancelled step: the text, and -1 as every cancel of the control.
int cancelled(char* msg);

// The library's message of the context's last code.
inline void set_library_message(T_CONTEXT* ctx, char* msg) {
  set_message(msg, T_GetLastErrorMessage(ctx));
}

// Copies a text into a fixed field; false (field emptied) when it does not
// fit, so that no secret is ever cut short on its way to a key.
template <std::size_t N>
bool copy_field(char (&field)[N], const char* text) {
  plat::secure_wipe(field, N);
  if (text == nullptr) return true;
  const std::size_t n = strnlen(text, N);
  if (n == N) return false;
  std::memcpy(field, text, n);
  return true;
}

// Only a government set names its files; on every other set an explicit
// file name would point the items elsewhere.
inline void clear_file_name_unless_government(T_CONTEXT* ctx, T_MEDIA_INFO* rec) {
  int government = 0;
  T_IsGPKIDN(ctx, rec->userFolder, &government);
  if (government != 1) std::memset(rec->fileName, 0, sizeof rec->fileName);
}

struct WipedRecord {
  T_MEDIA_INFO mi{};
  WipedRecord() = default;
  ~WipedRecord() { plat::secure_wipe(&mi, sizeof mi); }
  WipedRecord(const WipedRecord&) = delete;
  WipedRecord& operator=(const WipedRecord&) = delete;
};

}  // namespace certset_ops
