/*
 * Builds driver lists in memory from the list sections of configuration files, and full paths from
 * plain library names. Both readers load the whole file, fetch section values through values_of
 * and hand the finished list to the caller's pointer. The PKCS#11 file takes two steps: the first
 * value of one section holds blank-separated driver names, and each name then selects a section
 * with the display name and module file. The two getters return lists held by the
 * certificate-manager context.
 */
#include "storage/config/driver_list.h"

#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/files.h"
#include "foundation/text/strings.h"
#include "storage/config/cm_context.h"
#include "storage/config/ini_reader.h"
#include "storage/config/result_codes.h"
#include "storage/config/text_copy.h"

namespace {

T_CONTEXT* owner_of(T_CERTMGR_CONTEXT* cm) { return cm != nullptr ? cm->owner : nullptr; }

// Copies the values into strings and frees the C array at once, so callers have nothing to clean
// up. After T_OK the result has at least one element, because a section without lines gives
// T_ERR_NO_SECTION; the uses of front() and values[0] depend on that. Any other code gives an
// empty vector.
std::vector<std::string> values_of(T_CERTMGR_CONTEXT* cm, const CSSM_DATA* content,
                                   const std::string& header, int* rc) {
  char** values = nullptr;
  int count = 0;
  *rc = TI_GetSectionValues(cm, content, header.c_str(), &values, &count);
  std::vector<std::string> out(values, values + (*rc == T_OK ? count : 0));
  TI_FreeSectionValues(cm, values, count);
  return out;
}

std::vector<std::string> split_blanks(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  // The added blank closes the last word, so no step is needed after the loop. "A  B" gives "A"
  // and "B", as a run of blanks adds no empty word.
  for (char c : text + " ") {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return out;
}

// Fills the last node again when it has no module file, else appends a new one. A driver whose
// section has a single value therefore gives way to the next driver.
int add_driver(T_CONTEXT* ctx, T_PKCS11_DRIVER** head, const std::string& name,
               const std::vector<std::string>& values) {
  // slot is the address of the link to fill: head itself for an empty list, else the next member
  // of the last node.
  T_PKCS11_DRIVER** slot = head;
  T_PKCS11_DRIVER* last = nullptr;
  while (*slot != nullptr) {
    last = *slot;
    slot = &(*slot)->next;
  }
  T_PKCS11_DRIVER* node = last;
  if (node == nullptr || node->moduleFile != nullptr) {
    // Neither next nor moduleFile is set for a new node, so the list walk and the reuse test rely
    // on T_Alloc giving zeroed memory.
    node = static_cast<T_PKCS11_DRIVER*>(T_Alloc(ctx, 1, sizeof(T_PKCS11_DRIVER)));
    if (node == nullptr) return T_ERR_MEMORY;
    *slot = node;
  }
  if (TI_ReplaceText(ctx, &node->header, "[" + name + "]") != T_OK ||
      TI_ReplaceText(ctx, &node->displayName, values[0]) != T_OK)
    return T_ERR_MEMORY;
  // The module file is optional; values after the second are ignored.
  if (values.size() > 1 && TI_ReplaceText(ctx, &node->moduleFile, values[1]) != T_OK)
    return T_ERR_MEMORY;
  return T_OK;
}

bool plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Unsigned, because a signed char above 0x7f would be negative and be refused as a control
  // character.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '\\' || c == '/' || c == ':') return false;
  return true;
}

}  // namespace

