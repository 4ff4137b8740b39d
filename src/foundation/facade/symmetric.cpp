/*
 * Encrypts and decrypts byte strings by cipher code, either with padding or on whole blocks. The
 * padded pair runs through symmetric: a row of kRoutes picks the path, run_route works into a
 * SecretBytes buffer, crypt delivers it, and conclude decides which code is returned and which is
 * stored. The unpadded pair runs through no_pad, which adds a block check and uses its own
 * switches over the codes instead of the route table. In both, the output is cleared first and
 * filled only after the cipher step has succeeded.
 */
#include "foundation/facade/symmetric.h"

#include <algorithm>
#include <optional>

#include "foundation/facade/block_ciphers_internal.h"
#include "foundation/facade/crypto_codes_internal.h"
#include "foundation/facade/gpki_cipher_internal.h"
#include "foundation/facade/padding.h"
#include "foundation/facade/result_block_internal.h"
#include "foundation/facade/secret_bytes_internal.h"
#include "foundation/facade/service_cipher_internal.h"

namespace {

using facade::CipherRequest;
using facade::SecretBytes;
using Bytes = std::span<const uint8_t>;

// The cipher units and the GPKI library count bytes in an int.
constexpr uint32_t kMaxInput = 0x7fff0000;

// The lengths are signed: without this test a length of -1 would turn into a huge size_t. A
// missing key or IV thus becomes an empty span.
Bytes bytes_of(const uint8_t* p, int32_t length) {
  if (p == nullptr || length <= 0) return {};
  return {p, static_cast<std::size_t>(length)};
}

// The spans borrow the caller's key and IV, so those buffers must stay in place until the run is
// over. Nothing is validated here.
CipherRequest request_of(const T_CIPHER_PARAM& param) {
  return {param.algorithm, param.mode, bytes_of(param.key, param.keyLength),
          bytes_of(param.iv, param.ivLength)};
}

// An empty input may come without Data, but a length without Data is refused. The limit lies 65535
// below the largest int (0x7fffffff - 0x7fff0000), which leaves room for padding to lengthen the
// data.
bool usable(const CSSM_DATA* in) {
  return in != nullptr && (in->Data != nullptr || in->Length == 0) && in->Length <= kMaxInput;
}

// The arguments every function checks first: 0, or 30000.
int check_arguments(const T_CONTEXT& ctx, const T_CIPHER_PARAM* param, const CSSM_DATA* in,
                    const CSSM_DATA* out) {
  if (ctx.session == nullptr || param == nullptr || !usable(in) || out == nullptr) {
    return T_ERR_CRYPTO_INPUT;
  }
  return T_OK;
}

// kDirect runs on make_block_cipher, kService and kGpki hand the whole job to their own helpers,
// and kUnknown marks a code without a row in kRoutes.
enum class Path { kDirect, kService, kGpki, kUnknown };

// How each code runs and what its failures are called. An encryption
// failure of 0 means the general rule: the reason is returned and 30032
// stored.
struct Route {
  int32_t code;
  Path path;
  int encryptFailure;
  int decryptFailure;
};

// A new code for the padded functions needs a row here; the unpadded ones do not read this table
// and need a case in their switches.
constexpr Route kRoutes[] = {
    {T_CIPHER_DES, Path::kService, 0, T_ERR_MESSAGE_DECRYPT},
    {T_CIPHER_3DES, Path::kDirect, T_ERR_TDES_ENCRYPT, T_ERR_TDES_DECRYPT},
    {T_CIPHER_RC2, Path::kDirect, T_ERR_RC2_AES_ENCRYPT, T_ERR_RC2_DECRYPT},
    {T_CIPHER_RC4, Path::kService, 0, T_ERR_MESSAGE_DECRYPT},
    {T_CIPHER_RC5, Path::kService, 0, T_ERR_MESSAGE_DECRYPT},
    {T_CIPHER_IDEA, Path::kService, 0, T_ERR_MESSAGE_DECRYPT},
    {T_CIPHER_BLOWFISH, Path::kService, 0, T_ERR_MESSAGE_DECRYPT},
    {T_CIPHER_SEED, Path::kDirect, 0, T_ERR_MESSAGE_DECRYPT},
    {T_CIPHER_RC2_40, Path::kDirect, T_ERR_RC2_AES_ENCRYPT, T_ERR_RC2_DECRYPT},
    {T_CIPHER_NEAT, Path::kGpki, 0, 0},
    {T_CIPHER_ARIA, Path::kDirect, 0, T_ERR_MESSAGE_DECRYPT},
    {T_CIPHER_AES, Path::kDirect, T_ERR_RC2_AES_ENCRYPT, T_ERR_MESSAGE_DECRYPT},
    {T_CIPHER_3DES_EDE3, Path::kDirect, T_ERR_TDES_ENCRYPT, T_ERR_TDES_DECRYPT},
    {T_CIPHER_HIGHT, Path::kDirect, 0, T_ERR_MESSAGE_DECRYPT},
};

// An unlisted code still gets a route, so it reports through conclude like the rest: encryption
// returns T_ERR_UNKNOWN_CIPHER and stores T_ERR_MESSAGE_ENCRYPT, decryption returns and stores
// T_ERR_MESSAGE_DECRYPT.
Route route_of(int32_t code) {
  const auto* row = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                 [code](const Route& r) { return r.code == code; });
  if (row == std::end(kRoutes)) return {code, Path::kUnknown, 0, T_ERR_MESSAGE_DECRYPT};
  return *row;
}

