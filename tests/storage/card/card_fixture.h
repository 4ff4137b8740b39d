// Started toolkits with the stand-in card or token library loaded on a
// store folder of their own, and the stand-in's test hooks.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "env/alloc.h"
#include "plat/dynlib.h"
#include "storage/card/sc_library.h"
#include "storage/config/cm_context.h"
#include "storage/media/media_fixture.h"
#include "storage/media/media_items.h"
#include "storage/token/token_library.h"

namespace tk_test {

inline std::string library_in(const char* folder, const char* name) {
#ifdef _WIN32
  return native_path(folder) + "\\" + name;
#else
  return native_path(folder) + "/" + name;
#endif
}

// Wraps the bytes without copying them, so the vector must outlive the view and keep its size. The
// const_cast is only for calls that read their input; never pass a view as an output buffer.
inline CSSM_DATA view(const Bytes& b) {
  return CSSM_DATA{static_cast<uint32_t>(b.size()), const_cast<uint8_t*>(b.data())};
}

// Values wrap at 256: pattern(3, 250) gives 250, 1, 8. The same size and seed give the same bytes,
// so tests can rebuild the expected data instead of keeping it.
inline Bytes pattern(std::size_t n, uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// A stand-in library with its hooks, prefixed "SC_STANDIN_" or "KEY_STANDIN_".
class StandIn {
 public:
  StandIn(tk::config::LibrarySlot& slot, std::string prefix)
      : slot_(slot), prefix_(std::move(prefix)) {}

  // Joins prefix and name, so "Setup" is looked up as "SC_STANDIN_Setup". The lookup is repeated
  // on every call and follows whatever module the slot holds at that moment. The cast is
  // unchecked: Fn has to match the exported function's signature exactly.
  template <typename Fn>
  Fn hook(const char* name) const {
    auto fn = reinterpret_cast<Fn>(plat::library_symbol(slot_.module(), (prefix_ + name).c_str()));
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }
  void setup(const std::string& folder, const char* pin) const {
    hook<void (*)(const char*, const char*)>("Setup")(folder.c_str(), pin);
  }
  void force(const char* entry, int answer) const {
    hook<void (*)(const char*, int)>("Force")(entry, answer);
  }
  void claim_length(long n) const { hook<void (*)(long)>("ClaimLength")(n); }
  void set_present(bool present) const { hook<void (*)(int)>("SetPresent")(present ? 1 : 0); }
  // The text is copied into a string, so a later clear_calls cannot change a result already taken.
  std::string calls() const { return hook<const char* (*)()>("Calls")(); }
  void clear_calls() const { hook<void (*)()>("ClearCalls")(); }
  std::string pin() const { return hook<const char* (*)()>("Pin")(); }

 private:
  tk::config::LibrarySlot& slot_;
  std::string prefix_;
};

// A started toolkit with a stand-in library loaded on an empty store.
class DeviceFixture : public ::testing::Test {
 protected:
  void load_card(const char* folder = SC_STANDIN_DIR) {
    // The load must succeed before setup, which finds its hook in the loaded module. A failed
    // ASSERT leaves only this function, but when it is called from SetUp, the test body is skipped
    // too.
    ASSERT_EQ(TI_LoadSmartCardLibrary(tk_.cm(), library_in(folder, "SmartCard.dll").c_str()), 0);
    card_.setup(store_.path(), "1234");
  }
  void load_token() {
    ASSERT_EQ(TI_LoadTokenLibrary(tk_.cm(), library_in(KEY_STANDIN_DIR, "TravoSKey.dll").c_str()),
              0);
    token_.setup(store_.path(), "1234");
  }
  // Both slots outlive the fixture, so both are unloaded whichever one the test filled; the answer
  // for an empty slot is ignored.
  void TearDown() override {
    TI_UnloadSmartCardLibrary();
    TI_UnloadTokenLibrary();
  }

  // Item operations on the record mi_.
  int read(int item, Bytes* out) {
    // Starts with no buffer and takes the one the call supplies, so the bytes are copied out
    // before T_Free releases it.
    CSSM_DATA data{0, nullptr};
    const int rc = T_ReadMediaItem(tk_.get(), &mi_, item, 1, &data);
    out->assign(data.Data, data.Data + data.Length);
    T_Free(nullptr, data.Data);
    return rc;
  }
  int write(int item, const Bytes& data) {
    const CSSM_DATA d = view(data);
    return T_WriteMediaItem(tk_.get(), &mi_, item, 1, &d);
  }

  // An object of the store, as the stand-in keeps it.
  Bytes stored(const std::string& name) const {
    Bytes out;
    plat::read_file(store_.file(name + ".bin"), out);
    return out;
  }
  bool has(const std::string& name) const {
    Bytes out;
    return plat::read_file(store_.file(name + ".bin"), out) == plat::FileStatus::ok;
  }
  // Writes straight into the store folder, past the library, so the call log stays untouched.
  void keep(const std::string& name, const Bytes& data) const {
    ASSERT_EQ(plat::write_file(store_.file(name + ".bin"), data), plat::FileStatus::ok);
  }

  StartedToolkit tk_;
  TempDir store_;
  T_MEDIA_INFO mi_{};
  StandIn card_{TI_SmartCardLibrary(), "SC_STANDIN_"};
  StandIn token_{TI_TokenLibrary(), "KEY_STANDIN_"};
};

}  // namespace tk_test
