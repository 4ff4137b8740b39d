// An in-process card behind the PC/SC seam: a reader with a card that has
// the certificate application's record files, a PIN, and the answers the
// toolkit relies on (record absent 6A83, security 6982, wrong length 6C xx,
// wrong reference 6A88). It records every APDU. Installed for the lifetime
// of the object.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "plat/pcsc.h"

namespace tk_test {

using Apdu = std::vector<uint8_t>;

class FakeCard {
 public:
  FakeCard();
  ~FakeCard();
  FakeCard(const FakeCard&) = delete;
  FakeCard& operator=(const FakeCard&) = delete;

  // The service's readers (one by default); empty: none.
  std::vector<std::string> readers{"Fake CCID Reader 00 00"};
  bool present = true;
  std::string pin = "1234";
  bool pinOnlyWithP2_81 = false;   // answers 6A88 to VERIFY with P2 01
  bool folderSelectFails = false;  // F300 and F400 are not found: select by AID
  int updateAnswer = 0;            // a status word every UPDATE RECORD gets, 0: none
  bool strictLe = false;           // a read with another Le than the record's gets 6C xx

  // The record files, by SFI.
  std::map<int, std::vector<Apdu>> files;

  // What happened.
  bool verified = false;  // the PIN was accepted since the card was powered
  std::vector<Apdu> apdus;
  std::vector<std::string> connected;  // reader names connected to ("x:" prefix when exclusive)
  int openContexts = 0;
  int openCards = 0;

  // The APDUs with the given INS byte.
  std::vector<Apdu> sent(uint8_t ins) const;
  // A file's stored data as the toolkit's layout puts it (record 1's length).
  Apdu data_of(int sfi) const;

  Apdu answer(const Apdu& apdu);

 private:
  plat::pcsc::Api api_{};
};

// "SW" bytes.
inline Apdu sw(int word) { return {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)}; }

}  // namespace tk_test
