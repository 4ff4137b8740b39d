// The symmetric half of the crypto service layer: staged encryption and
// decryption on a symmetric context (type 4, or 9), the one-shot forms, the
// padding step and symmetric key generation on a key-generation context
// (type 10).
//
// Every operation returns 0, or -1 with the code in the last-error word; the
// CSP handle is not examined. The init and key-generation operations read
// the context's attributes: key, mode, IV, padding (a missing padding
// attribute means none), and for key generation start and end date,
// effective bits (RC2, default 1024) and rounds (RC5, default 12).
#pragma once

#include <cstdint>

#include "cipher/csp/cipher_descriptor.h"
#include "cipher/csp/context.h"

// Starts an encryption or decryption in the context: checks context type
// (1026), key attribute (1036), key (1032: no key data or less than the
// algorithm keeps, BlobType not 2, Format not 0, AlgorithmId not the
// context's), mode (1034; 1023 for an algorithm without descriptors) and IV
// (1045: missing or shorter than the mode needs), then puts the IV into the
// chaining area and drops any bytes held from an earlier run. 1027 for no
// context, or a CSSM_CONTEXT given besides the handle.
int CSP_EncryptDataInit(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context);
int CSP_DecryptDataInit(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context);

// Runs the cipher over the input buffers in order and hands the result to
// the output buffers in order, each filled up to its Length. The input is
// staged in chunks of whole blocks not above 1000 bytes, so any number of
// scattered buffers is processed without allocation. A partial block at the
// end (of a block cipher) is held back in the context for the next update or
// the final; whole blocks are always processed, so decryption hands out the
// last block too. *produced is the bytes written, which may exceed the input
// by the bytes held from the previous call.
//
// 1029 null array or `produced`; 1030 a count of 0; 1011 outputs whose
// Lengths sum to less than the inputs'; 1046 an input without Data or an
// output whose Length and Data disagree; 1011 outputs too small for what is
// produced; 1095 no init before. Output handed over before a failure stays
// written; the bytes held in the context are then unchanged.
int CSP_EncryptDataUpdate(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_DATA* input,
                          uint32_t inputCount, CSSM_DATA* output, uint32_t outputCount,
                          uint32_t* produced);
int CSP_DecryptDataUpdate(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_DATA* input,
                          uint32_t inputCount, CSSM_DATA* output, uint32_t outputCount,
                          uint32_t* produced);

// Ends the run. Encryption pads the held bytes (CSP_ApplyPadding with the
// padding attribute) and encrypts them; decryption decrypts the held bytes
// as they are (removing padding is the caller's task). The result goes to
// `remainder`: a buffer of at least one block (1011 when shorter), or empty
// (Length 0, Data null), when it receives a new zeroed C-heap block of one
// block (at least one byte) that the caller frees, also when nothing is
// written. Length becomes the bytes written. 1029 null remainder; 1046
// Length and Data disagree; 1010 no memory; 1095 no init before.
int CSP_EncryptDataFinal(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, CSSM_DATA* remainder);
int CSP_DecryptDataFinal(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, CSSM_DATA* remainder);

// Init, update and final in turn, on a copy of `context` when one is given;
// -1 at the first failure.
int CSP_EncryptData(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context,
                    const CSSM_DATA* input, uint32_t inputCount, CSSM_DATA* output,
                    uint32_t outputCount, uint32_t* produced, CSSM_DATA* remainder);
int CSP_DecryptData(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context,
                    const CSSM_DATA* input, uint32_t inputCount, CSSM_DATA* output,
                    uint32_t outputCount, uint32_t* produced, CSSM_DATA* remainder);

// Fills the block from *held up to the block size and sets *held to the
// block size, by padding code: 2 ZERO 0x00, 3 ONE 0x01, 4 ALTERNATE 0x55,
// 5 FF 0xff, 6 PKCS5 and 7 PKCS7 the count of bytes added (a whole block of
// them when nothing is held), 9 RANDOM bytes of the hash-chain generator;
// 1, 8 and codes above 9 fill with 0x00. Code 0 (NONE) and the stream
// ciphers (block size 0) add nothing. 0; -1 with 1029 for a null argument.
int CSP_ApplyPadding(const CSP_CIPHER_DESCRIPTOR* descriptor, uint8_t* buffer, uint32_t* held,
                     uint32_t padding);

// Makes a session key from the raw key bytes in `material`: runs the
// algorithm's key schedule into the key's KeyData (see CSP_CIPHER_KEY_SLOT:
// allocated when KeyData.Data is null) and fills the header: BlobType 2,
// Format 0, the context's AlgorithmType, KeyClass 2, KeySizeInBits 8 x the
// key-data length, the usage and attributes given, the dates when the
// context carries them. RC2 takes the effective bits and RC5 the rounds of
// the context (1024 and 12 when absent); an RC5 key keeps its rounds.
//
// 1027; 1026 not a key-generation context; 1033 no key; 1032 KeyData Length
// and Data disagree; 1029 no material; 1046 material without Data or
// shorter than the algorithm's key; 1023 no cipher for the AlgorithmType;
// the key slot's codes (1010, 1011, 1046).
int CSP_GenerateKey(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context,
                    uint32_t keyUsage, uint32_t keyAttr, const CSSM_DATA* material, CSSM_KEY* key);
