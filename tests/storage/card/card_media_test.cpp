// The smart card as a medium: items, the signing key's extra file, and the
// item cache, against the stand-in "SmartCard.dll".
#include "storage/card/card_media.h"

#include <gtest/gtest.h>

#include <string>

#include "card_fixture.h"
#include "env/alloc.h"
#include "storage/media/media_items.h"

namespace {

using tk_test::Bytes;
using tk_test::pattern;
using tk_test::view;

const char* kUser = "cn=Hong()0061234567890101,ou=TestBank,o=yessign,c=KR";

class CardMedia : public tk_test::DeviceFixture {
 protected:
  void SetUp() override {
    load_card();
    mi_.mediaKind = 3;
    // std::string::copy adds no terminator, so the text ends only where the record already holds
    // zeros.
    std::string(kUser).copy(mi_.userFolder, sizeof mi_.userFolder - 1);
    std::string("1234").copy(mi_.pin, sizeof mi_.pin - 1);
  }

  // How often the card was asked for a file.
  std::size_t reads_of(const std::string& file) const {
    // Only entries that end with the file name count. A put logs a length after it, as in
    // "TSC_PutFileSign 3 F305 20;", so writes are left out.
    const std::string calls = card_.calls();
    std::size_t n = 0;
    for (std::size_t at = 0; (at = calls.find(" " + file + ";", at)) != std::string::npos; ++at)
      ++n;
    return n;
  }
};

TEST_F(CardMedia, ItemsAreTheSetsCardFiles) {
  // Indexed by item - 1: item 1 is F303 and item 4 is F404.
  const char* files[] = {"F303", "F403", "F304", "F404"};
  for (int item = 1; item <= 4; ++item) {
    const Bytes data = pattern(item <= 2 ? 1200 : 2900, static_cast<uint8_t>(item));
    ASSERT_EQ(write(item, data), 0) << item;
    EXPECT_EQ(stored(files[item - 1]), data) << item;
    Bytes back;
    ASSERT_EQ(read(item, &back), 0) << item;
    EXPECT_EQ(back, data) << item;
  }
  Bytes back;
  // Only items 1 to 4 have a card file; read, write and delete refuse other numbers with the same
  // code.
  EXPECT_EQ(read(5, &back), 40003);
  EXPECT_EQ(write(6, pattern(4, 0)), 40003);
  EXPECT_EQ(T_DeleteMediaItem(tk_.get(), &mi_, 5, 1), 40003);
  EXPECT_STREQ(TI_SmartCardLastPath(), kUser);
}

TEST_F(CardMedia, SigningKeyWritesTheVidFileFirst) {
  // No VID random and nothing on the card: 20 zero bytes.
  ASSERT_EQ(write(1, pattern(700, 1)), 0);
  EXPECT_EQ(stored("F305"), Bytes(20, 0));
  // Equal positions mean that the first signed put in the log is the 20-byte F305, ahead of the
  // key.
  EXPECT_EQ(card_.calls().find("TSC_PutFileSign 3 F305 20;"),
            card_.calls().find("TSC_PutFileSign"));

  // What the card holds, with its first four bytes zeroed.
  keep("F305", pattern(24, 9));
  ASSERT_EQ(write(1, pattern(700, 1)), 0);
  Bytes expected = pattern(24, 9);
  std::fill_n(expected.begin(), 4, 0);
  EXPECT_EQ(stored("F305"), expected);

  // The record's VID random.
  Bytes vid = pattern(20, 0x55);
  // The record only points at vid, which must outlive the write.
  mi_.vidRandom = T_MEDIA_BYTES{20, vid.data()};
  ASSERT_EQ(write(1, pattern(700, 1)), 0);
  EXPECT_EQ(stored("F305"), vid);

  // A refused extra file stops the write before the key.
  card_.force("TSC_PutFileSign", -1);
  // Both put functions are refused, so switching from one to the other cannot rescue the write.
  card_.force("TSC_PutFile", -1);
  card_.clear_calls();
  EXPECT_EQ(write(1, pattern(700, 2)), 40008);
  EXPECT_EQ(card_.calls().find("F303"), std::string::npos);
  EXPECT_EQ(stored("F303"), pattern(700, 1));
}

TEST_F(CardMedia, RefusedWritesAndDeletions) {
  card_.force("TSC_PutFileKM", -1);
  card_.force("TSC_PutFile", -1);
  EXPECT_EQ(write(4, pattern(100, 1)), 40013);
  EXPECT_EQ(T_DeleteMediaItem(tk_.get(), &mi_, 2, 1), 40013);
}

TEST_F(CardMedia, DeletionClearsTheFile) {
  keep("F404", pattern(1400, 1));
  ASSERT_EQ(T_DeleteMediaItem(tk_.get(), &mi_, 4, 1), 0);
  // The zeros have a fixed length, not the stored one: 1400 bytes went in and 1456 come back.
  EXPECT_EQ(stored("F404"), Bytes(1456, 0));
}

TEST_F(CardMedia, CertificatesAreReadFromTheCardOnce) {
  keep("F304", pattern(1500, 1));
  Bytes a;
  Bytes b;
  ASSERT_EQ(read(3, &a), 0);
  ASSERT_EQ(read(3, &b), 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(reads_of("F304"), 1u);
  // Certificates of another card (another set) are not served from it.
  std::string("cn=Other,o=yessign,c=KR").copy(mi_.userFolder, sizeof mi_.userFolder - 1);
  keep("F304", pattern(1500, 2));
  ASSERT_EQ(read(3, &b), 0);
  EXPECT_EQ(b, pattern(1500, 2));
  EXPECT_EQ(reads_of("F304"), 2u);
}

TEST_F(CardMedia, WritesDeletionsPinChangesAndCardChecksDropTheCache) {
  keep("F404", pattern(1500, 1));
  Bytes back;
  // This read fills the cache; without it the later reads would reach the card anyway and prove
  // nothing.
  ASSERT_EQ(read(4, &back), 0);
  ASSERT_EQ(write(4, pattern(1500, 2)), 0);
  ASSERT_EQ(read(4, &back), 0);
  EXPECT_EQ(back, pattern(1500, 2));

  ASSERT_EQ(T_DeleteMediaItem(tk_.get(), &mi_, 4, 1), 0);
  ASSERT_EQ(read(4, &back), 0);
  EXPECT_EQ(back, Bytes(1456, 0));  // never the deleted certificate

  // Changes the card behind the toolkit's back, so only a dropped cache can show the new bytes.
  keep("F404", pattern(1500, 3));
  ASSERT_EQ(T_ChangeSmartCardPin(tk_.get(), 3, "1234", "1234"), 0);
  ASSERT_EQ(read(4, &back), 0);
  EXPECT_EQ(back, pattern(1500, 3));

  keep("F404", pattern(1500, 4));
  card_.set_present(false);
  // Even a check that fails has to drop the cache, since the card may have been swapped.
  EXPECT_LT(T_CheckSmartCard(tk_.get(), 3), 0);
  card_.set_present(true);
  ASSERT_EQ(read(4, &back), 0);
  EXPECT_EQ(back, pattern(1500, 4));
}

TEST_F(CardMedia, PrivateKeysAreReadBehindThePinEachTime) {
  keep("F303", pattern(700, 1));
  Bytes back;
  ASSERT_EQ(read(1, &back), 0);
  ASSERT_EQ(read(1, &back), 0);
  // Two reads, two card accesses: keys never come from the cache.
  EXPECT_EQ(reads_of("F303"), 2u);
  std::string("9999").copy(mi_.pin, sizeof mi_.pin - 1);
  EXPECT_EQ(read(1, &back), 40010);
  EXPECT_TRUE(back.empty());
}

TEST_F(CardMedia, UnreadableOrOversizedFilesAreNotServed) {
  Bytes back;
  EXPECT_EQ(read(3, &back), 40010);  // nothing on the card
  keep("F304", pattern(100, 1));
  // The file holds 100 bytes but the card claims 3001; the claim alone gets the read refused.
  card_.claim_length(3001);
  EXPECT_EQ(read(3, &back), 40010);
  EXPECT_TRUE(back.empty());
}

}  // namespace
