// What the stand-in card and token libraries share: objects kept as files
// of one folder, a PIN, answers forced by tests and a log of the calls.
// Header-only: each stand-in is a library of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#define STANDIN_EXPORT extern "C" __declspec(dllexport)
#else
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

struct CSSM_DATA {
  uint32_t Length;
  uint8_t* Data;
};

namespace standin {

struct Store {
  std::string folder;
  std::string pin = "1234";
  bool present = true;
  std::map<std::string, int> forced;  // entry name -> answer
  long claimedLength = -1;            // a length the next read reports, or -1
  std::string calls;

  std::string path(const std::string& name) const {
#ifdef _WIN32
    return folder + "\\" + name + ".bin";
#else
    return folder + "/" + name + ".bin";
#endif
  }

  // Logs the call; true with *answer set when a test forced its answer.
  bool called(const char* entry, const std::string& argument, int* answer) {
    calls += std::string(entry) + (argument.empty() ? "" : " " + argument) + ";";
    const auto it = forced.find(entry);
    if (it == forced.end()) return false;
    *answer = it->second;
    return true;
  }

  bool load(const std::string& name, std::vector<uint8_t>& out) const {
    std::FILE* f = std::fopen(path(name).c_str(), "rb");
    if (f == nullptr) return false;
    out.clear();
    uint8_t chunk[512];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
      out.insert(out.end(), chunk, chunk + n);
    std::fclose(f);
    return true;
  }

  bool save(const std::string& name, const uint8_t* data, uint32_t length) const {
    std::FILE* f = std::fopen(path(name).c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = length == 0 || std::fwrite(data, 1, length, f) == length;
    return std::fclose(f) == 0 && ok;
  }

  // Copies an object into the caller's buffer, held to its capacity
  // (out->Length on the way in), unless a test claims another length.
  int give(const std::vector<uint8_t>& object, CSSM_DATA* out) {
    if (claimedLength >= 0) {
      out->Length = static_cast<uint32_t>(claimedLength);
      claimedLength = -1;
      return 0;
    }
    if (object.size() > out->Length) return -4;
    if (!object.empty()) std::memcpy(out->Data, object.data(), object.size());
    out->Length = static_cast<uint32_t>(object.size());
    return 0;
  }
};

}  // namespace standin

// The test hooks of a stand-in whose store is `store`, named PREFIX##Setup
// and so on.
#define STANDIN_HOOKS(PREFIX, store)                                                     \
  STANDIN_EXPORT void PREFIX##Setup(const char* folder, const char* pin) {               \
    store = standin::Store{};                                                            \
    store.folder = folder;                                                               \
    store.pin = pin;                                                                     \
  }                                                                                      \
  STANDIN_EXPORT void PREFIX##Force(const char* entry, int answer) {                     \
    store.forced[entry] = answer;                                                        \
  }                                                                                      \
  STANDIN_EXPORT void PREFIX##ClaimLength(long length) { store.claimedLength = length; } \
  STANDIN_EXPORT void PREFIX##SetPresent(int present) { store.present = present != 0; }  \
  STANDIN_EXPORT const char* PREFIX##Calls() { return store.calls.c_str(); }             \
  STANDIN_EXPORT void PREFIX##ClearCalls() { store.calls.clear(); }                      \
  STANDIN_EXPORT const char* PREFIX##Pin() { return store.pin.c_str(); }
