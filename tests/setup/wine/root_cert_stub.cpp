// A stand-in for the root-certificate library "Setup.ini" names: it starts
// as an accredited-PKI context, has no root certificate of its own (source
// 1), obtains one from source 2, accepts it without a dialog, and writes
// every call to "<Windows>\temp\tk_root_stub.log" for the installer test.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

struct CertData {
  uint32_t length;
  uint8_t* data;
};

struct Record {
  char unused[20];
  char pki_type[16];
};
Record g_record = {{}, "NPKI"};

void log_line(const char* what, const char* text) {
  char path[MAX_PATH];
  GetWindowsDirectoryA(path, MAX_PATH);
  std::strcat(path, "\\temp\\tk_root_stub.log");
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s%s\n", what, text);
    std::fclose(f);
  }
}

}  // namespace

extern "C" {

__declspec(dllexport) int T_MVEInit(void* ctx, const char* ini) {
  log_line("init ", ini);
  Record* record = &g_record;
  std::memcpy(static_cast<char*>(ctx) + sizeof(void*), &record, sizeof(record));
  return 0;
}

__declspec(dllexport) int T_GetRootCert(void*, int kind, int source, CertData* cert) {
  char text[32];
  std::snprintf(text, sizeof(text), "%d %d", kind, source);
  log_line("get ", text);
  if (source != 2) return 1;
  cert->data = static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED, 4));
  std::memcpy(cert->data, "CERT", 4);
  cert->length = 4;
  return 0;
}

__declspec(dllexport) int T_ShowBoxCheckValidRootCert(void*, CertData* cert) {
  log_line("box ", cert->length == 4 ? "CERT" : "?");
  return 0;
}

__declspec(dllexport) int T_SaveRootCert(void*, CertData* cert) {
  char text[8] = {};
  std::memcpy(text, cert->data, cert->length < 7 ? cert->length : 7);
  log_line("save ", text);
  return 0;
}

__declspec(dllexport) void T_MVETerm(void*) { log_line("term", ""); }

}  // extern "C"
