// The configuration readers: "AxMOVRA.ini" and "Setup.ini".
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "env/cssm_data.h"
#include "file_fuzz_targets.h"
#include "plat/file.h"
#include "setup/setup_ini.h"
#include "storage/config/cm_context.h"
#include "storage/config/config_common.h"
#include "storage/config/config_store.h"
#include "storage/config/ini_reader.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"

namespace file_fuzz {

void require(bool condition) {
  if (!condition) std::abort();
}

namespace {

struct Readers {
  tk_test::ContextPtr ctx = tk_test::open_context();
  T_CERTMGR_CONTEXT cm{};
  tk_test::TempDir folder;
  Readers() { cm.owner = ctx.get(); }
};

Readers& readers() {
  static Readers r;
  return r;
}

bool read_record(Readers& r, CSSM_DATA* content, T_CONFIG_COMMON& rec) {
  std::memset(&rec, 0, sizeof rec);
  return TI_GetSectionInfoFromIniContent(&r.cm, content, "CONFIG_COMMON", T_INI_CONFIG, &rec) == 0;
}

// Writes rec into the file at path and reads it back (false when the
// writer refuses).
bool write_and_read(Readers& r, const std::string& path, const T_CONFIG_COMMON& rec,
                    std::vector<uint8_t>& written, T_CONFIG_COMMON& reread) {
  if (TI_WriteConfigFile(r.ctx.get(), path.c_str(), &rec) != 0) return false;
  require(plat::read_file(path, written) == plat::FileStatus::ok);
  CSSM_DATA again{static_cast<uint32_t>(written.size()), written.data()};
  require(read_record(r, &again, reread));
  return true;
}

// The writer gives a keyword code without a word its table's default word,
// so the first write may change the record; from then on writing and
// reading are a fixed point: the same record and the same file.
void writer_reaches_a_fixed_point(Readers& r, const uint8_t* data, std::size_t size,
                                  const T_CONFIG_COMMON& rec) {
  const std::string path = r.folder.file("AxMOVRA.ini");
  require(plat::write_file(path, {data, size}) == plat::FileStatus::ok);
  std::vector<uint8_t> first, second;
  T_CONFIG_COMMON once, twice;
  if (!write_and_read(r, path, rec, first, once)) return;
  require(write_and_read(r, path, once, second, twice));
  require(std::memcmp(&once, &twice, sizeof once) == 0);
  require(first == second);
}

void list_sections(Readers& r, CSSM_DATA* content) {
  for (const char* header : {"[CA_LIST]", "[MEDIA_LIST]", "[SCDLL_LIST]"}) {
    char** values = nullptr;
    int count = 0;
    if (TI_GetSectionValues(&r.cm, content, header, &values, &count) != 0) continue;
    require(values != nullptr && count > 0);
    for (int i = 0; i < count; ++i) require(values[i] != nullptr);
    TI_FreeSectionValues(&r.cm, values, count);
  }
}

}  // namespace

void axmovra_ini_one(const uint8_t* data, std::size_t size) {
  if (size == 0 || size > UINT32_MAX) return;
  Readers& r = readers();
  std::vector<uint8_t> text(data, data + size);
  CSSM_DATA content{static_cast<uint32_t>(size), text.data()};
  T_CONFIG_COMMON rec;
  if (read_record(r, &content, rec)) writer_reaches_a_fixed_point(r, data, size, rec);
  list_sections(r, &content);
}

namespace {

// Every key the key list names is found by the value look-up. The system's
// profile calls read text, so a NUL inside a line has no meaning there.
void views_agree(const setup::IniFile& ini) {
  // A value may equal any one fallback; a found key answers both alike.
  for (const auto& section : ini.section_name_array())
    for (const auto& key : ini.key_name_array(section))
      require(ini.get_string(section, key, "a") == ini.get_string(section, key, "b"));
}

}  // namespace

void setup_ini_one(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  setup::IniFile ini;
  ini.set_text(text);
  if (text.find('\0') == std::string_view::npos) views_agree(ini);

  const setup::SpecialFolders folders{"C:\\Program Files", "C:\\Windows\\System32", "C:\\Windows",
                                      "C:\\Users\\me"};
  setup::SetupTables tables;
  const auto made = [](const std::string&) { return setup::FolderResult::created; };
  if (setup::load_setup_ini(ini, folders, tables, made) != setup::LoadResult::ok) return;
  for (const auto& folder : tables.folders_in_file_order)
    require(!folder.empty() && folder.back() == '\\');
}

}  // namespace file_fuzz