// The reason a direct cipher could not be keyed.
int keying_code(facade::KeyingFault fault) {
  return fault == facade::KeyingFault::kMode ? T_ERR_CIPHER_MODE : T_ERR_KEY_LENGTH;
}

// The whole blocks of `in`, encrypted or decrypted without padding into out.
int run_blocks(const CipherRequest& request, Bytes in, bool encrypt, SecretBytes& out) {
  const facade::Keyed keyed = facade::make_block_cipher(request);
  if (!keyed.cipher) return keying_code(keyed.fault);
  // 20 bytes with a 16-byte block leave 4 and are refused. An empty input would pass, as 0 % 16 is
  // 0, but check_blocks has turned it away earlier.
  if (in.size() % keyed.cipher->block_size() != 0) return T_ERR_CRYPTO_INPUT;
  // The cipher works in place, so it gets a copy and the caller's input stays unchanged.
  out = facade::secret_copy(in);
  if (encrypt) {
    keyed.cipher->encrypt(out);
  } else {
    keyed.cipher->decrypt(out);
  }
  return T_OK;
}

int direct_encrypt(const CipherRequest& request, Bytes in, SecretBytes& out) {
  const facade::Keyed keyed = facade::make_block_cipher(request);
  if (!keyed.cipher) return keying_code(keyed.fault);
  out = facade::secret_copy(in);
  // Padding has to come before encryption: it brings the copy to a whole number of blocks, which
  // the cipher then processes in place.
  facade::pad(out, keyed.cipher->block_size());
  keyed.cipher->encrypt(out);
  return T_OK;
}

int direct_decrypt(const CipherRequest& request, Bytes in, SecretBytes& out) {
  const facade::Keyed keyed = facade::make_block_cipher(request);
  if (!keyed.cipher) return keying_code(keyed.fault);
  const std::size_t block = keyed.cipher->block_size();
  // Padded ciphertext holds at least one block, so an empty input is as wrong as a partial block.
  if (in.empty() || in.size() % block != 0) return T_ERR_MESSAGE_DECRYPT;
  out = facade::secret_copy(in);
  keyed.cipher->decrypt(out);
  // Gives the count of leading bytes that are data, or nothing when the padding does not hold, as
  // is usual after decryption with a wrong key. The resize then drops the padding.
  const std::optional<std::size_t> kept = facade::unpadded_length(out, block);
  if (!kept) return T_ERR_MESSAGE_DECRYPT;
  out.resize(*kept);
  return T_OK;
}

// The inner code of one encryption or decryption by the code's route.
int run_route(T_CONTEXT* ctx, Path path, const CipherRequest& request, Bytes in, bool encrypt,
              SecretBytes& out) {
  switch (path) {
    case Path::kDirect:
      return encrypt ? direct_encrypt(request, in, out) : direct_decrypt(request, in, out);
    case Path::kService:
      return encrypt ? facade::service_encrypt(ctx, request, in, out)
                     : facade::service_decrypt(ctx, request, in, out);
    case Path::kGpki:
      return facade::gpki_crypt(ctx, request, in, encrypt, out);
    case Path::kUnknown:
      break;
  }
  return encrypt ? T_ERR_UNKNOWN_CIPHER : T_ERR_MESSAGE_DECRYPT;
}

