// Direct card access: APDUs, the record layout and the status-word rules,
// against the in-process card behind the PC/SC seam (the real service with
// a virtual reader is in pcsc_card_test.cpp).
#include "storage/card/direct_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "card_fixture.h"
#include "env/alloc.h"
#include "fake_card.h"
#include "storage/card/card_files.h"
#include "storage/card/direct_card_internal.h"
#include "storage/media/media_items.h"

namespace {

using tk_test::Apdu;
using tk_test::Bytes;
using tk_test::FakeCard;
using tk_test::pattern;
using tk_test::view;

// Runs the toolkit's direct card functions against an in-process card and checks both the results
// and the exact APDUs sent. SetUp turns direct mode on, so reads and writes on port 0 go to the
// fake reader. A test either writes through the toolkit and inspects the card's records, or plants
// records, some of them false, and reads them back. The APDU log grows from call to call, so tests
// clear it before counting a new step. The two plain tests do without the fake card.
class Direct : public ::testing::Test {
 protected:
  void SetUp() override {
    cm_ = tk_.cm();
    cm_->directPcsc = 1;
  }
  // The toolkit outlives the fake card, as members are destroyed in reverse order; direct mode is
  // off before either goes.
  void TearDown() override { cm_->directPcsc = 0; }

  int read(const char* file, Bytes* out, uint32_t capacity = 3000, const char* pin = "1234") {
    out->assign(capacity, 0);
    // Length goes in as the buffer's capacity and comes back as the number of bytes read.
    CSSM_DATA data{capacity, out->data()};
    const int rc = TI_ReadCardFile(cm_, 0, file, pin, &data);
    out->resize(rc == 0 ? data.Length : 0);
    return rc;
  }
  int write(const char* file, const Bytes& data, const char* pin = "1234") {
    const CSSM_DATA d = view(data);
    return TI_WriteCardFile(cm_, 0, file, pin, &d);
  }
  // A first record as the toolkit lays it out.
  static Apdu first_record(int body, int length, const Bytes& data) {
    // Layout: tag 0x70, body size, two-byte big-endian data length, then at most body - 2 data
    // bytes. Body 50 and length 2500 give 70 32 09 C4 and room for 48 bytes. The length is not
    // checked against data, so a test can state a false one.
    Apdu r(static_cast<std::size_t>(body) + 2, 0);
    r[0] = 0x70;
    r[1] = static_cast<uint8_t>(body);
    r[2] = static_cast<uint8_t>(length >> 8);
    r[3] = static_cast<uint8_t>(length);
    std::copy_n(data.begin(), std::min(data.size(), r.size() - 4), r.begin() + 4);
    return r;
  }

