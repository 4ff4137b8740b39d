// DER DigestInfo of a message for the PKCS#1 v1.5 signature tests.
#pragma once

#include <string>

#include "support/vector_file.h"

namespace tk_test {

// The DigestInfo (digest OID with NULL parameters) of the message under
// "SHA-1", "SHA-256", "SHA-384" or "SHA-512"; empty for another digest.
Bytes digest_info(const std::string& hash, const Bytes& message);

}  // namespace tk_test
