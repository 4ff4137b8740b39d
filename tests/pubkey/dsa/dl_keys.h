// DSA and KCDSA key records for tests, their values as octets, DSA
// signatures, and KCDSA signature values built by hand.
#pragma once

#include "pubkey/dsa/dsa.h"
#include "support/vector_file.h"

namespace tk_test {

// An initialised record that stays where it is (its members point into it).
class DlKey {
 public:
  DlKey() { DSA_InitKey(&key_); }
  DlKey(const DlKey&) = delete;
  DlKey& operator=(const DlKey&) = delete;

  DSA_KEY* get() { return &key_; }
  DSA_KEY* operator->() { return &key_; }
  operator DSA_KEY*() { return &key_; }

 private:
  DSA_KEY key_;
};

// Loads big-endian octets into a member; false when they do not fit.
bool load(MP_INT* member, const Bytes& octets);
// The value as big-endian octets without leading zeros.
Bytes octets(const MP_INT* value);

// Loads the fields P, Q, G and, where the case has them, X and Y.
void load_key(DSA_KEY* key, const VectorCase& c);

// DSA_Sign over the digest (expecting success), and DSA_Verify's answer.
Bytes dsa_sign(const Bytes& digest, DSA_KEY* key);
int dsa_verify(const Bytes& digest, const Bytes& signature, DSA_KEY* key);

// 30 L 03 |r|+1 00 r 02 |s| s: a KCDSA signature value with the INTEGER's
// content octets exactly as given.
Bytes kcdsa_signature(const Bytes& r, const Bytes& sContent);

}  // namespace tk_test