int TI_GetDllList(T_CERTMGR_CONTEXT* cm, const char* iniPath, const char* header,
                  T_STRING_LIST** list) {
  if (cm == nullptr || cm->owner == nullptr) return T_ERR_NOT_INITIALISED;
  T_CONTEXT* ctx = cm->owner;
  if (iniPath == nullptr || header == nullptr || list == nullptr)
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  CSSM_DATA content{};
  if (const int rc = T_ReadFile(ctx, iniPath, &content); rc != T_OK) return TI_SetResult(ctx, rc);
  int rc = T_OK;
  const auto values = values_of(cm, &content, header, &rc);
  T_Free(ctx, content.Data);
  if (rc != T_OK) return TI_SetResult(ctx, rc);
  auto* out = static_cast<T_STRING_LIST*>(T_Alloc(ctx, 1, sizeof(T_STRING_LIST)));
  if (out == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  // The new list is completed before the old one is freed, so on an error *list is unchanged.
  for (const std::string& v : values) {
    if (TI_AppendString(ctx, out, v.c_str()) != T_OK) {
      TI_FreeStringList(ctx, out);
      return TI_SetResult(ctx, T_ERR_MEMORY);
    }
  }
  TI_FreeStringList(ctx, *list);
  *list = out;
  return TI_SetResult(ctx, T_OK);
}

int TI_ReadPkcs11Drivers(T_CERTMGR_CONTEXT* cm, const char* cnfPath, T_PKCS11_DRIVER** head) {
  if (cm == nullptr || cm->owner == nullptr) return T_ERR_NOT_INITIALISED;
  T_CONTEXT* ctx = cm->owner;
  if (cnfPath == nullptr || head == nullptr) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  CSSM_DATA content{};
  // Any read failure becomes this one code, while TI_GetDllList passes the code of the file read
  // on.
  if (T_ReadFile(ctx, cnfPath, &content) != T_OK) return TI_SetResult(ctx, T_ERR_PKCS11_CONF);
  // Upper case applies to the whole text, so display names and module file names come out in upper
  // case too.
  const std::string upper = tk::text::upper_ascii(
      std::string_view(reinterpret_cast<const char*>(content.Data), content.Length));
  T_Free(ctx, content.Data);
  // text borrows the buffer of upper, which must stay unchanged until the last section has been
  // read.
  CSSM_DATA text{static_cast<uint32_t>(upper.size()),
                 reinterpret_cast<uint8_t*>(const_cast<char*>(upper.data()))};
  int rc = T_OK;
  const auto list = values_of(cm, &text, "[PKCS#11.DRIVER]", &rc);
  if (rc != T_OK) return TI_SetResult(ctx, rc);
  // Further lines of the section are ignored. Without a name the old driver list stays in place.
  const auto names = split_blanks(list.front());
  if (names.empty()) return TI_SetResult(ctx, T_OK);
  // The old list is gone from here on. An error in the loop leaves the drivers added so far in
  // *head, still to be freed by the caller.
  TI_FreePkcs11Drivers(cm, *head);
  *head = nullptr;
  for (const std::string& name : names) {
    const auto values = values_of(cm, &text, "[" + name + "]", &rc);
    if (rc == T_OK) rc = add_driver(ctx, head, name, values);
    if (rc != T_OK) return TI_SetResult(ctx, rc);
  }
  return TI_SetResult(ctx, T_OK);
}

void TI_FreePkcs11Drivers(T_CERTMGR_CONTEXT* cm, T_PKCS11_DRIVER* head) {
  T_CONTEXT* ctx = owner_of(cm);
  while (head != nullptr) {
    // Read before the node is freed, as head->next is gone afterwards.
    T_PKCS11_DRIVER* next = head->next;
    T_Free(ctx, head->header);
    T_Free(ctx, head->displayName);
    T_Free(ctx, head->moduleFile);
    T_Free(ctx, head);
    head = next;
  }
}

// Gives the context's own list, not a copy; null without a certificate-manager context.
T_STRING_LIST* T_GetUsbDllList(T_CONTEXT* ctx) {
  T_CERTMGR_CONTEXT* cm = TI_CertMgrOf(ctx);
  return cm != nullptr ? cm->usbDllList : nullptr;
}

T_STRING_LIST* T_GetScDllList(T_CONTEXT* ctx) {
  T_CERTMGR_CONTEXT* cm = TI_CertMgrOf(ctx);
  return cm != nullptr ? cm->scDllList : nullptr;
}

int TI_GetLibraryPath(T_CONTEXT* ctx, const char* fileName, char** out) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  // An empty toolkit folder is refused as well, since the path would then begin with "\" and mean
  // the root of the current drive.
  if (fileName == nullptr || out == nullptr || !plain_file_name(fileName) ||
      ctx->toolkitFolder[0] == '\0')
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  *out = TI_CopyText(ctx, std::string(ctx->toolkitFolder) + "\\" + fileName);
  return TI_SetResult(ctx, *out == nullptr ? T_ERR_MEMORY : T_OK);
}
