/*
 * Joins a fixed DER prefix, picked by the exact hash name, to the digest of the message, giving
 * the octets that a v1.5 signature pads and signs.
 */
#include "digest_info.h"

#include "cipher/digest/sha1.h"
#include "cipher/digest/sha256.h"
#include "cipher/digest/sha512.h"

namespace tk_test {

Bytes digest_info(const std::string& hash, const Bytes& message) {
  const auto n = static_cast<uint32_t>(message.size());
  // Sized for SHA-512, the longest digest here. The other branches cut it to 20, 32 or 48 octets,
  // otherwise the unused zero octets would be appended too.
  Bytes digest(64);
  Bytes prefix;
  if (hash == "SHA-1") {
    prefix = from_hex("3021300906052b0e03021a05000414");
    SHA1_Digest(digest.data(), message.data(), n);
    digest.resize(20);
  } else if (hash == "SHA-256") {
    prefix = from_hex("3031300d060960864801650304020105000420");
    SHA256_Digest(digest.data(), nullptr, message.data(), n);
    digest.resize(32);
  } else if (hash == "SHA-384") {
    prefix = from_hex("3041300d060960864801650304020205000430");
    SHA384_Digest(digest.data(), nullptr, message.data(), n);
    digest.resize(48);
  } else if (hash == "SHA-512") {
    prefix = from_hex("3051300d060960864801650304020305000440");
    SHA512_Digest(digest.data(), nullptr, message.data(), n);
  } else {
    return {};
  }
  prefix.insert(prefix.end(), digest.begin(), digest.end());
  return prefix;
}

}  // namespace tk_test
