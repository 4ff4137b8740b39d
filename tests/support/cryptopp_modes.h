// Crypto++ as a reference for the 64-bit block ciphers it has and OpenSSL
// lacks (RC5, IDEA, HIGHT). Native tests only.
#pragma once

#include <cryptopp/algparam.h>
#include <cryptopp/modes.h>

#include <cstddef>

#include "support/vector_file.h"

namespace tk_test {

// One run of Crypto++'s ECB (mode 0), CBC (1), full-block CFB (2) or OFB
// (3) over its block cipher T, without padding; `rounds` 0 for the cipher's
// default.
template <typename T>
Bytes cryptopp_crypt(std::size_t mode, bool encrypt, const Bytes& key, const Bytes& iv,
                     const Bytes& in, int rounds) {
  CryptoPP::AlgorithmParameters params;
  if (mode != 0)
    params(CryptoPP::Name::IV(), CryptoPP::ConstByteArrayParameter(iv.data(), iv.size()));
  if (rounds != 0) params(CryptoPP::Name::Rounds(), rounds);
  auto run = [&](auto&& m) {
    m.SetKey(key.data(), key.size(), params);
    Bytes out(in.size());
    if (!in.empty()) m.ProcessData(out.data(), in.data(), in.size());
    return out;
  };
  switch (mode) {
    case 0:
      return encrypt ? run(typename CryptoPP::ECB_Mode<T>::Encryption())
                     : run(typename CryptoPP::ECB_Mode<T>::Decryption());
    case 1:
      return encrypt ? run(typename CryptoPP::CBC_Mode<T>::Encryption())
                     : run(typename CryptoPP::CBC_Mode<T>::Decryption());
    case 2:
      return encrypt ? run(typename CryptoPP::CFB_Mode<T>::Encryption())
                     : run(typename CryptoPP::CFB_Mode<T>::Decryption());
    default:
      return run(typename CryptoPP::OFB_Mode<T>::Encryption());
  }
}

}  // namespace tk_test
