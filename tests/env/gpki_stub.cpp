// A stand-in GPKI library, built once with all its functions and once
// without GPKI_CRYPT_Decrypt, so that binding can be tested with a library
// that has all of them or lacks one.
//
// GPKI_PRIKEY_Encrypt, _Decrypt and _ChangePasswd keep keys in a toy form
// (see seal_key) that the decryption recognises by its algorithm.
//
// Its NEAT is a toy with the shape the toolkit relies on: algorithm 64, a
// 16-byte key and IV, 16-byte blocks chained as in CBC (each block XORed
// with the key and the previous ciphertext block, no real cipher), PKCS#7
// padding added on encryption and checked on decryption. Byte strings are
// the library's own allocations. Test hooks:
// - a key whose first byte is 0xEE is refused with the error text
//   "stub: key refused"; one whose first byte is 0xEF is refused with code
//   4321 and no error text;
// - GPKI_STUB_LiveStrings and GPKI_STUB_OpenSessions count byte strings
//   not yet deleted and sessions not yet finished;
// - GPKI_STUB_LastFolder is the folder of the last GPKI_API_Init,
//   GPKI_STUB_LastConfPath the configuration path of the last
//   GPKI_CERT_VerifyByIVS;
// - GPKI_CERT_VerifyByIVS refuses a certificate whose first byte is 0xEE
//   with the error text "stub: certificate refused", one whose first byte
//   is 0xEF with code 4321 and no error text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#define GPKI_EXPORT extern "C" __declspec(dllexport)
#else
#define GPKI_EXPORT extern "C" __attribute__((visibility("default")))
#endif

struct GPKI_BINSTR {
  uint8_t* data;
  int length;
};

namespace {

constexpr int kNeat = 64;
constexpr int kBlock = 16;

constexpr int kErrAlgorithm = 1001;
constexpr int kErrKey = 1002;
constexpr int kErrSilent = 4321;
constexpr int kErrLength = 1003;
constexpr int kErrPadding = 1004;
constexpr int kErrState = 1005;
constexpr int kErrPassword = 1006;
constexpr int kErrCert = 1007;

struct Session {
  bool keyed = false;
  uint8_t key[kBlock] = {};
  uint8_t iv[kBlock] = {};
  std::string error;
};

int liveStrings = 0;
int openSessions = 0;
std::string lastFolder;
std::string lastConf;

int fail(Session* s, int code, const char* text) {
  if (s != nullptr) s->error = text;
  return code;
}

bool set(GPKI_BINSTR* s, const uint8_t* data, int length) {
  std::free(s->data);
  s->data = static_cast<uint8_t*>(std::malloc(length > 0 ? static_cast<std::size_t>(length) : 1));
  s->length = 0;
  if (s->data == nullptr) return false;
  if (length > 0) std::memcpy(s->data, data, static_cast<std::size_t>(length));
  s->length = length;
  return true;
}

// Encrypts or decrypts whole blocks in place.
void chain(const Session& s, uint8_t* data, int length, bool encrypt) {
  uint8_t previous[kBlock];
  std::memcpy(previous, s.iv, kBlock);
  for (int at = 0; at < length; at += kBlock) {
    uint8_t* block = data + at;
    uint8_t cipher[kBlock];
    for (int i = 0; i < kBlock; ++i) {
      cipher[i] = encrypt ? static_cast<uint8_t>(block[i] ^ s.key[i] ^ previous[i]) : block[i];
      block[i] = encrypt ? cipher[i] : static_cast<uint8_t>(block[i] ^ s.key[i] ^ previous[i]);
    }
    std::memcpy(previous, cipher, kBlock);
  }
}

// Its keys: a DER EncryptedPrivateKeyInfo under 1.2.410.100001.1.7 whose
// data is a 4-byte check value of the password followed by the plaintext
// XORed with the password's bytes (a toy, for the calls' shape only).
const std::string kKeyOid = std::string("\x06\x08\x2a\x83\x1a\x86\x8d\x21\x01\x07", 10);

std::string der(char tag, const std::string& content) {
  std::string out(1, tag);
  const std::size_t n = content.size();
  if (n < 0x80) {
    out += static_cast<char>(n);
  } else if (n < 0x100) {
    out += "\x81";
    out += static_cast<char>(n);
  } else {
    out += "\x82";
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n & 0xff);
  }
  return out + content;
}

uint32_t check_value(const char* password) {
  uint32_t h = 2166136261U;
  for (const char* p = password; *p != '\0'; ++p) h = (h ^ static_cast<uint8_t>(*p)) * 16777619U;
  return h;
}

std::string mask(const char* password, std::string data) {
  const std::size_t n = std::strlen(password);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(data[i] ^ (n > 0 ? password[i % n] : 0x5a));
  return data;
}