// The route's run and the delivery of its result: the inner code.
int crypt(T_CONTEXT* ctx, const Route& route, const T_CIPHER_PARAM& param, const CSSM_DATA& in,
          bool encrypt, CSSM_DATA* out) {
  // The result stays in a local buffer until the run has succeeded, so bytes decrypted before a
  // padding failure do not reach the caller.
  return facade::guarded([&] {
    SecretBytes result;
    const int rc = run_route(ctx, route.path, request_of(param), facade::view(in), encrypt, result);
    return rc != T_OK ? rc : facade::deliver(ctx, result, out);
  });
}

// What the caller gets for the inner code, and what is stored.
int conclude(T_CONTEXT* ctx, const Route& route, bool encrypt, int rc) {
  // Tested ahead of the route's rules, so that running out of memory is not reported as a cipher
  // failure.
  if (rc == T_OK || rc == T_ERR_MEMORY) return TI_SetResult(ctx, rc);
  if (route.path == Path::kGpki) {
    // The undefined-algorithm code is returned but not stored here, so the context's last error is
    // not updated by this step.
    return rc == T_ERR_UNDEFINED_ALGORITHM ? rc : TI_SetResult(ctx, rc);
  }
  // Decryption folds its remaining failures into the route's one code: for SEED a refused key
  // length, a partial block and bad padding all come back as T_ERR_MESSAGE_DECRYPT.
  if (!encrypt) return TI_SetResult(ctx, route.decryptFailure);
  if (route.encryptFailure != 0) return TI_SetResult(ctx, route.encryptFailure);
  // Return value and stored code differ from here on. A SEED key of a refused length returns
  // T_ERR_KEY_LENGTH with T_ERR_MESSAGE_ENCRYPT stored; the same fault with AES ends one line
  // earlier, with T_ERR_RC2_AES_ENCRYPT for both.
  TI_SetResult(ctx, T_ERR_MESSAGE_ENCRYPT);
  return rc;
}

int symmetric(T_CONTEXT* ctx, const T_CIPHER_PARAM* param, const CSSM_DATA* in, CSSM_DATA* out,
              bool encrypt) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  facade::clear(out);
  if (const int rc = check_arguments(*ctx, param, in, out); rc != T_OK) {
    return TI_SetResult(ctx, rc);
  }
  const Route route = route_of(param->algorithm);
  return conclude(ctx, route, encrypt, crypt(ctx, route, *param, *in, encrypt, out));
}

// The unpadded functions' own check of the input: a non-empty whole number
// of 8-byte blocks, of 16-byte blocks for SEED and ARIA (a part of a block
// would not come back).
int check_blocks(int32_t code, const CSSM_DATA& in) {
  // 24 bytes are three blocks for DES and pass; for SEED 24 % 16 leaves 8 and they are refused.
  const uint32_t unit = code == T_CIPHER_SEED || code == T_CIPHER_ARIA ? 16 : 8;
  return in.Length == 0 || in.Length % unit != 0 ? T_ERR_CRYPTO_INPUT : T_OK;
}

// The unpadded functions by code: DES, SEED and triple DES always in CBC.
CipherRequest no_pad_request(const T_CIPHER_PARAM& param) {
  // Only this copy's mode is changed, not the caller's param. ARIA and NEAT keep the mode the
  // caller asked for.
  CipherRequest request = request_of(param);
  if (param.algorithm == T_CIPHER_DES || param.algorithm == T_CIPHER_SEED ||
      param.algorithm == T_CIPHER_3DES) {
    request.mode = T_MODE_CBC;
  }
  return request;
}

// The unpadded functions' result: the delivered output, or the input and
// memory codes as they are and every other failure as `failure`.
int finish_no_pad(T_CONTEXT* ctx, int rc, const SecretBytes& result, CSSM_DATA* out, int failure) {
  if (rc == T_OK) return facade::deliver(ctx, result, out);
  if (rc == T_ERR_CRYPTO_INPUT || rc == T_ERR_MEMORY) return rc;
  return failure;
}

