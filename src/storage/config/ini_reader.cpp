/*
 * Reads a section of INI text held in memory into the record type that a mode selects, or copies
 * the values of a list section into an array. The text is split into lines, a section filter picks
 * the relevant ones, and a reader for the mode matches them against its key table and stores the
 * values. Lines and values are views into the caller's content, which must stay unchanged during
 * the call, while the records receive copies. Fields without a line are not touched, so a caller
 * sets defaults beforehand.
 */
#include "storage/config/ini_reader.h"

#include <array>
#include <cstring>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/strings.h"
#include "storage/config/cm_context.h"
#include "storage/config/config_keys_internal.h"
#include "storage/config/ini_sections_internal.h"
#include "storage/config/media_records_internal.h"
#include "storage/config/path_macro.h"
#include "storage/config/result_codes.h"
#include "storage/config/text_copy.h"
#include "storage/config/text_lines.h"

namespace {

using tk::config::ConfigKey;
using tk::config::FieldKind;

// Wraps the name because match_key expects elements with a member called name.
struct NamedKey {
  const char* name;
};

// read_ca uses these positions: 5 and 7 are numbers, the others index its array of text pointers.
// A change of order must be made there too.
constexpr std::array<NamedKey, 8> kCaKeys = {{{"CA_KEY"},
                                              {"CA_NAME"},
                                              {"CA_DN"},
                                              {"CA_CTLDN"},
                                              {"CA_DS_IP"},
                                              {"CA_DS_PORT"},
                                              {"CA_DS_BASEDN"},
                                              {"CA_ISPUBLIC"}}};
// Shared by the media list and the common path reader, which both use the positions as case
// numbers: 0 for MID, 2 for MPATH.
constexpr std::array<NamedKey, 4> kMediaKeys = {{{"MID"}, {"MNAME"}, {"MPATH"}, {"MPATHTYPE"}}};
// In the order of the fields and sizes arrays in read_dir_bind.
constexpr std::array<NamedKey, 5> kBindKeys = {{{"DS_DEFAULT_BIND"},
                                                {"DS_CUSTOMER_BINDDN"},
                                                {"DS_CUSTOMER_PASSWORD"},
                                                {"DS_FALLBACK_HOST"},
                                                {"DS_ANONYMOUS_BIND"}}};

// Position of the longest key that begins the line, -1 when none does. "MPATHTYPE=..." begins with
// both MPATH (5 characters) and MPATHTYPE (9), and gives 3, not 2.
template <std::size_t N>
int key_index(const std::array<NamedKey, N>& keys, std::string_view line) {
  const NamedKey* k = tk::config::match_key(std::span<const NamedKey>(keys), line, false);
  return k == nullptr ? -1 : static_cast<int>(k - keys.data());
}

// An unknown keyword stores -1 over the earlier code. A key of kind none is recognised but its
// value is dropped.
void store_config(T_CONFIG_COMMON* rec, const ConfigKey& key, std::string_view value) {
  switch (key.kind) {
    case FieldKind::text:
      TI_CopyIntoField(tk::config::text_field(rec, key), key.size, value);
      break;
    case FieldKind::number:
      *tk::config::number_field(rec, key) = tk::text::leading_int(value);
      break;
    case FieldKind::keyword:
      *tk::config::number_field(rec, key) = tk::config::keyword_code(*key.table, value);
      break;
    case FieldKind::none:
      break;
  }
}

// Lines are applied in file order, so the last of several lines with the same key decides, except
// that a text too long for its field changes nothing.
int read_config(const std::vector<std::string_view>& lines, T_CONFIG_COMMON* rec) {
  for (std::string_view line : lines) {
    const ConfigKey* key = tk::config::match_key(tk::config::config_keys(), line, false);
    if (key != nullptr) store_config(rec, *key, tk::config::line_value(line));
  }
  return T_OK;
}

int read_ca(T_CONTEXT* ctx, const std::vector<std::string_view>& lines, T_CA_RECORD* rec) {
  // The null entry holds place 5, the port, so that CA_DS_BASEDN keeps index 6. The array ends
  // there: 5 and 7 must be handled before texts[k] is reached.
  char** texts[] = {&rec->caKey,  &rec->caName, &rec->caDn,    &rec->ctlDn,
                    &rec->dsHost, nullptr,      &rec->dsBaseDn};
  for (std::string_view line : lines) {
    const int k = key_index(kCaKeys, line);
    const std::string_view value = tk::config::line_value(line);
    if (k == 5) {
      rec->dsPort = tk::text::leading_int(value);
    } else if (k == 7) {
      rec->isPublic = tk::text::leading_int(value);
    } else if (k >= 0 && TI_ReplaceText(ctx, texts[k], value) != T_OK) {
      // Texts replaced before the failure stay in rec and remain the caller's to free.
      return T_ERR_MEMORY;
    }
  }
  return T_OK;
}

// A name, path or path type line carries no medium of its own; its place in the file ties it to
// one, so the lines go to the builder in file order. finish() runs once after the last line and
// supplies the result, but is not reached after an error.
int read_media(T_CERTMGR_CONTEXT* cm, const std::vector<std::string_view>& lines, int mode,
               T_MEDIA_NODE* head) {
  tk::config::MediaListBuilder builder(cm, head, mode == T_INI_CA_MEDIA);
  for (std::string_view line : lines) {
    const int k = key_index(kMediaKeys, line);
    const std::string_view value = tk::config::line_value(line);
    int rc = T_OK;
    switch (k) {
      case 0:
        rc = builder.start(tk::config::medium_code(value));
        break;
      case 1:
        rc = builder.name(value);
        break;
      case 2:
        rc = builder.path(value);
        break;
      case 3:
        builder.path_type(tk::config::keyword_code(tk::config::kPathTypeWords, value));
        break;
      default:
        break;
    }
    if (rc != T_OK) return rc;
  }
  return builder.finish();
}

int read_common_path(T_CERTMGR_CONTEXT* cm, const std::vector<std::string_view>& lines,
                     T_COMMON_PATH* out) {
  for (std::string_view line : lines) {
    const int k = key_index(kMediaKeys, line);
    const std::string value(tk::config::line_value(line));
    if (k == 0) {
      const int code = tk::config::medium_code(value);
      // Code 14 is stored as T_CONFIG_KIND_FILE; other codes go in unchanged, including the -1 of
      // an unknown word.
      out->kind = code == 14 ? T_CONFIG_KIND_FILE : code;
    } else if (k == 2) {
      char* expanded = nullptr;
      // An empty value skips the macro expansion and clears the path. Whatever code a failed
      // expansion gives, the caller sees T_ERR_MEMORY.
      if (!value.empty() && T_ExpandPathMacro(cm, value.c_str(), 0, 1, &expanded) != T_OK)
        return T_ERR_MEMORY;
      TI_CopyIntoField(out->path, sizeof out->path, expanded != nullptr ? expanded : "");
      T_Free(cm->owner, expanded);
    }
  }
  return T_OK;
}

void read_dir_bind(const std::vector<std::string_view>& lines, T_DIR_BIND_INFO* out) {
  // fields and sizes run parallel to kBindKeys, so one index selects the key, its buffer and the
  // limit of the copy.
  char* fields[] = {out->defaultBind, out->customerBindDn, out->customerPassword,
                    out->fallbackHost, out->anonymousBind};
  const std::size_t sizes[] = {sizeof out->defaultBind, sizeof out->customerBindDn,
                               sizeof out->customerPassword, sizeof out->fallbackHost,
                               sizeof out->anonymousBind};
  for (std::string_view line : lines) {
    const int k = key_index(kBindKeys, line);
    if (k >= 0) TI_CopyIntoField(fields[k], sizes[k], tk::config::line_value(line));
  }
}

}  // namespace

