// The smart-card library binding and the library-mode card files, against
// the stand-in "SmartCard.dll".
#include "storage/card/card_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_fixture.h"
#include "plat/message_box.h"
#include "storage/config/toolkit_start.h"

namespace {

using tk_test::Bytes;
using tk_test::pattern;
using tk_test::view;

class CardFiles : public tk_test::DeviceFixture {
 protected:
  // Every card_ hook is looked up in the loaded library, so loading has to come before anything a
  // test does with card_.
  void SetUp() override { load_card(); }

  // Reads a file into a buffer of `capacity` bytes.
  int read(const char* file, Bytes* out, uint32_t capacity = 3000, const char* pin = "1234") {
    // The length field works both ways: it carries the capacity in and the number of bytes read
    // out. On failure the buffer is emptied, so a test cannot mistake the zero fill for file
    // contents.
    out->assign(capacity, 0);
    CSSM_DATA data{capacity, out->data()};
    const int rc = TI_ReadCardFile(tk_.cm(), 3, file, pin, &data);
    out->resize(rc == 0 ? data.Length : 0);
    return rc;
  }
  int write(const char* file, const Bytes& data) {
    const CSSM_DATA d = view(data);
    return TI_WriteCardFile(tk_.cm(), 3, file, "1234", &d);
  }
};

TEST(CardLibrary, BindsByPathAndKeepsAnIncompleteLibrary) {
  // The binding lives in the slot behind TI_SmartCardLibrary(), not in this toolkit object. The
  // steps therefore depend on their order: nothing loaded, a complete library, then an incomplete
  // one.
  tk_test::StartedToolkit tk;
  // No product folder here: the default file does not load.
  EXPECT_EQ(TI_LoadSmartCardLibrary(tk.cm(), nullptr), -1);
  EXPECT_EQ(TI_SmartCardLibrary().module(), nullptr);
  EXPECT_EQ(TI_UnloadSmartCardLibrary(), -1);

  const std::string full = tk_test::library_in(SC_STANDIN_DIR, "SmartCard.dll");
  ASSERT_EQ(TI_LoadSmartCardLibrary(tk.cm(), full.c_str()), 0);
  // A second load returns 0 without looking at its path; this one names a different file and still
  // succeeds.
  EXPECT_EQ(TI_LoadSmartCardLibrary(tk.cm(), "C:\\elsewhere\\SmartCard.dll"), 0);  // already bound
  // The entry numbers double as slot indexes, so the loop relies on the enumerators running
  // without gaps from the first to the last named here.
  for (int e = TSC_GET_CUR_COM_PORT; e <= TSC_CHANGE_PASSWORD_EX; ++e)
    EXPECT_NE(TI_SmartCardLibrary().entry(static_cast<std::size_t>(e)), nullptr) << e;
  EXPECT_EQ(T_GetSmartCardPort(tk.get(), 1), 3);
  EXPECT_EQ(TI_UnloadSmartCardLibrary(), 0);
  EXPECT_EQ(TI_SmartCardLibrary().entry(TSC_GET_FILE), nullptr);

  // A library without TSC_ChangePasswordEX: -1, but it stays loaded.
  const std::string old = tk_test::library_in(SC_STANDIN_OLD_DIR, "SmartCard.dll");
  // A result of -1 does not mean that nothing is loaded. After an incomplete load the module still
  // has to be unloaded, and that unload returns 0.
  EXPECT_EQ(TI_LoadSmartCardLibrary(tk.cm(), old.c_str()), -1);
  EXPECT_NE(TI_SmartCardLibrary().module(), nullptr);
  EXPECT_EQ(TI_SmartCardLibrary().entry(TSC_CHANGE_PASSWORD_EX), nullptr);
  EXPECT_EQ(TI_UnloadSmartCardLibrary(), 0);
}

// The toolkit's stop frees the card library in either mode.
TEST(CardLibrary, TheStopUnloadsIt) {
  // Each pass starts its own toolkit, because the explicit T_MVETerm below ends the one in use.
  for (const int direct : {0, 1}) {
    SCOPED_TRACE(direct);
    tk_test::StartedToolkit tk;
    tk.cm()->directPcsc = direct;
    ASSERT_EQ(TI_LoadSmartCardLibrary(tk.cm(), tk_test::library_in(SC_STANDIN_DIR, "SmartCard.dll").c_str()), 0);
    T_MVETerm(tk.get());
    EXPECT_EQ(TI_SmartCardLibrary().module(), nullptr);
    EXPECT_EQ(TI_UnloadSmartCardLibrary(), -1) << "nothing left loaded";
  }
}

TEST(CardLibrary, WithoutTheLibraryEveryCallFails) {
  tk_test::StartedToolkit tk;
  uint8_t buffer[16];
  CSSM_DATA out{sizeof buffer, buffer};
  EXPECT_EQ(T_GetSmartCardPort(tk.get(), 1), -1);
  EXPECT_EQ(T_CheckSmartCard(tk.get(), 3), -1);
  EXPECT_EQ(T_ChangeSmartCardPin(tk.get(), 3, "1234", "5678"), -1);
  EXPECT_EQ(TI_ReadCardFile(tk.cm(), 3, "F304", "1234", &out), -1);
  EXPECT_EQ(TI_WriteCardFile(tk.cm(), 3, "F304", "1234", &out), -1);
  EXPECT_EQ(TI_ClearCardFile(tk.cm(), 3, "F304", "1234"), -1);
  // A null context has its own answer in this call, 40000, while the two T_ calls after it answer
  // -1 for null.
  EXPECT_EQ(TI_ClearCardFile(nullptr, 3, "F304", "1234"), 40000);
  EXPECT_EQ(T_CheckSmartCard(nullptr, 3), -1);
  EXPECT_EQ(T_VerifySmartCardPin(nullptr, "1234"), -1);
}

TEST_F(CardFiles, EachFileGoesThroughItsEntryPoint) {
  struct Case {
    const char* file;
    const char* entry;
  } cases[] = {
      {"F303", "TSC_GetFileSign"}, {"F304", "TSC_GetFileSign"}, {"F305", "TSC_GetFileSign"},
      {"F403", "TSC_GetFileKM"},   {"F404", "TSC_GetFileKM"},   {"F301", "TSC_GetFile"},
      {"F402", "TSC_GetFile"},
  };
  for (const Case& c : cases) {
    // The seed is the last character of the file name, so F303 is filled from '3' (51) and F304
    // from '4' (52). Neighbouring files get different bytes, and a read served from the wrong one
    // would show.
    const Bytes data = pattern(100, static_cast<uint8_t>(c.file[3]));
    card_.clear_calls();
    ASSERT_EQ(write(c.file, data), 0) << c.file;
    // Characters 4 to 6 hold "Get", so TSC_GetFileSign becomes TSC_PutFileSign. The expected log
    // for F303 is then "TSC_PutFileSign 3 F303 100;". Writes log the byte count, reads do not.
    std::string put = c.entry;
    put.replace(4, 3, "Put");
    EXPECT_EQ(card_.calls(), put + " 3 " + c.file + " 100;") << c.file;
    card_.clear_calls();
    Bytes back;
    ASSERT_EQ(read(c.file, &back), 0) << c.file;
    EXPECT_EQ(back, data) << c.file;
    EXPECT_EQ(card_.calls(), std::string(c.entry) + " 3 " + c.file + ";");
  }
}

TEST_F(CardFiles, FailedReadsAndWritesFallBackToTheOldNames) {
  // Only the old name exists in the store, so the read of F304 can succeed only through the
  // fallback to EF04.
  keep("EF04", pattern(900, 1));
  card_.force("TSC_GetFileSign", -1);
  Bytes back;
  ASSERT_EQ(read("F304", &back), 0);
  EXPECT_EQ(back, pattern(900, 1));
  EXPECT_EQ(card_.calls(), "TSC_GetFileSign 3 F304;TSC_GetFile 3 EF04;");

  // A file without an old name has no second try.
  card_.force("TSC_GetFile", -7);
  card_.clear_calls();
  EXPECT_EQ(read("F301", &back), -1);
  EXPECT_EQ(card_.calls(), "TSC_GetFile 3 F301;");
  // Any negative answer of the second try is a failure, not only -1.
  EXPECT_EQ(read("F304", &back), -1);

  card_.force("TSC_PutFileKM", -2);
  card_.force("TSC_PutFile", -7);
  card_.clear_calls();
  EXPECT_EQ(write("F403", pattern(10, 2)), -7);  // the fallback's answer
  EXPECT_EQ(card_.calls(), "TSC_PutFileKM 3 F403 10;TSC_PutFile 3 EF06 10;");
  EXPECT_EQ(write("F405", pattern(10, 2)), -1);  // no old name
  card_.force("TSC_PutFileKM", 5);               // a non-negative first answer stands
  // Only a negative first answer starts the fallback, so 5 is returned as it is although it is not
  // zero.
  EXPECT_EQ(write("F404", pattern(10, 2)), 5);
}

TEST_F(CardFiles, AnswersLongerThanTheBufferAreRefused) {
  keep("F304", pattern(2500, 3));
  Bytes back;
  EXPECT_EQ(read("F304", &back, 2000), -1);  // the library refuses; EF04 is missing
  // The claimed length is one more than the 3000-byte buffer, although the stored 2500 bytes would
  // fit. The claim is spent by the failing read, which is why the same read succeeds straight
  // after.
  card_.claim_length(3001);
  EXPECT_EQ(read("F304", &back, 3000), -1);
  ASSERT_EQ(read("F304", &back, 3000), 0);
  EXPECT_EQ(back.size(), 2500u);
}

TEST_F(CardFiles, WrongPinIsRefusedByTheLibrary) {
  keep("F303", pattern(700, 4));
  Bytes back;
  EXPECT_EQ(read("F303", &back, 2000, "0000"), -1);
  // Library mode leaves the PIN to the library.
  EXPECT_EQ(T_VerifySmartCardPin(tk_.get(), "0000"), 0);
}

TEST_F(CardFiles, ClearingWritesTheFileSizeInZeros) {
  keep("F302", pattern(12, 5));
  EXPECT_EQ(TI_ClearCardFile(tk_.cm(), 3, "F302", "1234"), 0);
  EXPECT_EQ(card_.calls(), "TSC_PutFile 3 F302 12;");
  EXPECT_EQ(stored("F302"), Bytes(12, 0));
  card_.clear_calls();
  // No F404 was stored, yet 1456 bytes are written: the size comes from the file's name, not from
  // what the card holds. A name without a known size, such as F999 below, is refused.
  EXPECT_EQ(TI_ClearCardFile(tk_.cm(), 3, "F404", "1234"), 0);
  EXPECT_EQ(card_.calls(), "TSC_PutFileKM 3 F404 1456;");
  EXPECT_EQ(TI_ClearCardFile(tk_.cm(), 3, "F999", "1234"), -1);
}

TEST_F(CardFiles, PinChangeFallsBackToTheOldCall) {
  EXPECT_EQ(T_ChangeSmartCardPin(tk_.get(), 3, "1234", "5678"), 0);
  EXPECT_EQ(card_.calls(), "TSC_ChangePasswordEX 3;");
  card_.force("TSC_ChangePasswordEX", -1);
  card_.clear_calls();
  // The first change took effect, so the old PIN is now 5678. The log shows the old call being
  // made only after the new one fails.
  EXPECT_EQ(T_ChangeSmartCardPin(tk_.get(), 3, "5678", "2468"), 0);
  EXPECT_EQ(card_.calls(), "TSC_ChangePasswordEX 3;TSC_ChangePassword 3;");
  EXPECT_EQ(card_.pin(), "2468");
  // The PIN is 2468 by now, so 1111 is wrong, and the caller gets -2 rather than a general -1.
  EXPECT_EQ(T_ChangeSmartCardPin(tk_.get(), 3, "1111", "2222"), -2);
}

TEST(CardLibrary, PinChangeWithoutTheNewCall) {
  tk_test::StartedToolkit tk;
  tk_test::TempDir store;
  const std::string old = tk_test::library_in(SC_STANDIN_OLD_DIR, "SmartCard.dll");
  EXPECT_EQ(TI_LoadSmartCardLibrary(tk.cm(), old.c_str()), -1);
  // The load above answered -1 but left the module in the slot, so the hooks can still be found in
  // it.
  tk_test::StandIn card(TI_SmartCardLibrary(), "SC_STANDIN_");
  card.setup(store.path(), "1234");
  EXPECT_EQ(T_ChangeSmartCardPin(tk.get(), 3, "1234", "5678"), 0);
  EXPECT_EQ(card.calls(), "TSC_ChangePassword 3;");
  // This test does not use the fixture, so no TearDown unloads the library for it.
  TI_UnloadSmartCardLibrary();
}

TEST_F(CardFiles, CardCheckAnswersAsTheLibraryDoes) {
  EXPECT_EQ(T_CheckSmartCard(tk_.get(), 3), 0);
  card_.set_present(false);
  EXPECT_EQ(T_CheckSmartCard(tk_.get(), 3), -3);
  // A positive answer also reaches the caller unchanged, not folded into 0 or -1.
  card_.force("TSC_CheckCard", 7);
  EXPECT_EQ(T_CheckSmartCard(tk_.get(), 3), 7);
}

// The handler is a free function, so what it sees is kept at namespace scope and must be cleared
// before each use. An entry is "caption|text"; one that begins with the bar had an empty caption.
std::vector<std::string> boxes;
void record_box(std::string_view text, std::string_view caption, plat::BoxIcon) {
  boxes.push_back(std::string(caption) + "|" + std::string(text));
}

// The provider is not on these machines (nor in Wine): the first step fails.
TEST(CspCard, MissingProviderShowsTheFailedStep) {
  tk_test::StartedToolkit tk;
  boxes.clear();
  plat::set_message_box_handler(record_box);
  CSSM_DATA out{0, nullptr};
  EXPECT_EQ(TI_ReadCspCardCertificate(tk.cm(), 0, 0, "1234", &out), -1);
  // The handler is removed before the checks, so a failing ASSERT cannot leave it installed for
  // later tests.
  plat::set_message_box_handler(nullptr);
  EXPECT_EQ(out.Data, nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "|Fail to get smart card context.");
}

}  // namespace
