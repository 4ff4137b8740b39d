/*
 * Moves whole card files between the caller's buffers and the card, choosing the route by the
 * context's directPcsc flag. Direct mode passes the call on to the PC/SC functions; library mode
 * looks the name up in a table that gives the entry points, the fallback name and the size to
 * clear. A failed library call is tried once more under the fallback name, if there is one.
 * Clearing is a write of zero bytes and takes the same route.
 */
#include "storage/card/card_files.h"

#include <string_view>
#include <vector>

#include "storage/card/direct_card.h"
#include "storage/card/sc_library.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"

namespace {

struct CardFile {
  std::string_view name;
  const char* fallback;  // null: none
  uint32_t size;         // bytes written when the file is cleared
  T_SC_ENTRY get;
  T_SC_ENTRY put;
};

constexpr CardFile kFiles[] = {
    {"F303", "EF03", 728, TSC_GET_FILE_SIGN, TSC_PUT_FILE_SIGN},
    {"F304", "EF04", 1456, TSC_GET_FILE_SIGN, TSC_PUT_FILE_SIGN},
    {"F305", "EF05", 42, TSC_GET_FILE_SIGN, TSC_PUT_FILE_SIGN},
    {"F403", "EF06", 728, TSC_GET_FILE_KM, TSC_PUT_FILE_KM},
    {"F404", "EF07", 1456, TSC_GET_FILE_KM, TSC_PUT_FILE_KM},
    {"F301", nullptr, 312, TSC_GET_FILE, TSC_PUT_FILE},
    {"F401", nullptr, 312, TSC_GET_FILE, TSC_PUT_FILE},
    {"F302", nullptr, 12, TSC_GET_FILE, TSC_PUT_FILE},
    {"F402", nullptr, 12, TSC_GET_FILE, TSC_PUT_FILE},
    {"F405", nullptr, 42, TSC_GET_FILE, TSC_PUT_FILE},
};

// Files outside the set go through the plain calls and have no fallback.
constexpr CardFile kOtherFile = {"", nullptr, 0, TSC_GET_FILE, TSC_PUT_FILE};

const CardFile& card_file(std::string_view name) {
  for (const CardFile& f : kFiles)
    if (f.name == name) return f;
  // A name outside the table has size 0, so TI_ClearCardFile refuses it in library mode.
  return kOtherFile;
}

template <typename Fn>
Fn sc_entry(T_SC_ENTRY which) {
  return reinterpret_cast<Fn>(TI_SmartCardLibrary().entry(which));
}

// One library read into the caller's buffer, held to its capacity.
bool library_read(T_SC_ENTRY which, int port, const char* file, const char* pin, CSSM_DATA* out,
                  uint32_t capacity) {
  const auto get = sc_entry<TSC_GetFileFn>(which);
  if (get == nullptr) return false;
  out->Length = capacity;
  // A negative answer and a length above the capacity both count as failure; Length becomes 0 so
  // that no stale size is taken for data.
  if (get(port, file, pin, out) < 0 || out->Length > capacity) {
    out->Length = 0;
    return false;
  }
  return true;
}

int library_write(T_SC_ENTRY which, int port, const char* file, const char* pin,
                  const CSSM_DATA* data) {
  const auto put = sc_entry<TSC_PutFileFn>(which);
  return put != nullptr ? put(port, file, pin, data) : -1;
}

}  // namespace

int TI_ReadCardFile(T_CERTMGR_CONTEXT* cm, int port, const char* file, const char* pin,
                    CSSM_DATA* out) {
  if (cm == nullptr || file == nullptr || out == nullptr || out->Data == nullptr) return -1;
  if (cm->directPcsc != 0) return TI_DirectReadCardFile(cm, file, pin, out) == 0 ? 0 : -1;
  // Kept aside because a failed first read can leave Length at 0, while the fallback needs the
  // full capacity again.
  const uint32_t capacity = out->Length;
  const CardFile& f = card_file(file);
  if (library_read(f.get, port, file, pin, out, capacity)) return 0;
  if (f.fallback == nullptr) return -1;
  return library_read(TSC_GET_FILE, port, f.fallback, pin, out, capacity) ? 0 : -1;
}

int TI_WriteCardFile(T_CERTMGR_CONTEXT* cm, int port, const char* file, const char* pin,
                     const CSSM_DATA* data) {
  if (cm == nullptr || file == nullptr || data == nullptr) return -1;
  if (cm->directPcsc != 0) return TI_DirectWriteCardFile(cm, file, pin, data);
  const CardFile& f = card_file(file);
  const int rc = library_write(f.put, port, file, pin, data);
  // Zero and positive answers both end the write here; a negative one, which also stands for a
  // missing entry point, leads to the fallback.
  if (rc >= 0) return rc;
  if (f.fallback == nullptr) return -1;
  return library_write(TSC_PUT_FILE, port, f.fallback, pin, data);
}

int TI_ClearCardFile(T_CERTMGR_CONTEXT* cm, int port, const char* file, const char* pin) {
  if (cm == nullptr) return T_ERR_MEDIA_CONTEXT;
  if (file == nullptr) return -1;
  // Library mode takes the size from the table, for example 728 zero bytes for F303; direct mode
  // asks the card over a connection of its own, before the write opens another.
  const int size = cm->directPcsc != 0 ? TI_DirectReadRecordLength(cm, file, pin)
                                       : static_cast<int>(card_file(file).size);
  if (size <= 0) return -1;
  std::vector<uint8_t> zeros(static_cast<std::size_t>(size));
  const CSSM_DATA data{static_cast<uint32_t>(size), zeros.data()};
  return TI_WriteCardFile(cm, port, file, pin, &data);
}