  tk_test::StartedToolkit tk_;
  T_CERTMGR_CONTEXT* cm_ = nullptr;
  FakeCard card_;
};

// Without a PC/SC service (no pcscd here; under Wine, WinSCard without
// one) every direct operation fails at once.
TEST(DirectWithoutService, EveryOperationFails) {
  tk_test::StartedToolkit tk;
  T_CERTMGR_CONTEXT* cm = tk.cm();
  cm->directPcsc = 1;
#ifndef _WIN32
  tk_test::TempDir nowhere;
  // Points the PC/SC client at a socket in an empty folder, so a service running on the machine is
  // not found.
  setenv("PCSCLITE_CSOCK_NAME", nowhere.file("pcscd.comm").c_str(), 1);
#endif
  EXPECT_EQ(TI_DirectCheckCard(cm), -1);
  EXPECT_EQ(TI_DirectVerifyPin(cm, "1234"), -1);
  uint8_t buffer[100];
  CSSM_DATA out{sizeof buffer, buffer};
  EXPECT_EQ(TI_DirectReadCardFile(cm, "F304", "1234", &out), -1);
  EXPECT_EQ(TI_DirectWriteCardFile(cm, "F304", "1234", &out), -1);
  EXPECT_EQ(TI_DirectReadRecordLength(cm, "F304", "1234"), -1);
#ifndef _WIN32
  // The variable belongs to the whole process and would otherwise reach later tests.
  unsetenv("PCSCLITE_CSOCK_NAME");
#endif
  cm->directPcsc = 0;
}

TEST(CardLayout, FileNamesAndRecordSizes) {
  struct Case {
    const char* name;
    // The expected short file identifier comes from the last two digits, with blanks and commas
    // skipped. F304 and F404 thus share 4 and differ only in their folder; names without four hex
    // digits give -1.
    int sfi;
  } cases[] = {{"F303", 3}, {"F404", 4}, {"EF06", 6},  {"f3 05", 5}, {"F3,02", 2},
               {"3F00", 0}, {"F3", -1},  {"F3G4", -1}, {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(TI_CardFileSfi(c.name), c.sfi) << c.name;
  EXPECT_EQ(TI_CardFileSfi(nullptr), -1);
  // Sizes go by SFI. Two bytes of the first body hold the length, so F302 can take 8 data bytes,
  // F305 38, and the first record of F303 48.
  EXPECT_EQ(TI_CardRecordBody(2), 10);
  EXPECT_EQ(TI_CardRecordBody(5), 40);
  EXPECT_EQ(TI_CardRecordBody(3), 50);
  EXPECT_TRUE(TI_StatusOk(0x9000));
  // 61xx also means success, with 0x10 more bytes waiting here.
  EXPECT_TRUE(TI_StatusOk(0x6110));
  EXPECT_FALSE(TI_StatusOk(0x6A83));
  EXPECT_FALSE(TI_StatusOk(-1));
}

TEST_F(Direct, WritingTwoHundredBytesAppendsFiveRecords) {
  const Bytes data = pattern(200, 1);
  ASSERT_EQ(write("F404", data), 0);
  // A blank card has no record 1 to update: every record is appended.
  ASSERT_EQ(card_.sent(0xDC).size(), 1u);
  const std::vector<Apdu> appends = card_.sent(0xE2);
  // 2 length bytes and 200 data bytes make 202, so four bodies of 50 are full and a fifth takes
  // the last 2.
  ASSERT_EQ(appends.size(), 5u);
  for (const Apdu& a : appends) {
    // P2 is the SFI shifted left by three, 32 for SFI 4. The 52 bytes sent are tag, body size and
    // the body of 50.
    EXPECT_EQ(Apdu(a.begin(), a.begin() + 5), (Apdu{0x00, 0xE2, 0x00, 4 * 8, 52}));
    EXPECT_EQ(a[5], 0x70);
    EXPECT_EQ(a[6], 50);
  }
  EXPECT_EQ(Apdu(appends[0].begin() + 7, appends[0].begin() + 9), (Apdu{0x00, 0xC8}));
  EXPECT_EQ(Apdu(appends[0].begin() + 9, appends[0].end()), Apdu(data.begin(), data.begin() + 48));
  // The first record takes 48 bytes and the next three 150, so the fifth starts at data[198].
  EXPECT_EQ(Apdu(appends[4].begin() + 7, appends[4].begin() + 9), (Apdu{data[198], data[199]}));
  EXPECT_EQ(Apdu(appends[4].begin() + 9, appends[4].end()), Apdu(48, 0));  // padding
  EXPECT_EQ(card_.data_of(4), data);

  // Written again, the records exist and are updated in place.
  card_.apdus.clear();
  const Bytes other = pattern(200, 2);
  ASSERT_EQ(write("F404", other), 0);
  const std::vector<Apdu> updates = card_.sent(0xDC);
  ASSERT_EQ(updates.size(), 5u);
  // An update names its record in P1, counted from 1, and sets the low bits of P2 to 4 to say so:
  // 4 * 8 + 4 = 36.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Apdu(updates[i].begin(), updates[i].begin() + 5),
              (Apdu{0x00, 0xDC, static_cast<uint8_t>(i + 1), 4 * 8 + 4, 52}));
  EXPECT_TRUE(card_.sent(0xE2).empty());
  EXPECT_EQ(card_.data_of(4), other);
  EXPECT_EQ(card_.openCards, 0);
  EXPECT_EQ(card_.openContexts, 0);
}

TEST_F(Direct, FilesReadBackWhatWasWritten) {
  // Sizes sit on the record edges: 48 fills the first record and 49 starts a second, 98 fills two
  // and 99 starts a third.
  for (const std::size_t n : {0u, 1u, 48u, 49u, 98u, 99u, 1456u, 2900u}) {
    // The seed changes with the size, so bytes left from the round before would show.
    const Bytes data = pattern(n, static_cast<uint8_t>(n));
    ASSERT_EQ(write("F304", data), 0) << n;
    Bytes back;
    if (n == 0) {
      EXPECT_EQ(read("F304", &back), -1);  // nothing read is a failure
      continue;
    }
    ASSERT_EQ(read("F304", &back), 0) << n;
    EXPECT_EQ(back, data) << n;
  }
  // The card's answer to another Le (6C xx) is followed.
  card_.strictLe = true;
  card_.files[3] = {};
  // 120 bytes take three records, so the corrected length is needed for later records as well as
  // the first.
  ASSERT_EQ(write("F303", pattern(120, 9)), 0);
  Bytes back;
  ASSERT_EQ(read("F303", &back), 0);
  EXPECT_EQ(back, pattern(120, 9));
}

TEST_F(Direct, ShortFilesAreOneRecord) {
  ASSERT_EQ(write("F305", pattern(20, 1)), 0);
  ASSERT_EQ(card_.files[5].size(), 1u);
  // Tag and size byte plus the full body of 40, although only 20 bytes were given.
  EXPECT_EQ(card_.files[5][0].size(), 42u);
  Bytes back;
  ASSERT_EQ(read("F305", &back), 0);
  EXPECT_EQ(back, pattern(20, 1));
  // More than the record holds could not be read back: refused.
  EXPECT_EQ(write("F305", pattern(39, 1)), -1);
  // One byte over the limit: the body of 10 has 8 left after the length.
  EXPECT_EQ(write("F302", pattern(9, 1)), -1);
  ASSERT_EQ(write("F302", pattern(8, 1)), 0);
  ASSERT_EQ(read("F302", &back), 0);
  EXPECT_EQ(back, pattern(8, 1));
}

TEST_F(Direct, FirstRecordWithoutLengthHoldsTwentyBytes) {
  card_.files[5] = {first_record(40, 0, pattern(38, 1))};
  Bytes back;
  // A stated length of 0 with data behind it is read as 20 bytes, although the record carries 38.
  ASSERT_EQ(read("F305", &back), 0);
  EXPECT_EQ(back, pattern(20, 1));
  EXPECT_EQ(TI_DirectReadRecordLength(cm_, "F305", "1234"), 20);
  card_.files[5] = {first_record(40, 0, Bytes(38, 0))};
  // Length 0 and nothing but zeros counts as an empty file, which is a failure.
  EXPECT_EQ(read("F305", &back), -1);
}

TEST_F(Direct, HostileRecordsAreRefused) {
  Bytes back;
  // A stated length beyond the caller's buffer.
  card_.files[3] = {first_record(50, 2500, pattern(48, 1))};
  // 2500 bytes stated, 2000 bytes of room: the read must fail, not cut the data short.
  EXPECT_EQ(read("F303", &back, 2000), -1);
  // A stated length beyond the records the card has.
  EXPECT_EQ(read("F303", &back, 3000), -1);
  // A short file whose length is beyond its record, or above 50.
  card_.files[5] = {first_record(40, 45, pattern(38, 1))};
  // 45 is more than the 38 data bytes that the record has room for.
  EXPECT_EQ(read("F305", &back), -1);
  card_.files[1] = {first_record(50, 51, pattern(48, 1))};
  EXPECT_EQ(read("F301", &back), -1);
  EXPECT_EQ(TI_DirectReadRecordLength(cm_, "F301", "1234"), -1);
  // A record cut short.
  card_.files[4] = {first_record(50, 100, pattern(48, 1)), Apdu{0x70, 50, 1, 2}};
  // 100 bytes need a full second record, but this one says 50 and carries 2.
  EXPECT_EQ(read("F404", &back), -1);
  // Nothing to write but what a file can take.
  EXPECT_EQ(write("F304", Bytes(4096, 1)), -1);
}

TEST_F(Direct, RefusedUpdatesSwitchToAppendAndSecurityStops) {
  card_.files[4] = {first_record(50, 10, pattern(10, 1))};
  // 6A83 is "record not found", which means there is nothing to update, so the write goes over to
  // appending.
  card_.updateAnswer = 0x6A83;
  ASSERT_EQ(write("F404", pattern(60, 2)), 0);
  EXPECT_EQ(card_.sent(0xDC).size(), 1u);
  // 2 + 60 bytes fill two records, and both are appended, including the one whose update was
  // refused.
  EXPECT_EQ(card_.sent(0xE2).size(), 2u);  // from record 1 on

  card_.apdus.clear();
  card_.updateAnswer = 0x6982;
  // 6982 is "security status not satisfied". Appending is not tried, and the status word comes
  // back negated so the caller can see the cause.
  EXPECT_EQ(write("F404", pattern(60, 2)), -0x6982);
  EXPECT_TRUE(card_.sent(0xE2).empty());
}

TEST_F(Direct, PinIsPaddedAndRetriedWithTheOtherReference) {
  // The card takes the PIN only under reference 0x81, so the first VERIFY, with 0x01, has to fail.
  card_.pinOnlyWithP2_81 = true;
  EXPECT_EQ(TI_DirectVerifyPin(cm_, "1234"), 0);
  const std::vector<Apdu> verifies = card_.sent(0x20);
  ASSERT_EQ(verifies.size(), 2u);
  // The PIN is sent as 8 bytes, four digits followed by four zeros.
  EXPECT_EQ(verifies[0], (Apdu{0x00, 0x20, 0x00, 0x01, 8, '1', '2', '3', '4', 0, 0, 0, 0}));
  EXPECT_EQ(verifies[1][3], 0x81);
  EXPECT_EQ(TI_DirectVerifyPin(cm_, "9999"), -1);
  EXPECT_EQ(T_VerifySmartCardPin(tk_.get(), "9999"), -1);
  EXPECT_EQ(T_VerifySmartCardPin(tk_.get(), "1234"), 0);
  // A wrong PIN stops a file operation before any record is touched.
  card_.apdus.clear();
  Bytes back;
  EXPECT_EQ(read("F304", &back, 3000, "9999"), -1);
  // 0xB2 is READ RECORD. The PIN check comes first, so none is sent.
  EXPECT_TRUE(card_.sent(0xB2).empty());
  // The connection must be closed on the failing path too.
  EXPECT_EQ(card_.openCards, 0);
}

TEST_F(Direct, SelectionFallsBackToTheApplicationId) {
  ASSERT_EQ(TI_DirectVerifyPin(cm_, "1234"), 0);
  // Every session starts at the master file, 3F00, which is selected twice here.
  EXPECT_EQ(card_.apdus[0], (Apdu{0x00, 0xA4, 0x00, 0x00, 2, 0x3F, 0x00}));
  EXPECT_EQ(card_.apdus[1], (Apdu{0x00, 0xA4, 0x00, 0x00, 2, 0x3F, 0x00}));

  card_.folderSelectFails = true;
  card_.apdus.clear();
  ASSERT_EQ(write("f404", pattern(10, 1)), 0);
  const std::vector<Apdu> selects = card_.sent(0xA4);
  // Three selections: the master file, the folder F400, which the card refuses, and then the
  // application by its identifier.
  ASSERT_EQ(selects.size(), 3u);
  EXPECT_EQ(selects[1], (Apdu{0x00, 0xA4, 0x00, 0x00, 2, 0xF4, 0x00}));
  EXPECT_EQ(selects[2],
            (Apdu{0x00, 0xA4, 0x04, 0x00, 7, 0xD4, 0x10, 0x65, 0x09, 0x90, 0x00, 0x40}));
  card_.apdus.clear();
  ASSERT_EQ(write("F303", pattern(10, 1)), 0);
  // The identifier's last byte follows the folder: 0x40 for F4 names, 0x30 for F3 names.
  EXPECT_EQ(card_.sent(0xA4)[2].back(), 0x30);
}

TEST_F(Direct, ConnectionResetsTheCardAndChecksPresence) {
  EXPECT_EQ(TI_DirectCheckCard(cm_), 0);
  // One check connects twice to the same reader, and the second connection is logged with the "x:"
  // mark.
  EXPECT_EQ(card_.connected,
            (std::vector<std::string>{"Fake CCID Reader 00 00", "x:Fake CCID Reader 00 00"}));
  EXPECT_EQ(card_.openCards, 0);
  EXPECT_EQ(card_.openContexts, 0);
  EXPECT_EQ(T_CheckSmartCard(tk_.get(), 0), 0);
  card_.present = false;
  EXPECT_EQ(TI_DirectCheckCard(cm_), -1);
  EXPECT_EQ(T_CheckSmartCard(tk_.get(), 0), -1);
  // The context is released even when no card is there.
  EXPECT_EQ(card_.openContexts, 0);
}

TEST_F(Direct, NoReaderIsTheDefaultNameAndFails) {
  card_.readers.clear();
  EXPECT_EQ(TI_DirectCheckCard(cm_), -1);
  // With no reader listed the default name is still tried, once; the second connection is not
  // attempted after the first fails.
  EXPECT_EQ(card_.connected, (std::vector<std::string>{"ACS CCID USB Reader 0"}));
  EXPECT_EQ(card_.openContexts, 0);
  card_.readers = {"abc"};  // too short a name to be a reader
  card_.connected.clear();
  EXPECT_EQ(TI_DirectCheckCard(cm_), -1);
  EXPECT_EQ(card_.connected, (std::vector<std::string>{"ACS CCID USB Reader 0"}));
}

TEST_F(Direct, ClearingWritesTheStoredLengthInZeros) {
  ASSERT_EQ(write("F304", pattern(300, 1)), 0);
  ASSERT_EQ(TI_ClearCardFile(cm_, 0, "F304", "1234"), 0);
  // Clearing reads the stored length first and writes as many zeros, 300 here.
  EXPECT_EQ(card_.data_of(4), Bytes(300, 0));
  card_.files[2] = {};
  EXPECT_EQ(TI_ClearCardFile(cm_, 0, "F302", "1234"), -1);  // nothing stored
}

TEST_F(Direct, CardMediaInDirectMode) {
  T_MEDIA_INFO mi{};
  mi.mediaKind = 3;
  mi.devicePort = 0;
  std::string("9999").copy(mi.pin, sizeof mi.pin - 1);
  const Bytes cert = pattern(1500, 1);
  CSSM_DATA d = view(cert);
  // A wrong PIN has its own code, 40019, and the card's file stays empty.
  EXPECT_EQ(T_WriteMediaItem(tk_.get(), &mi, 3, 1, &d), 40019);
  EXPECT_TRUE(card_.files[4].empty());
  std::string("1234").copy(mi.pin, sizeof mi.pin - 1);
  ASSERT_EQ(T_WriteMediaItem(tk_.get(), &mi, 3, 1, &d), 0);
  EXPECT_EQ(card_.data_of(4), cert);
  CSSM_DATA out{0, nullptr};
  ASSERT_EQ(T_ReadMediaItem(tk_.get(), &mi, 3, 1, &out), 0);
  EXPECT_EQ(Bytes(out.Data, out.Data + out.Length), cert);
  // The toolkit allocated the data it read, so its own T_Free must release it.
  T_Free(nullptr, out.Data);
  // The signing key's extra file goes to SFI 5 first.
  const Bytes key = pattern(700, 2);
  d = view(key);
  ASSERT_EQ(T_WriteMediaItem(tk_.get(), &mi, 1, 1, &d), 0);
  // The record has no VID random and SFI 5 was blank, so the extra file becomes 20 zero bytes.
  EXPECT_EQ(card_.data_of(5), Bytes(20, 0));
  EXPECT_EQ(card_.data_of(3), key);
  std::string("9999").copy(mi.pin, sizeof mi.pin - 1);
  // Deletion also has to pass the PIN, and is refused with the same code as a write.
  EXPECT_EQ(T_DeleteMediaItem(tk_.get(), &mi, 1, 1), 40019);
  EXPECT_EQ(T_ReadMediaItem(tk_.get(), &mi, 1, 1, &out), 40019);
}

}  // namespace
