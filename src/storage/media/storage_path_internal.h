// The two halves of T_GetFullFileName: the folder rules and the file-name
// rules of file media.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "env/context.h"
#include "storage/config/cm_context.h"
#include "storage/media/media_info.h"

namespace tk::media {

// A fixed text field of a record as a view, even when it fills the field.
template <std::size_t N>
std::string_view field_text(const char (&field)[N]) {
  return {field, strnlen(field, N)};
}

// The folder of an item (not yet created), normalised; may cut or clear
// the record's user folder. 0 or 40001.
int item_folder(T_CONTEXT* ctx, const T_CERTMGR_CONTEXT& cm, T_MEDIA_INFO& mi, int item,
                int storeClass, std::string& folder);

// The file name of an item in that folder (empty when no rule names it).
// 0, 40001, 40003 or 20001.
int item_file_name(T_CONTEXT* ctx, const T_MEDIA_INFO& mi, int item, int storeClass,
                   const std::string& folder, std::string& name);

// The organisation of a DN text (T_GetOrgFromDN); empty when it has none.
std::string org_of(T_CONTEXT* ctx, const std::string& dn);

}  // namespace tk::media
