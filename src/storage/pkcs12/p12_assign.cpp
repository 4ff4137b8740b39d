// Which certificate belongs to which key.
#include <algorithm>

#include "storage/pkcs12/p12_read_internal.h"

namespace tk::p12 {

namespace {

// The certificate that its place in the file designates for set s.
int by_place(const ReadFile& file, std::size_t set, std::size_t sets) {
  for (std::size_t i = 0; i < file.certs.size(); ++i) {
    const ReadCert& c = file.certs[i];
    // A plain certificate can only serve set 0, and only at index 2; any other serves the set
    // whose number equals its index, so index 1 belongs to the second set.
    const bool designated =
        c.plain ? (set == 0 && c.index == 2)
                : (static_cast<std::size_t>(c.index) == set && (set == 0 || sets > 1));
    if (designated) return static_cast<int>(i);
  }
  return -1;
}

template <class Field>
int by_field(const ReadFile& file, const std::vector<bool>& taken, const std::vector<uint8_t>& want,
             Field field) {
  // An empty wanted value matches nothing; otherwise a key without a localKeyId would take the
  // first certificate that also lacks one.
  if (want.empty()) return -1;
  for (std::size_t i = 0; i < file.certs.size(); ++i)
    if (!taken[i] && file.certs[i].*field == want) return static_cast<int>(i);
  return -1;
}

// A certificate whose localKeyId or public key differs from the key's
// belongs to another key, wherever it sits.
bool ruled_out(const ReadKey& key, const ReadCert& cert) {
  auto differ = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // A value missing on either side proves nothing, so only two present and unequal values rule a
    // certificate out.
    return !a.empty() && !b.empty() && a != b;
  };
  return differ(key.localKeyId, cert.localKeyId) || differ(key.publicKey, cert.publicKey);
}

}  // namespace

// Sets are served in order and a certificate is given out once. certOfSet gets one entry per set,
// -1 where none was found; certificates left over go to caCerts. A negative keyOfSet entry means a
// set without a key.
Assignment assign(const ReadFile& file, const std::vector<int>& keyOfSet) {
  Assignment a;
  std::vector<bool> taken(file.certs.size(), false);
  for (std::size_t s = 0; s < keyOfSet.size(); ++s) {
    const ReadKey* key =
        keyOfSet[s] >= 0 ? &file.keys[static_cast<std::size_t>(keyOfSet[s])] : nullptr;
    int cert = -1;
    if (key != nullptr) {
      cert = by_field(file, taken, key->localKeyId, &ReadCert::localKeyId);
      if (cert < 0) cert = by_field(file, taken, key->publicKey, &ReadCert::publicKey);
    }
    // Place is the last resort, after localKeyId and public key. Without a key, only set 0 may use
    // it.
    if (cert < 0 && (key != nullptr || s == 0)) {
      cert = by_place(file, s, keyOfSet.size());
      const auto c = static_cast<std::size_t>(cert);
      // cert is tested first because -1 turns into a huge index in c.
      if (cert >= 0 && (taken[c] || (key != nullptr && ruled_out(*key, file.certs[c])))) cert = -1;
    }
    if (cert >= 0) taken[static_cast<std::size_t>(cert)] = true;
    a.certOfSet.push_back(cert);
  }
  for (std::size_t i = 0; i < file.certs.size(); ++i)
    if (!taken[i]) a.caCerts.push_back(static_cast<int>(i));
  return a;
}

}  // namespace tk::p12
