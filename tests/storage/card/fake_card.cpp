/*
 * Implements a PC/SC service in plain functions that act on the one FakeCard in g_card. The
 * constructor puts them in a call table and installs it, and the destructor takes it out again, so
 * one instance at a time can be live. Each transmitted APDU goes to answer, which logs it and then
 * works on the record files, with reads and writes gated by the verified flag that connecting
 * clears and VERIFY sets.
 */
#include "fake_card.h"

#include <algorithm>

namespace tk_test {

namespace {

FakeCard* g_card = nullptr;

constexpr int kOk = 0x9000;
constexpr int kNoRecord = 0x6A83;
constexpr int kNotFound = 0x6A82;
constexpr int kSecurity = 0x6982;
constexpr int kWrongReference = 0x6A88;
constexpr int kWrongPin = 0x63C2;
constexpr int kBadIns = 0x6D00;

bool establish(plat::pcsc::Context* out) {
  ++g_card->openContexts;
  *out = 77;
  return true;
}
bool release(plat::pcsc::Context) {
  --g_card->openContexts;
  return true;
}
bool list_readers(plat::pcsc::Context, std::vector<std::string>* names) {
  *names = g_card->readers;
  return true;
}
bool reader_state(plat::pcsc::Context, const std::string& reader) {
  return std::find(g_card->readers.begin(), g_card->readers.end(), reader) != g_card->readers.end();
}
bool connect(plat::pcsc::Context, const std::string& reader, bool exclusive, plat::pcsc::Card* card,
             uint32_t* protocol) {
  // The attempt is logged before the checks, so refused connections show up in the list too.
  g_card->connected.push_back((exclusive ? "x:" : "") + reader);
  if (!reader_state(0, reader) || !g_card->present) return false;
  ++g_card->openCards;
  g_card->verified = false;  // a new connection powers the card anew
  *card = 5;
  *protocol = 2;
  return true;
}
bool disconnect(plat::pcsc::Card, plat::pcsc::Disposition how) {
  // The second of the two disconnects finds the handle closed already.
  if (how == plat::pcsc::Disposition::eject) return false;
  --g_card->openCards;
  return true;
}
bool transmit(plat::pcsc::Card, uint32_t, std::span<const uint8_t> apdu, uint8_t* response,
              std::size_t* length) {
  const Apdu r = g_card->answer(Apdu(apdu.begin(), apdu.end()));
  // By now the command has been logged and carried out; a short buffer loses just the reply.
  if (r.size() > *length) return false;
  std::copy(r.begin(), r.end(), response);
  *length = r.size();
  return true;
}
bool status(plat::pcsc::Card, bool* present, std::size_t* atr) {
  *present = g_card->present;
  *atr = 11;
  return true;
}
void pause_ms(int) {}

}  // namespace

FakeCard::FakeCard() {
  g_card = this;
  api_ = plat::pcsc::Api{establish,  release,  list_readers, reader_state, connect,
                         disconnect, transmit, status,       pause_ms};
  plat::pcsc::set_api(&api_);
}

FakeCard::~FakeCard() {
  plat::pcsc::set_api(nullptr);
  g_card = nullptr;
}

std::vector<Apdu> FakeCard::sent(uint8_t ins) const {
  std::vector<Apdu> out;
  for (const Apdu& a : apdus)
    if (a.size() > 1 && a[1] == ins) out.push_back(a);
  return out;
}

Apdu FakeCard::data_of(int sfi) const {
  const auto it = files.find(sfi);
  if (it == files.end() || it->second.empty() || it->second[0].size() < 4) return {};
  // The length is big-endian: bytes 05 B0 give 1456. Record 1 has four bytes ahead of its data,
  // later records two, and the final resize can shorten the data but never pad it.
  const std::size_t length = it->second[0][2] << 8 | it->second[0][3];
  Apdu data;
  for (std::size_t i = 0; i < it->second.size(); ++i)
    data.insert(data.end(), it->second[i].begin() + (i == 0 ? 4 : 2), it->second[i].end());
  data.resize(std::min(length, data.size()));
  return data;
}

Apdu FakeCard::answer(const Apdu& apdu) {
  apdus.push_back(apdu);
  if (apdu.size() < 5) return sw(0x6700);
  const uint8_t ins = apdu[1], p1 = apdu[2], p2 = apdu[3];
  const Apdu body(apdu.begin() + 5, apdu.end());
  switch (ins) {
    case 0xA4: {  // SELECT
      if (p1 == 0x04) return sw(kOk);
      // An identifier that is not exactly two bytes becomes -1 and ends as not found.
      const int id = body.size() == 2 ? body[0] << 8 | body[1] : -1;
      if (id == 0x3F00) return sw(kOk);
      if ((id == 0xF300 || id == 0xF400) && !folderSelectFails) return sw(kOk);
      return sw(kNotFound);
    }
    case 0x20: {  // VERIFY
      if (p2 == 0x01 && pinOnlyWithP2_81) return sw(kWrongReference);
      Apdu expected(pin.begin(), pin.end());
      // The PIN is zero-padded to at least eight bytes, so "1234" must arrive as 31 32 33 34 00 00
      // 00 00. A wrong PIN also clears an earlier verification.
      expected.resize(std::max<std::size_t>(8, expected.size()), 0);
      verified = body == expected;
      return sw(verified ? kOk : kWrongPin);
    }
    case 0xB2: {  // READ RECORD
      if (!verified) return sw(kSecurity);
      // The file number is the upper five bits of P2: 0x24 gives 4. Indexing the map creates an
      // absent file as empty, so the answer is record not found.
      const std::vector<Apdu>& records = files[p2 >> 3];
      if (p1 == 0 || p1 > records.size()) return sw(kNoRecord);
      Apdu r = records[p1 - 1];
      // With a 60-byte record, a different Le is answered 6C3C, which carries the right length.
      if (strictLe && apdu[4] != r.size()) return sw(0x6C00 | static_cast<int>(r.size()));
      r.insert(r.end(), {0x90, 0x00});
      return r;
    }
    case 0xDC: {  // UPDATE RECORD
      if (!verified) return sw(kSecurity);
      // A forced answer leaves the record unchanged, whatever the status word says.
      if (updateAnswer != 0) return sw(updateAnswer);
      std::vector<Apdu>& records = files[p2 >> 3];
      if (p1 == 0 || p1 > records.size()) return sw(kNoRecord);
      records[p1 - 1] = body;
      return sw(kOk);
    }
    case 0xE2:  // APPEND RECORD
      if (!verified) return sw(kSecurity);
      files[p2 >> 3].push_back(body);
      return sw(kOk);
    default:
      return sw(kBadIns);
  }
}

}  // namespace tk_test
