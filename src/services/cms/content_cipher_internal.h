// The content ciphers of enveloped messages: the key and IV sizes of a new
// session key, the content-encryption AlgorithmIdentifier with its IV, and
// the encryption of content (and of a signature) under a key and IV.
#pragma once

#include <cstdint>
#include <span>

#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/x509_name.h"
#include "services/cms/cms_work_internal.h"

namespace tk::cms {

struct KeySizes {
  uint32_t key;
  uint32_t iv;
};

// The sizes of a new key and IV for a cipher code; null for a code that
// gets none.
const KeySizes* session_key_sizes(int cipher);

// The identifier of a content cipher with the IV as its parameters. 0;
// 60004 a code that messages do not carry; 10001.
int TI_EncodeContentCipherParams(T_CONTEXT* ctx, int cipher, std::span<const uint8_t> iv,
                                 asn1::AlgorithmIdentifier& out);

// The cipher code and IV of a message's identifier. 0; 60004 an OID
// outside the table; 10002 parameters that do not decode.
int read_content_cipher(T_CONTEXT* ctx, const asn1::AlgorithmIdentifier& id, int* cipher,
                        Bytes& iv);

// CBC encryption and decryption under the cipher, key and IV into *out
// (wiped when it goes). 0, or 30032 / 30033.
int encrypt_content(T_CONTEXT* ctx, int cipher, std::span<const uint8_t> key,
                    std::span<const uint8_t> iv, std::span<const uint8_t> in, Block& out);
int decrypt_content(T_CONTEXT* ctx, int cipher, std::span<const uint8_t> key,
                    std::span<const uint8_t> iv, std::span<const uint8_t> in, Block& out);

}  // namespace tk::cms