int TI_GetSectionInfoFromIniContent(T_CERTMGR_CONTEXT* cm, const CSSM_DATA* content,
                                    const char* section, int mode, void* out) {
  // Without a manager there is no context to store a result in, so the code is just returned.
  if (cm == nullptr) return T_ERR_NO_CONTEXT;
  T_CONTEXT* ctx = cm->owner;
  if (content == nullptr || content->Data == nullptr || content->Length == 0 ||
      section == nullptr || out == nullptr || mode < T_INI_CONFIG || mode > T_INI_DIR_BIND)
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  const auto all = tk::config::split_lines(tk::config::content_text(content));
  const auto lines = tk::config::section_lines(all, section, mode);
  int rc = T_OK;
  // The mode alone decides what out is cast to; nothing checks that the caller passed the matching
  // type.
  switch (mode) {
    case T_INI_CONFIG:
      rc = read_config(lines, static_cast<T_CONFIG_COMMON*>(out));
      break;
    case T_INI_CA:
      rc = read_ca(ctx, lines, static_cast<T_CA_RECORD*>(out));
      break;
    case T_INI_CA_MEDIA:
    case T_INI_MEDIA:
      rc = read_media(cm, lines, mode, static_cast<T_MEDIA_NODE*>(out));
      break;
    case T_INI_COMMON_PATH:
      rc = read_common_path(cm, lines, static_cast<T_COMMON_PATH*>(out));
      break;
    // Just T_INI_DIR_BIND arrives here, as the range check has refused modes outside the list.
    default:
      read_dir_bind(lines, static_cast<T_DIR_BIND_INFO*>(out));
      break;
  }
  return TI_SetResult(ctx, rc);
}