std::string seal_key(const char* password, const std::string& plain) {
  const uint32_t check = check_value(password);
  std::string body;
  for (int shift = 24; shift >= 0; shift -= 8) body += static_cast<char>(check >> shift);
  body += mask(password, plain);
  return der(0x30, der(0x30, kKeyOid) + der(0x04, body));
}

// The content of the element at `at` with the given tag; false when there is none.
bool element(const std::string& in, std::size_t& at, char tag, std::string& content) {
  if (at + 2 > in.size() || in[at] != tag) return false;
  std::size_t n = static_cast<uint8_t>(in[at + 1]);
  std::size_t head = 2;
  if (n == 0x81 || n == 0x82) {
    const std::size_t bytes = n - 0x80;
    if (at + 2 + bytes > in.size()) return false;
    n = 0;
    for (std::size_t i = 0; i < bytes; ++i) n = n << 8 | static_cast<uint8_t>(in[at + 2 + i]);
    head += bytes;
  } else if (n >= 0x80) {
    return false;
  }
  if (at + head + n > in.size()) return false;
  content = in.substr(at + head, n);
  at += head + n;
  return true;
}

bool open_key(const char* password, const GPKI_BINSTR* in, std::string& plain) {
  if (in->data == nullptr || in->length <= 0) return false;
  const std::string whole(reinterpret_cast<const char*>(in->data),
                          static_cast<std::size_t>(in->length));
  std::string outer, algorithm, body;
  std::size_t at = 0;
  if (!element(whole, at, 0x30, outer)) return false;
  at = 0;
  if (!element(outer, at, 0x30, algorithm) || algorithm != kKeyOid) return false;
  if (!element(outer, at, 0x04, body) || body.size() < 4) return false;
  uint32_t check = 0;
  for (int i = 0; i < 4; ++i) check = check << 8 | static_cast<uint8_t>(body[i]);
  if (check != check_value(password)) return false;
  plain = mask(password, body.substr(4));
  return true;
}

}  // namespace

GPKI_EXPORT int GPKI_API_Init(void** handle, const char* folder) {
  if (handle == nullptr) return kErrState;
  *handle = new Session;
  lastFolder = folder != nullptr ? folder : "";
  ++openSessions;
  return 0;
}

GPKI_EXPORT int GPKI_API_Finish(void** handle) {
  if (handle == nullptr || *handle == nullptr) return kErrState;
  delete static_cast<Session*>(*handle);
  *handle = nullptr;
  --openSessions;
  return 0;
}

