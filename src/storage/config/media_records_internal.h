// Building a media list from the records of a media section.
#pragma once

#include <string_view>

#include "env/context.h"
#include "storage/config/ca_list.h"

namespace tk::config {

// Records start at a "MID" line; a record that received no MNAME, MPATH or
// MPATHTYPE line is replaced by the next MID. Finished records without a
// kind, or with neither name nor path, are dropped; the others are appended
// to the list (into the head while it is empty).
class MediaListBuilder {
 public:
  MediaListBuilder(T_CERTMGR_CONTEXT* cm, T_MEDIA_NODE* head, bool ca_list)
      : cm_(cm), head_(head), ca_list_(ca_list) {}
  ~MediaListBuilder();
  MediaListBuilder(const MediaListBuilder&) = delete;
  MediaListBuilder& operator=(const MediaListBuilder&) = delete;

  int start(int medium_code);
  int name(std::string_view text);
  int path(std::string_view text);  // macros expanded, "%FLOPPYDRIVE%" to nothing
  void path_type(int code);
  // Finishes the last record: 0 or 20006.
  int finish();

 private:
  int close_record();
  void reset();

  T_CERTMGR_CONTEXT* cm_;
  T_MEDIA_NODE* head_;
  bool ca_list_;
  T_MEDIA_NODE rec_{};
  bool touched_ = false;
};

// Appends a node holding the given fields (name and path taken over) to a
// list: into the head while the head has no name, path or next.
int append_media_node(T_CERTMGR_CONTEXT* cm, T_MEDIA_NODE* head, T_MEDIA_NODE& fields);

}  // namespace tk::config
