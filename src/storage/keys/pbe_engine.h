// The engine under the password-protected private keys: one parameter
// record per operation, the salt, key and IV derivations of PBES1 and PBES2
// with this toolkit's variants (the SEED IV rule, salts that follow from
// password and key), PKCS#5 padding around CBC encryption, and the encoding
// of PBES2-params.
//
// Every function takes the verification context first, stores its code in
// the owning toolkit context and returns it. Salt, key and IV of a record
// are T_Alloc blocks; TI_PBE_FreeParam wipes and frees them.
#pragma once

#include <cstdint>

#include "env/context.h"
#include "env/cssm_data.h"

struct T_VERIFY_CONTEXT;

// T_PBE_ALG, the private-key protection codes (the configuration names them
// by keyword).
enum T_PBE_ALG : int {
  T_PBE_MD2_DES = 2,        // PBE_ENCALGO_MD2DES: PBKDF1-MD2, DES-CBC
  T_PBE_MD5_DES = 5,        // PBE_ENCALGO_MD5DES: PBKDF1-MD5, DES-CBC
  T_PBE_SHA1_SEED = 7,      // PBE_ENCALGO_SHA1SEED: PBKDF1-SHA1 with the SEED IV rule
  T_PBE2_SHA1_SEED = 8,     // PBE2_ENCALGO_SHA1SEED: PBES2, seedCBC
  T_PBE2_SHA1_DESEDE = 16,  // PBE2_ENCALGO_SHA1DESEDE: PBES2, des-ede3-cbc
  T_PBE2_SHA1_NEAT = 19,    // PBE2_ENCALGO_SHA1NEAT: the GPKI library's keys
  T_PBE2_HAS160_NEAT = 21,  // PBE2_ENCALGO_HAS160NEAT: PBKDF2, the GPKI library's cipher
  T_PBE2_ARIA_CBC = 23,     // PBE2_AriaCbc_CBC: PBES2, ARIA-CBC
  T_PBE_SHA1_ARIA = 25,     // PBKDF1-SHA1 with the SEED IV rule, ARIA-CBC (read only)
  // PBES2 with AES-CBC, the key length of the scheme (read only: the keys
  // and PKCS#12 files of other writers, OpenSSL's defaults among them).
  T_PBE2_AES_CBC = 32,
};

// The pseudo-random function of PBKDF2, as the stored parameters name it.
enum T_PBE_PRF : int {
  T_PBE_PRF_HMAC_SHA1 = 0,  // the default, and what this toolkit writes
  T_PBE_PRF_HMAC_SHA256 = 1,
};

inline constexpr int16_t T_PBE_MODE_ENCRYPT = 1;  // the salt is derived here
inline constexpr int16_t T_PBE_MODE_DECRYPT = 2;  // salt and count come from the stored key

// The iteration count of every key this toolkit writes.
inline constexpr int T_PBE_ITERATIONS = 1024;

// The IV of keys stored under seedCBC as their whole algorithm.
inline constexpr char T_PBE_FIXED_IV[] = "4719305862714036";

// Result codes of the key protection.
inline constexpr int T_ERR_KEY_NO_CONTEXT = 60000;
inline constexpr int T_ERR_KEY_INPUT = 60001;
inline constexpr int T_ERR_KEY_NO_DIGEST = 60003;
inline constexpr int T_ERR_PBKDF1_KEY_LENGTH = 60005;
inline constexpr int T_ERR_KEY_DERIVE = 60006;
inline constexpr int T_ERR_KEY_ENCRYPT = 60007;
inline constexpr int T_ERR_KEY_PASSWORD = 60008;
inline constexpr int T_ERR_KEY_NOT_ENCRYPTED = 90031;
inline constexpr int T_ERR_BLOCK_ENCRYPT = 30032;
inline constexpr int T_ERR_BLOCK_DECRYPT = 30033;

struct T_PBE_PARAM {
  int16_t mode;  // T_PBE_MODE_*
  int pbeAlg;    // T_PBE_ALG
  uint8_t* salt;
  int saltLength;
  int iterations;
  uint8_t* key;  // keyLength bytes once derived
  uint8_t* iv;
  int ivLength;
  int keyLength;  // set by the caller: 8, 16 or 24 (32 for AES-256)
  int prf;        // T_PBE_PRF of the PBKDF2 codes
};

// Wipes and frees salt, key and IV and clears their pointers.
void TI_PBE_FreeParam(T_CONTEXT* ctx, T_PBE_PARAM* param);

