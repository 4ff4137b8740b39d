// Digests and HMAC-SHA1 computed by independent implementations: OpenSSL's
// libcrypto (MD4 through its legacy provider) and Crypto++ for MD2, which
// OpenSSL 3 no longer offers. Kept apart from the toolkit's headers, whose
// record names are the same as OpenSSL's.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace reference {

using Bytes = std::vector<uint8_t>;

// name: "md2", "md4", "md5", "sha1", "ripemd160", "sha256", "sha384", "sha512".
Bytes digest(const std::string& name, std::span<const uint8_t> msg);
Bytes hmac_sha1(std::span<const uint8_t> key, std::span<const uint8_t> msg);

}  // namespace reference
