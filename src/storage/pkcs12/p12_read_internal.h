// Reading a PKCS#12 file: every key and certificate it holds, with what
// ties them together, then the choice of each key set's certificate.
#pragma once

#include <cstdint>
#include <vector>

#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/secret.h"

namespace tk::p12 {

using asn1::SecretBytes;

struct ReadKey {
  SecretBytes key;  // the privateKey octets
  SecretBytes random;
  bool hasRandom = false;
  std::vector<uint8_t> localKeyId;  // empty when the bag has none
  std::vector<uint8_t> publicKey;   // see public_key_of_*; empty when not known
};

struct ReadCert {
  std::vector<uint8_t> der;
  std::vector<uint8_t> localKeyId;
  std::vector<uint8_t> publicKey;
  int index = 0;       // among all certificates of the file
  bool plain = false;  // found in plain (data) contents
};

struct ReadFile {
  std::vector<ReadKey> keys;
  std::vector<ReadCert> certs;
};

// Takes the file apart (MAC checked when there is one). 0, or the codes of
// T_ReadPkcs12.
int read_file(T_CONTEXT* ctx, const char* password, const CSSM_DATA* pfx, ReadFile& out);

// The certificate of each key set (index into file.certs, -1 for none),
// for the keys given by index (-1 for a set without key), and the other
// certificates in file order. A key's certificate is the one with its
// localKeyId, else the one with its public key, else the one the
// certificate's place designates: certificate 0 (`sets` 1) or
// certificates 0 and 1 (`sets` 2) of encrypted contents, certificate 2 of
// plain contents for the first set, unless its localKeyId or public key
// shows that it belongs to another key. A set without key takes a
// certificate only by place, and only the first set.
struct Assignment {
  std::vector<int> certOfSet;
  std::vector<int> caCerts;
};
Assignment assign(const ReadFile& file, const std::vector<int>& keyOfSet);

}  // namespace tk::p12