// *values and *count are set on success alone. A caller that starts them at null and 0, as
// values_of does, can pass them to TI_FreeSectionValues after a failure too.
int TI_GetSectionValues(T_CERTMGR_CONTEXT* cm, const CSSM_DATA* content, const char* header,
                        char*** values, int* count) {
  T_CONTEXT* ctx = cm != nullptr ? cm->owner : nullptr;
  if (content == nullptr || content->Data == nullptr || header == nullptr || values == nullptr ||
      count == nullptr)
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  const auto lines = tk::config::list_section_lines(
      tk::config::split_lines(tk::config::content_text(content)), header);
  if (lines.empty()) return TI_SetResult(ctx, T_ERR_NO_SECTION);
  auto** out = static_cast<char**>(
      T_Alloc(ctx, static_cast<uint32_t>(lines.size()), static_cast<uint32_t>(sizeof(char*))));
  if (out == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out[i] = TI_CopyText(ctx, tk::config::line_value(lines[i]));
    if (out[i] == nullptr) {
      // i, not the full size: entries 0 to i - 1 hold texts, while entry i is null and later ones
      // were not filled.
      TI_FreeSectionValues(cm, out, static_cast<int>(i));
      return TI_SetResult(ctx, T_ERR_MEMORY);
    }
  }
  *values = out;
  *count = static_cast<int>(lines.size());
  return TI_SetResult(ctx, T_OK);
}

// Gives 0 both for a missing section and for one without lines. The context is not used and no
// result is stored.
int TI_CountSectionLines(T_CERTMGR_CONTEXT*, const CSSM_DATA* content, const char* header) {
  if (content == nullptr || header == nullptr) return -1;
  return static_cast<int>(tk::config::list_section_lines(
                              tk::config::split_lines(tk::config::content_text(content)), header)
                              .size());
}

// count must be the number returned with the array. The texts go first, because the array holds
// the last pointers to them.
void TI_FreeSectionValues(T_CERTMGR_CONTEXT* cm, char** values, int count) {
  T_CONTEXT* ctx = cm != nullptr ? cm->owner : nullptr;
  if (values == nullptr) return;
  for (int i = 0; i < count; ++i) T_Free(ctx, values[i]);
  T_Free(ctx, values);
}
