// The root-certificate library named in "Setup.ini", bound by name.
#include <cstdint>
#include <cstring>
#include <string>

#include "setup/win32/win32_platform.h"

namespace setup::win32 {
namespace {

// The library's {length, data} pair; the data is the library's to allocate
// and ours to free with GlobalFree.
struct CertData {
  uint32_t length;
  uint8_t* data;
};

using InitFn = int(__cdecl*)(void* ctx, const char* ini);
using GetFn = int(__cdecl*)(void* ctx, int kind, int source, CertData* cert);
using CertFn = int(__cdecl*)(void* ctx, CertData* cert);
using TermFn = void(__cdecl*)(void* ctx);

template <typename F>
F bind(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

class BoundLibrary final : public RootCertLibrary {
 public:
  explicit BoundLibrary(HMODULE module)
      : module_(module),
        init_(bind<InitFn>(module, "T_MVEInit")),
        get_(bind<GetFn>(module, "T_GetRootCert")),
        box_(bind<CertFn>(module, "T_ShowBoxCheckValidRootCert")),
        save_(bind<CertFn>(module, "T_SaveRootCert")),
        term_(bind<TermFn>(module, "T_MVETerm")) {}
  ~BoundLibrary() override { FreeLibrary(module_); }

  bool complete() const override { return init_ && get_ && box_ && save_ && term_; }
  int init(const std::string& ini) override {
    started_ = true;
    return init_(context_, ini.c_str());
  }
  // The context's second word points to a record whose text at byte 20 is
  // the PKI type.
  std::string pki_type() const override {
    const char* record = nullptr;
    std::memcpy(&record, context_ + sizeof(void*), sizeof(record));
    if (record == nullptr) return {};
    return std::string(record + 20, strnlen(record + 20, 16));
  }
  int get_root_cert(int source) override { return get_(context_, 7, source, &cert_); }
  int show_check_box() override { return box_(context_, &cert_); }
  int save() override { return save_(context_, &cert_); }
  void term() override {
    if (cert_.data != nullptr) GlobalFree(cert_.data);
    cert_ = {};
    if (started_) term_(context_);
  }

 private:
  HMODULE module_;
  InitFn init_;
  GetFn get_;
  CertFn box_;
  CertFn save_;
  TermFn term_;
  alignas(8) char context_[1044] = {};
  CertData cert_ = {};
  bool started_ = false;
};

}  // namespace

// The file is opened so that nobody may write, rename or delete it while
// the handle lives; its bytes are read and vouched for through the handle,
// and the library is loaded while the handle still holds the file.
std::unique_ptr<RootCertLibrary> Win32Platform::load_root_cert_library(const std::string& path,
                                                                      const Vouch& vouch) {
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  std::string contents;
  char buffer[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0)
    contents.append(buffer, got);
  HMODULE module = nullptr;
  if (ok && vouch(contents)) module = LoadLibraryA(path.c_str());
  CloseHandle(file);
  if (module == nullptr) return nullptr;
  return std::make_unique<BoundLibrary>(module);
}

}  // namespace setup::win32
