// Messages made by real tools, with the PDU each decodes as: the OpenSSL
// outputs of tests/data/asn1/messages (make_messages.sh) and, when
// python3-cryptography-vectors is installed, its PKCS #12 files, PKCS #7
// files, OCSP requests and responses and the signatures of the PKITS
// S/MIME messages.
#pragma once

#include <string>
#include <vector>

#include "asn1_test_util.h"

namespace asn1_test {

struct RealMessage {
  std::string name;  // the file, relative to its collection
  int pdu;
  Bytes der;
};

// Read once.
const std::vector<RealMessage>& openssl_messages();
// Empty when the vectors are not installed.
const std::vector<RealMessage>& pyca_messages();

}  // namespace asn1_test
