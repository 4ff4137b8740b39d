// The symmetric cipher facade: whole buffers encrypted and decrypted under a
// key and IV, by the toolkit's cipher code and mode.
//
// Padding is standard PKCS#5/PKCS#7 (1 to block-size bytes, each holding
// their count) on every block cipher and in every mode, none on RC4, and the
// GPKI library's own on NEAT; every input length, none included, comes back
// exactly. Decryption checks every padding byte. The caller's parameters,
// key, IV and input are only read.
#pragma once

#include <cstdint>

#include "env/context.h"
#include "env/cssm_data.h"

// T_CIPHER_ALG, the toolkit's cipher codes (7 and 8 name key-pair
// generation elsewhere and are no ciphers here).
enum T_CIPHER_ALG : int {
  T_CIPHER_DES = 0,         // 8-byte key; service layer, modes 0 to 3
  T_CIPHER_3DES = 1,        // three-key triple DES, 24-byte key; CBC
  T_CIPHER_RC2 = 2,         // any key length, 8 effective bits per byte; CBC
  T_CIPHER_RC4 = 3,         // service layer keeps the first 8 key bytes; no mode, no padding
  T_CIPHER_RC5 = 4,         // service layer keeps the first 26 key bytes, 12 rounds
  T_CIPHER_IDEA = 5,        // 16-byte key; service layer
  T_CIPHER_BLOWFISH = 6,    // service layer keeps the first 8 key bytes
  T_CIPHER_SEED = 10,       // 16-byte key; ECB or CBC
  T_CIPHER_RC2_40 = 11,     // RC2 as code 2 (a 5-byte key gives 40 bits)
  T_CIPHER_NEAT = 15,       // the GPKI library's NEAT, 16-byte key
  T_CIPHER_ARIA = 16,       // 16-byte key (24 and 32 select ARIA-192 and -256); ECB or CBC
  T_CIPHER_AES = 17,        // 16, 24 or 32-byte key; ECB or CBC
  T_CIPHER_3DES_EDE3 = 18,  // three-key triple DES, 24-byte key; ECB or CBC
  T_CIPHER_HIGHT = 19,      // 16-byte key; ECB or CBC
};

enum T_CIPHER_MODE : int {
  T_MODE_ECB = 0,
  T_MODE_CBC = 1,
  T_MODE_CFB = 2,  // the service-layer ciphers only
  T_MODE_OFB = 3,  // the service-layer ciphers only
};

// The caller's cipher parameters. Key and IV stay the caller's: they are
// read, never written. A CBC, CFB or OFB call needs one block of IV.
struct T_CIPHER_PARAM {
  int32_t algorithm;  // T_CIPHER_ALG
  int32_t mode;       // T_CIPHER_MODE
  int32_t reserved;   // not read
  int32_t keyLength;
  const uint8_t* key;
  int32_t ivLength;
  const uint8_t* iv;
};

// 0 and the ciphertext in *out (a new block). -1 for a null context (not
// stored). Else the code is stored and returned, except as noted:
// - 30000 no session marker, a null argument, or an input with a length but
//   no data, or one longer than 0x7fff0000 bytes;
// - 30023 triple DES (1, 18), 30025 RC2 (2, 11) or AES (17): a mode, key or
//   IV that does not fit;
// - SEED, ARIA, HIGHT, the service-layer ciphers and unknown codes store
//   30032 and return the reason: 30004 mode, 30027 key or IV length,
//   30002 key refused by the service layer, 30005 to 30007 its steps, 30008
//   unknown code, 20006 memory;
// - NEAT: 60004 when the GPKI library is not bound (not stored), 100000
//   when it fails (its text in the context's second detail text);
// - 20006 no memory for the result.
// *out is empty on failure.
int T_SymmetricEncrypt(T_CONTEXT* ctx, const T_CIPHER_PARAM* param, const CSSM_DATA* in,
                       CSSM_DATA* out);

// 0 and the plaintext in *out (a new block, followed by a zero byte). The
// context's last error is cleared first. -1 null context; 30000 as above;
// 30024 triple DES, 30026 RC2; 30033 every other failure of a cipher, wrong
// padding included; 60004 and 100000 as above; 20006 memory.
int T_SymmetricDecrypt(T_CONTEXT* ctx, const T_CIPHER_PARAM* param, const CSSM_DATA* in,
                       CSSM_DATA* out);

// Encryption without padding of an input that is already a non-empty whole
// number of blocks; *out is as long as the input. DES (0) and SEED (10) run
// in CBC whatever the mode, triple DES (1) in CBC, ARIA (16) in the mode
// given, NEAT (15) through the GPKI library with the library's padding cut
// off. 0; -1 null context; 30000 a null argument, an empty input or one that
// is not a whole number of 8-byte blocks (16-byte blocks for SEED and
// ARIA); 30032 another code or a failure; 20006 memory.
int T_BlockEncryptNoPad(T_CONTEXT* ctx, const T_CIPHER_PARAM* param, const CSSM_DATA* in,
                        CSSM_DATA* out);

// The inverse: DES and SEED leave the plaintext's padding in place; triple
// DES and ARIA check and remove PKCS#5/#7 padding, NEAT the library's. 0;
// -1; 30000 as above; 30033 another code, or a DES, SEED or triple-DES
// failure; 30032 an ARIA or NEAT failure; 20006 memory.
int T_BlockDecryptNoPad(T_CONTEXT* ctx, const T_CIPHER_PARAM* param, const CSSM_DATA* in,
                        CSSM_DATA* out);