int encrypt_no_pad(T_CONTEXT* ctx, const T_CIPHER_PARAM& param, Bytes in, CSSM_DATA* out) {
  const CipherRequest request = no_pad_request(param);
  SecretBytes result;
  // Starts as a failure so that codes without a case, AES among them, fall through default and are
  // refused. decrypt_no_pad starts the same way.
  int rc = T_ERR_MESSAGE_ENCRYPT;
  switch (param.algorithm) {
    case T_CIPHER_DES:
    case T_CIPHER_SEED:
    case T_CIPHER_3DES:
    case T_CIPHER_ARIA:
      rc = run_blocks(request, in, true, result);
      break;
    case T_CIPHER_NEAT:
      // The library pads; its last block is cut off again.
      rc = facade::gpki_crypt(ctx, request, in, true, result);
      // Must come before the resize, which would otherwise lengthen a short result with bytes the
      // library never produced. With 16 bytes in and 24 back, the first 16 are kept.
      if (rc == T_OK && result.size() < in.size()) rc = T_ERR_MESSAGE_ENCRYPT;
      if (rc == T_OK) result.resize(in.size());
      break;
    default:
      break;
  }
  return finish_no_pad(ctx, rc, result, out, T_ERR_MESSAGE_ENCRYPT);
}

int decrypt_no_pad(T_CONTEXT* ctx, const T_CIPHER_PARAM& param, Bytes in, CSSM_DATA* out) {
  const CipherRequest request = no_pad_request(param);
  SecretBytes result;
  int rc = T_ERR_MESSAGE_DECRYPT;
  int failure = T_ERR_MESSAGE_DECRYPT;
  switch (param.algorithm) {
    case T_CIPHER_DES:
    case T_CIPHER_SEED:
      rc = run_blocks(request, in, false, result);
      break;
    case T_CIPHER_3DES:
      rc = direct_decrypt(request, in, result);
      break;
    case T_CIPHER_ARIA:
      failure = T_ERR_MESSAGE_ENCRYPT;
      rc = direct_decrypt(request, in, result);
      break;
    case T_CIPHER_NEAT:
      failure = T_ERR_MESSAGE_ENCRYPT;
      rc = facade::gpki_crypt(ctx, request, in, false, result);
      break;
    default:
      break;
  }
  return finish_no_pad(ctx, rc, result, out, failure);
}

using NoPadFunction = int (*)(T_CONTEXT*, const T_CIPHER_PARAM&, Bytes, CSSM_DATA*);

// Each step runs only while rc is still T_OK. The order matters: check_blocks dereferences param
// and in, which check_arguments has to have found non-null. Unlike in conclude, the code returned
// is always the one stored.
int no_pad(T_CONTEXT* ctx, const T_CIPHER_PARAM* param, const CSSM_DATA* in, CSSM_DATA* out,
           NoPadFunction run) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  facade::clear(out);
  int rc = check_arguments(*ctx, param, in, out);
  if (rc == T_OK) rc = check_blocks(param->algorithm, *in);
  if (rc == T_OK) rc = facade::guarded([&] { return run(ctx, *param, facade::view(*in), out); });
  return TI_SetResult(ctx, rc);
}

}  // namespace

int T_SymmetricEncrypt(T_CONTEXT* ctx, const T_CIPHER_PARAM* param, const CSSM_DATA* in,
                       CSSM_DATA* out) {
  return symmetric(ctx, param, in, out, true);
}

int T_SymmetricDecrypt(T_CONTEXT* ctx, const T_CIPHER_PARAM* param, const CSSM_DATA* in,
                       CSSM_DATA* out) {
  // Wipes the code of an earlier call. It matters where conclude returns without storing, as for
  // an undefined GPKI algorithm: the old code would otherwise still be there afterwards.
  // T_SymmetricEncrypt does not do this.
  if (ctx != nullptr) ctx->lastError = T_OK;
  return symmetric(ctx, param, in, out, false);
}

int T_BlockEncryptNoPad(T_CONTEXT* ctx, const T_CIPHER_PARAM* param, const CSSM_DATA* in,
                        CSSM_DATA* out) {
  return no_pad(ctx, param, in, out, encrypt_no_pad);
}

int T_BlockDecryptNoPad(T_CONTEXT* ctx, const T_CIPHER_PARAM* param, const CSSM_DATA* in,
                        CSSM_DATA* out) {
  return no_pad(ctx, param, in, out, decrypt_no_pad);
}