GPKI_EXPORT int GPKI_API_GetErrInfo(void* handle, int size, char* text) {
  const auto* s = static_cast<Session*>(handle);
  if (s == nullptr || s->error.empty() || text == nullptr || size <= 0) return kErrState;
  const std::size_t n = std::min(s->error.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(text, s->error.data(), n);
  text[n] = '\0';
  return 0;
}

GPKI_EXPORT int GPKI_BINSTR_Create(GPKI_BINSTR* s) {
  if (s == nullptr) return kErrState;
  *s = GPKI_BINSTR{nullptr, 0};
  ++liveStrings;
  return 0;
}

GPKI_EXPORT int GPKI_BINSTR_Delete(GPKI_BINSTR* s) {
  if (s == nullptr) return kErrState;
  std::free(s->data);
  *s = GPKI_BINSTR{nullptr, 0};
  --liveStrings;
  return 0;
}

GPKI_EXPORT int GPKI_BINSTR_SetData(const uint8_t* data, int length, GPKI_BINSTR* s) {
  if (s == nullptr || length < 0 || (data == nullptr && length > 0)) return kErrState;
  return set(s, data, length) ? 0 : kErrState;
}

GPKI_EXPORT int GPKI_CERT_Verify(void*, GPKI_BINSTR*, GPKI_BINSTR*) { return 0; }
GPKI_EXPORT int GPKI_CERT_VerifyByIVS(void* handle, const char* conf, GPKI_BINSTR* cert,
                                      GPKI_BINSTR*) {
  lastConf = conf != nullptr ? conf : "";
  if (cert == nullptr || cert->length <= 0) return kErrState;
  if (cert->data[0] == 0xEE)
    return fail(static_cast<Session*>(handle), kErrCert, "stub: certificate refused");
  if (cert->data[0] == 0xEF) return kErrSilent;
  return 0;
}
GPKI_EXPORT int GPKI_PRIKEY_Encrypt(void* handle, int algorithm, const char* password,
                                    GPKI_BINSTR* in, GPKI_BINSTR* out) {
  auto* s = static_cast<Session*>(handle);
  if (s == nullptr || password == nullptr || in == nullptr || out == nullptr) return kErrState;
  if (algorithm != kNeat) return fail(s, kErrAlgorithm, "stub: unknown algorithm");
  const std::string sealed = seal_key(password, std::string(reinterpret_cast<const char*>(in->data),
                                                            static_cast<std::size_t>(in->length)));
  return set(out, reinterpret_cast<const uint8_t*>(sealed.data()), static_cast<int>(sealed.size()))
             ? 0
             : kErrState;
}

GPKI_EXPORT int GPKI_PRIKEY_Decrypt(void* handle, const char* password, GPKI_BINSTR* in,
                                    GPKI_BINSTR* out) {
  auto* s = static_cast<Session*>(handle);
  if (s == nullptr || password == nullptr || in == nullptr || out == nullptr) return kErrState;
  std::string plain;
  if (!open_key(password, in, plain)) return fail(s, kErrPassword, "stub: wrong password");
  return set(out, reinterpret_cast<const uint8_t*>(plain.data()), static_cast<int>(plain.size()))
             ? 0
             : kErrState;
}

GPKI_EXPORT int GPKI_PRIKEY_ChangePasswd(void* handle, GPKI_BINSTR* in, const char* oldPassword,
                                         const char* newPassword, GPKI_BINSTR* out) {
  auto* s = static_cast<Session*>(handle);
  if (s == nullptr || oldPassword == nullptr || newPassword == nullptr || in == nullptr ||
      out == nullptr)
    return kErrState;
  std::string plain;
  if (!open_key(oldPassword, in, plain)) return fail(s, kErrPassword, "stub: wrong password");
  const std::string sealed = seal_key(newPassword, plain);
  return set(out, reinterpret_cast<const uint8_t*>(sealed.data()), static_cast<int>(sealed.size()))
             ? 0
             : kErrState;
}

GPKI_EXPORT int GPKI_CRYPT_SetKeyAndIV(void* handle, int algorithm, GPKI_BINSTR* key,
                                       GPKI_BINSTR* iv) {
  auto* s = static_cast<Session*>(handle);
  if (s == nullptr || key == nullptr || iv == nullptr) return kErrState;
  if (algorithm != kNeat) return fail(s, kErrAlgorithm, "stub: unknown algorithm");
  if (key->length != kBlock || iv->length != kBlock)
    return fail(s, kErrKey, "stub: key or IV length");
  if (key->data[0] == 0xEE) return fail(s, kErrKey, "stub: key refused");
  if (key->data[0] == 0xEF) return kErrSilent;
  std::memcpy(s->key, key->data, kBlock);
  std::memcpy(s->iv, iv->data, kBlock);
  s->keyed = true;
  return 0;
}

GPKI_EXPORT int GPKI_CRYPT_Encrypt(void* handle, GPKI_BINSTR* in, GPKI_BINSTR* out) {
  auto* s = static_cast<Session*>(handle);
  if (s == nullptr || !s->keyed || in == nullptr || out == nullptr) return kErrState;
  const int pad = kBlock - in->length % kBlock;
  std::string padded(reinterpret_cast<const char*>(in->data), static_cast<std::size_t>(in->length));
  padded.append(static_cast<std::size_t>(pad), static_cast<char>(pad));
  auto* bytes = reinterpret_cast<uint8_t*>(padded.data());
  chain(*s, bytes, static_cast<int>(padded.size()), true);
  return set(out, bytes, static_cast<int>(padded.size())) ? 0 : kErrState;
}

#ifndef GPKI_STUB_WITHOUT_CRYPT_DECRYPT
GPKI_EXPORT int GPKI_CRYPT_Decrypt(void* handle, GPKI_BINSTR* in, GPKI_BINSTR* out) {
  auto* s = static_cast<Session*>(handle);
  if (s == nullptr || !s->keyed || in == nullptr || out == nullptr) return kErrState;
  if (in->length <= 0 || in->length % kBlock != 0) return fail(s, kErrLength, "stub: bad length");
  std::string plain(reinterpret_cast<const char*>(in->data), static_cast<std::size_t>(in->length));
  auto* bytes = reinterpret_cast<uint8_t*>(plain.data());
  chain(*s, bytes, in->length, false);
  const int pad = bytes[in->length - 1];
  bool good = pad >= 1 && pad <= kBlock;
  for (int i = 0; good && i < pad; ++i) good = bytes[in->length - 1 - i] == pad;
  if (!good) return fail(s, kErrPadding, "stub: bad padding");
  return set(out, bytes, in->length - pad) ? 0 : kErrState;
}
#endif

GPKI_EXPORT int GPKI_STUB_LiveStrings() { return liveStrings; }
GPKI_EXPORT int GPKI_STUB_OpenSessions() { return openSessions; }
GPKI_EXPORT const char* GPKI_STUB_LastFolder() { return lastFolder.c_str(); }
GPKI_EXPORT const char* GPKI_STUB_LastConfPath() { return lastConf.c_str(); }
