/*
 * Collects the fields of one media record at a time and moves finished records into a linked list.
 * start closes the previous record, name, path and path_type fill the current one, and finish must
 * be called after the last, since the destructor frees a pending record without adding it.
 */
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "storage/config/cm_context.h"
#include "storage/config/media_records_internal.h"
#include "storage/config/path_macro.h"
#include "storage/config/text_copy.h"

namespace tk::config {

namespace {

constexpr int kRegistryCode = 2;
constexpr int kHardDisk = 14;
constexpr int kHardDisk2 = 15;

}  // namespace

int append_media_node(T_CERTMGR_CONTEXT* cm, T_MEDIA_NODE* head, T_MEDIA_NODE& fields) {
  T_CONTEXT* ctx = cm->owner;
  fields.next = nullptr;
  fields.signCertList = nullptr;
  fields.kmCertList = nullptr;
  if (head->name == nullptr && head->path == nullptr && head->next == nullptr) {
    *head = fields;
  } else {
    auto* node = static_cast<T_MEDIA_NODE*>(T_Alloc(ctx, 1, sizeof(T_MEDIA_NODE)));
    if (node == nullptr) return T_ERR_MEMORY;
    *node = fields;
    T_MEDIA_NODE* last = head;
    while (last->next != nullptr) last = last->next;
    last->next = node;
  }
  // The list now owns both texts. Clearing them here keeps the builder's later reset from freeing
  // them; on the memory error above they stay with the caller's record.
  fields.name = nullptr;
  fields.path = nullptr;
  return T_OK;
}

MediaListBuilder::~MediaListBuilder() { TI_FreeMediaNodeTexts(cm_, &rec_); }

void MediaListBuilder::reset() {
  TI_FreeMediaNodeTexts(cm_, &rec_);
  rec_ = T_MEDIA_NODE{};
  touched_ = false;
}

int MediaListBuilder::start(int medium_code) {
  if (touched_) {
    if (const int rc = close_record(); rc != T_OK) return rc;
  }
  reset();
  rec_.subKind = medium_code;
  rec_.kind = medium_code;
  // Code 2 becomes kind 2 with subKind 14, codes 14 and 15 become kind 1 and keep the code as
  // subKind, and other codes fill both fields.
  if (medium_code == kRegistryCode) rec_.subKind = kHardDisk;
  if (medium_code == kHardDisk || medium_code == kHardDisk2) rec_.kind = 1;
  return T_OK;
}

int MediaListBuilder::name(std::string_view text) {
  touched_ = true;
  return TI_ReplaceText(cm_->owner, &rec_.name, text);
}

int MediaListBuilder::path(std::string_view text) {
  touched_ = true;
  // Empty text is stored directly, because T_ExpandPathMacro rejects it with an error.
  if (text.empty()) return TI_ReplaceText(cm_->owner, &rec_.path, text);
  char* expanded = nullptr;
  const std::string raw(text);
  if (T_ExpandPathMacro(cm_, raw.c_str(), 0, 0, &expanded) != T_OK) return T_ERR_MEMORY;
  T_Free(cm_->owner, rec_.path);
  rec_.path = expanded;
  return T_OK;
}

void MediaListBuilder::path_type(int code) {
  touched_ = true;
  rec_.pathType = code;
}

int MediaListBuilder::close_record() {
  if (rec_.kind <= 0 || (rec_.name == nullptr && rec_.path == nullptr)) return T_OK;
  // A path type still zero or negative gets a default: 2 for registry media, otherwise 1 in a CA
  // list and 0 elsewhere.
  if (rec_.pathType <= 0) rec_.pathType = rec_.kind == T_MEDIA_REGISTRY ? 2 : (ca_list_ ? 1 : 0);
  return append_media_node(cm_, head_, rec_);
}

int MediaListBuilder::finish() {
  const int rc = close_record();
  reset();
  return rc;
}

}  // namespace tk::config