// Mode 1: derives the salt from password and key octets (the same key
// under the same password always gets the same salt), then the key, and the
// IV (derived for PBKDF1, random for PBKDF2). Mode 2: the key, and for
// PBKDF1 the IV, from the record's salt and count; a PBKDF2 IV stays as the
// stored parameters gave it. 0; 60001 mode 1 without password or key
// octets, or no password; 60003 an unknown code; 60006 PBKDF1 failed
// (a salt shorter than 8 bytes included); the digest's, PBKDF2's or the
// random generator's code.
int TI_PBE_PrepareKey(T_VERIFY_CONTEXT* vctx, T_PBE_PARAM* param, const char* password,
                      const CSSM_DATA* keyOctets);

// PBKDF1 (PKCS#5) with MD2 (code 2), MD5 (5) or SHA-1 (7, 25): T = H(password
// || the first 8 salt bytes), hashed again iterations - 1 times; key = the
// first keyLength bytes of T. IV: for codes 7 and 25 the first 16 bytes of
// SHA-1 of the bytes of T after the key (the SEED IV rule), for the others
// the last keyLength bytes of T. key and iv are new blocks. 0; 60005 a key
// over 16 bytes; 60001 a salt shorter than 8 bytes or no password; 60003
// another code; the digest's code; 20006.
int TI_PBKDF1(T_VERIFY_CONTEXT* vctx, const char* password, const CSSM_DATA* salt, int iterations,
              int pbeAlg, int keyLength, CSSM_DATA* key, CSSM_DATA* iv);

// PBKDF2 (RFC 8018) with HMAC-SHA1 as its pseudo-random function; a count
// of 1 or less gives U1 alone. The derived bytes are a new block. 0; 60001
// a negative length, a null pointer with a length, or no output; 20006.
int TI_PBKDF2_HMAC_SHA1(T_VERIFY_CONTEXT* vctx, int passwordLength, const uint8_t* password,
                        int saltLength, const uint8_t* salt, int iterations, int derivedLength,
                        CSSM_DATA* out);

// As TI_PBKDF2_HMAC_SHA1 with HMAC-SHA256.
int TI_PBKDF2_HMAC_SHA256(T_VERIFY_CONTEXT* vctx, int passwordLength, const uint8_t* password,
                          int saltLength, const uint8_t* salt, int iterations, int derivedLength,
                          CSSM_DATA* out);

// The inner and outer HMAC-SHA1 pads of a key (RFC 2104: a key over 64
// bytes is replaced by its SHA-1, zero-filled to 64 bytes, XORed with 0x36
// and 0x5c).
void TI_HMAC_SHA1_Pads(int keyLength, const uint8_t* key, uint8_t ipad[64], uint8_t opad[64]);
// SHA-1(opad || SHA-1(ipad || message)) as a new 20-byte block. 0; 20006;
// 60001 a negative length or a null message with a length.
int TI_HMAC_SHA1_WithPads(T_CONTEXT* ctx, int messageLength, const uint8_t* message,
                          const uint8_t ipad[64], const uint8_t opad[64], CSSM_DATA* mac);
// The 4-byte big-endian form of a PBKDF2 block number.
void TI_PBKDF2_BlockIndex(uint32_t block, uint8_t out[4]);

// CBC encryption under the record's cipher, key and IV after PKCS#5
// padding (1 to block-size bytes). The ciphertext is a new block. 0; 30032;
// 60004 a code without a cipher; 20006.
int TI_PBE_PadAndEncrypt(T_VERIFY_CONTEXT* vctx, const T_PBE_PARAM* param, const CSSM_DATA* plain,
                         CSSM_DATA* out);
// CBC decryption with the record's key and IV; the padding is checked and
// removed exactly once. 0; 30033 (a wrong padding included); 60004; 20006.
int TI_PBE_DecryptAndUnpad(T_VERIFY_CONTEXT* vctx, const T_PBE_PARAM* param,
                           const CSSM_DATA* cipherText, CSSM_DATA* out);
// As TI_PBE_DecryptAndUnpad with the fixed IV of the seedCBC key format.
int TI_PBE_DecryptFixedIv(T_VERIFY_CONTEXT* vctx, const T_PBE_PARAM* param,
                          const CSSM_DATA* cipherText, CSSM_DATA* out);

// DER PBKDF2-params {salt, count, key length, prf hmacWithSHA1 without
// parameters} as a new block. 0; 10001 (the codec's text in the detail
// text); 60001; 20006.
int TI_EncodePbkdf2Params(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* salt, int keyLength,
                          int iterations, CSSM_DATA* out);
// DER PBES2-params {id-PBKDF2 with the above, the encryption scheme of the
// code with the IV as its CBCParameter}. 0; 60004 a code without scheme;
// -1 when the PBKDF2-params cannot be encoded; 10001; 20006.
int TI_EncodePbes2Params(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* salt, int keyLength,
                         int iterations, int pbeAlg, const CSSM_DATA* iv, CSSM_DATA* out);
