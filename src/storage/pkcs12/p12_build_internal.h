// Building a PKCS#12 file from bags: the key bags of one or two key sets,
// the certificate bags, and the file around them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/pkcs12.h"

struct T_VERIFY_CONTEXT;

namespace tk::p12 {

// The localKeyId of key set n (1 or 2): n 00 00 00. Set 1 carries the
// value every single-set file has.
std::vector<uint8_t> local_key_id(uint8_t set);

// Appends the localKeyId attribute of set n to the bag. 0; 10001.
int add_local_key_id(T_CONTEXT* ctx, asn1::SafeBag& bag, uint8_t set);

// A pkcs8ShroudedKeyBag of the key (under the verification context's key
// algorithm) with the localKeyId of set n. The codes of
// TI_P12_MakeShroudedKey.
int key_bag(T_VERIFY_CONTEXT* vctx, const char* password, const CSSM_DATA* key,
            const CSSM_DATA* random, uint8_t set, asn1::SafeBag& bag);

// A certBag of an x509Certificate DER, with the localKeyId of set n when n
// is not 0. 0; 10001.
int cert_bag(T_CONTEXT* ctx, std::span<const uint8_t> certificate, uint8_t set, asn1::SafeBag& bag);

// Appends a certBag for each certificate of a DER PCaPubs (nothing for an
// empty one). 0; 10002 it does not decode; 10001.
int ca_cert_bags(T_CONTEXT* ctx, const CSSM_DATA* caCerts, asn1::SafeContents& bags);

// How often the MAC key's derivation is iterated in the files written here.
inline constexpr int kMacIterations = 2048;

// The macData of a file: HMAC-SHA1 over the authenticated-safe octets under
// 20 bytes of derivation ID 3 from the password, 8 random salt bytes and
// kMacIterations. 0; the random generator's code; 60006 the derivation
// failed.
int make_mac_data(T_CONTEXT* ctx, const char* password, std::span<const uint8_t> authSafe,
                  asn1::MacData& out);

// The PFX {3, data {AuthenticatedSafe {data {key bag} for each key bag,
// encryptedData {the certificate bags}}}, macData} into a new block: the
// MAC lets a reader find a changed file before any key is decrypted. The
// codes of the contents' encryption and of make_mac_data; 10001; 20006.
int assemble(T_VERIFY_CONTEXT* vctx, const char* password, const asn1::SafeContents& keyBags,
             const asn1::SafeContents& certBags, CSSM_DATA* out);

}  // namespace tk::p12
