// A small PKCS#11 module that keeps one token in memory, built from this one
// source as a Linux module and as a Windows DLL, so the token code is tested
// in both builds (the Windows build cannot load a Linux module). It knows
// what the toolkit asks of a token: one slot, a user PIN, sessions, objects
// with private ones hidden until login and sensitive values unreadable, and
// CKM_RSA_PKCS signatures and verifications over the stored key values.
//
// Test controls beside C_GetFunctionList: memtoken_reset (empty token, PIN
// "1234", no forced answers) and memtoken_write_protect.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "storage/token/pkcs11_types.h"

#ifdef _WIN32
// C linkage keeps the exported names unmangled, so a loader can look them up as plain strings in
// both builds.
#define MEMTOKEN_EXPORT extern "C" __declspec(dllexport)
#else
#define MEMTOKEN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using Bytes = std::vector<uint8_t>;

constexpr CK_RV CKR_ARGUMENTS_BAD = 0x07;
constexpr CK_RV CKR_ATTRIBUTE_SENSITIVE = 0x11;
constexpr CK_RV CKR_ATTRIBUTE_TYPE_INVALID = 0x12;
constexpr CK_RV CKR_DATA_LEN_RANGE = 0x21;
constexpr CK_RV CKR_KEY_HANDLE_INVALID = 0x60;
constexpr CK_RV CKR_MECHANISM_INVALID = 0x70;
constexpr CK_RV CKR_OBJECT_HANDLE_INVALID = 0x82;
constexpr CK_RV CKR_OPERATION_NOT_INITIALIZED = 0x91;
constexpr CK_RV CKR_SESSION_HANDLE_INVALID = 0xB3;
constexpr CK_RV CKR_SIGNATURE_INVALID = 0xC0;
constexpr CK_RV CKR_SLOT_ID_INVALID = 0x03;
constexpr CK_RV CKR_USER_NOT_LOGGED_IN = 0x101;
constexpr CK_RV CKR_CRYPTOKI_NOT_INITIALIZED = 0x190;
constexpr CK_SLOT_ID kSlot = 1;

struct Object {
  std::map<CK_ATTRIBUTE_TYPE, Bytes> attrs;
  // Only the first byte counts. A missing or empty attribute reads as false, so an object created
  // without CKA_PRIVATE is public.
  bool flag(CK_ATTRIBUTE_TYPE t) const {
    auto it = attrs.find(t);
    return it != attrs.end() && !it->second.empty() && it->second[0] != 0;
  }
  // The pointer refers into the map and dies with the object or when that attribute is replaced.
  const Bytes* get(CK_ATTRIBUTE_TYPE t) const {
    auto it = attrs.find(t);
    return it == attrs.end() ? nullptr : &it->second;
  }
};

struct Session {
  std::vector<CK_OBJECT_HANDLE> found;  // the open search's results
  bool searching = false;
  // Zero means no operation is open. Object handles start at 1, so a lookup of 0 finds nothing.
  CK_OBJECT_HANDLE signKey = 0, verifyKey = 0;
};

struct Token {
  bool initialised = false;
  bool loggedIn = false;
  bool writeProtected = false;
  Bytes pin = {'1', '2', '3', '4'};
  // The map is ordered by handle, so searches return objects in order of creation.
  std::map<CK_OBJECT_HANDLE, Object> objects;
  std::map<CK_SESSION_HANDLE, Session> sessions;
  CK_OBJECT_HANDLE nextObject = 1;
  CK_SESSION_HANDLE nextSession = 1;
};

// One instance is shared by every function here and is built on first use.
Token& token() {
  static Token t;
  return t;
}

Session* session_of(CK_SESSION_HANDLE h) {
  auto it = token().sessions.find(h);
  return it == token().sessions.end() ? nullptr : &it->second;
}

// Callers treat an invisible object just like a missing one, so its existence does not show before
// login.
bool visible(const Object& o) { return !o.flag(CKA_PRIVATE) || token().loggedIn; }

bool secret_attribute(CK_ATTRIBUTE_TYPE t) {
  return t == CKA_PRIVATE_EXPONENT || t == CKA_PRIME_1 || t == CKA_PRIME_2 ||
         t == CKA_EXPONENT_1 || t == CKA_EXPONENT_2 || t == CKA_COEFFICIENT ||
         t == CKA_VALUE;
}

// Both conditions are needed: a sensitive private key still gives out its modulus, and CKA_VALUE
// stays readable on an object not marked sensitive.
bool readable(const Object& o, CK_ATTRIBUTE_TYPE t) {
  return !(o.flag(CKA_SENSITIVE) && secret_attribute(t));
}

// Every template entry must match byte for byte, so an empty template matches any object. Lengths
// are compared before memcmp, which keeps the comparison inside the stored value.
bool matches(const Object& o, const CK_ATTRIBUTE* templ, CK_ULONG count) {
  for (CK_ULONG i = 0; i < count; ++i) {
    const Bytes* v = o.get(templ[i].type);
    const auto* p = static_cast<const uint8_t*>(templ[i].pValue);
    if (v == nullptr || v->size() != templ[i].ulValueLen ||
        (templ[i].ulValueLen > 0 && std::memcmp(v->data(), p, v->size()) != 0))
      return false;
  }
  return true;
}

// ---- RSA: Montgomery exponentiation on 32-bit limbs, least significant first

using Limbs = std::vector<uint32_t>;

// Turns big-endian bytes into k limbs. With k = 2, the bytes 01 02 03 04 05 give out[0] =
// 0x02030405 and out[1] = 1. Bytes that lie beyond k limbs are dropped.
Limbs limbs_of(const Bytes& b, std::size_t k) {
  Limbs out(k, 0);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const std::size_t bit = (b.size() - 1 - i) * 8;
    if (bit / 32 < k) out[bit / 32] |= static_cast<uint32_t>(b[i]) << (bit % 32);
  }
  return out;
}

// The inverse of limbs_of: writes exactly n big-endian bytes, with zeros on the left when the
// number is shorter.
Bytes bytes_of(const Limbs& l, std::size_t n) {
  Bytes out(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t bit = (n - 1 - i) * 8;
    if (bit / 32 < l.size()) out[i] = static_cast<uint8_t>(l[bit / 32] >> (bit % 32));
  }
  return out;
}

// Compares from the top limb down, and equality counts as true, so a value equal to n is reduced
// to 0. a needs at least as many limbs as n.
bool at_least(const Limbs& a, const Limbs& n) {
  for (std::size_t i = n.size(); i-- > 0;)
    if (a[i] != n[i]) return a[i] > n[i];
  return true;
}

void subtract(Limbs& a, const Limbs& n) {
  uint64_t borrow = 0;
  for (std::size_t i = 0; i < n.size(); ++i) {
    const uint64_t d = static_cast<uint64_t>(a[i]) - n[i] - borrow;
    a[i] = static_cast<uint32_t>(d);
    // A negative difference wraps to a 64-bit value with its top bit set: 0 - 1 stores 0xFFFFFFFF
    // and borrows 1. The borrow out of the last limb is dropped, and callers rely on that when
    // their value has a carry bit above the top limb.
    borrow = (d >> 63) & 1;
  }
}

// Returns a * b / R mod n, where R = 2^(32k). Each round adds a * b[i], then a multiple of n that
// makes the lowest limb zero, and shifts down one limb. With a and b below n the result is below n
// too.
Limbs mont_mul(const Limbs& a, const Limbs& b, const Limbs& n, uint32_t n0inv) {
  const std::size_t k = n.size();
  std::vector<uint32_t> t(k + 2, 0);
  for (std::size_t i = 0; i < k; ++i) {
    uint64_t c = 0;
    for (std::size_t j = 0; j < k; ++j) {
      // This cannot overflow: (2^32 - 1)^2 plus two values of at most 2^32 - 1 is at most 2^64 -
      // 1.
      c += static_cast<uint64_t>(a[j]) * b[i] + t[j];
      t[j] = static_cast<uint32_t>(c);
      c >>= 32;
    }
    c += t[k];
    t[k] = static_cast<uint32_t>(c);
    t[k + 1] = static_cast<uint32_t>(c >> 32);
    // n0inv is -1/n[0] mod 2^32, so t[0] + m * n[0] ends in 32 zero bits. For n[0] = 3, n0inv is
    // 0x55555555; t[0] = 2 gives m = 0xAAAAAAAA and a sum of 0x200000000, which leaves a carry of
    // 2.
    const uint32_t m = t[0] * n0inv;
    c = (static_cast<uint64_t>(m) * n[0] + t[0]) >> 32;
    for (std::size_t j = 1; j < k; ++j) {
      c += static_cast<uint64_t>(m) * n[j] + t[j];
      // Storing one place lower is the division by 2^32. The limb that falls off is the zero one.
      t[j - 1] = static_cast<uint32_t>(c);
      c >>= 32;
    }
    c += t[k];
    t[k - 1] = static_cast<uint32_t>(c);
    t[k] = t[k + 1] + static_cast<uint32_t>(c >> 32);
  }
  Limbs r(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(k));
  // The total is below 2n, so one subtraction is enough. If t[k] is set, the borrow out of
  // subtract cancels it.
  if (t[k] != 0 || at_least(r, n)) subtract(r, n);
  return r;
}

// base^exp mod n for an odd n; base < n.
Bytes mod_exp(const Bytes& base, const Bytes& exp, const Bytes& modulus) {
  // Rounds up to whole limbs: 256 bytes take 64, 5 bytes take 2.
  const std::size_t k = (modulus.size() + 3) / 4;
  const Limbs n = limbs_of(modulus, k);
  uint32_t inv = 1;
  // Newton's iteration for the inverse of n[0] mod 2^32. For odd n[0] the start value is right in
  // one bit and each step doubles that, so five steps reach 32. With n[0] = 3 the values run 1,
  // -1, -5, -85, and 3 * -85 = -255 is already 1 mod 256.
  for (int i = 0; i < 5; ++i) inv *= 2 - n[0] * inv;
  const uint32_t n0inv = 0U - inv;
  Limbs r2(k, 0);  // R^2 mod n, by doubling 1
  r2[0] = 1;
  // 64k doublings of 1 give 2^(64k), which is R squared. Reducing after each one keeps the value
  // below n.
  for (std::size_t i = 0; i < 64 * k; ++i) {
    uint32_t carry = 0;
    for (auto& w : r2) {
      const uint32_t next = w >> 31;
      w = (w << 1) | carry;
      carry = next;
    }
    // The carry is the bit above the top limb. Without testing it, a doubled value that overflowed
    // could look smaller than n and stay unreduced.
    if (carry != 0 || at_least(r2, n)) subtract(r2, n);
  }
  Limbs one(k, 0);
  one[0] = 1;
  // Multiplying by R^2 brings a value into Montgomery form, a * R mod n.
  const Limbs a = mont_mul(limbs_of(base, k), r2, n, n0inv);
  // This is 1 in Montgomery form, so a zero or empty exponent yields 1.
  Limbs x = mont_mul(one, r2, n, n0inv);
  // Square and multiply from the top bit down. Exponent 5, binary 101, goes 1, a, a^2, a^4, a^5;
  // leading zero bits just square 1.
  for (uint8_t byte : exp)
    for (int bit = 7; bit >= 0; --bit) {
      x = mont_mul(x, x, n, n0inv);
      if ((byte >> bit) & 1) x = mont_mul(x, a, n, n0inv);
    }
  // Multiplying by plain 1 takes the factor R out again. The result keeps leading zeros to fill
  // the modulus length.
  return bytes_of(mont_mul(x, one, n, n0inv), modulus.size());
}

// Drops leading zero bytes, so a modulus stored with a sign byte in front still gives the true
// signature length.
Bytes trimmed(const Bytes& b) {
  std::size_t i = 0;
  while (i < b.size() && b[i] == 0) ++i;
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(i), b.end());
}

// EMSA-PKCS1-v1_5 block type 1 around data, k bytes long; empty when too long.
Bytes padded(const uint8_t* data, CK_ULONG length, std::size_t k) {
  // The 11 bytes are 00 01, at least eight FF and the closing 00. A 256-byte modulus therefore
  // takes at most 245 bytes of data.
  if (length + 11 > k) return {};
  Bytes block(k, 0xFF);
  block[0] = 0;
  block[1] = 1;
  // For k = 256 and length = 51 the separator lands at index 204 and the data fills 205 to 255.
  block[k - length - 1] = 0;
  std::memcpy(block.data() + (k - length), data, length);
  return block;
}

// ---- The function list

CK_RV Initialize(void*) {
  if (token().initialised) return CKR_CRYPTOKI_ALREADY_INITIALIZED;
  token().initialised = true;
  return CKR_OK;
}
// Objects, PIN and write protection outlive this call, as they would on a real token; only
// sessions and the login end.
CK_RV Finalize(void*) {
  token().initialised = false;
  token().sessions.clear();
  token().loggedIn = false;
  return CKR_OK;
}
CK_RV GetSlotList(CK_BBOOL, CK_SLOT_ID* slots, CK_ULONG* count) {
  if (!token().initialised) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (count == nullptr) return CKR_ARGUMENTS_BAD;
  // A null slots pointer asks just for the count. Otherwise *count comes in as the capacity of the
  // array.
  if (slots != nullptr) {
    if (*count < 1) return CKR_BUFFER_TOO_SMALL;
    slots[0] = kSlot;
  }
  *count = 1;
  return CKR_OK;
}
CK_RV GetSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO* info) {
  if (slot != kSlot || info == nullptr) return CKR_SLOT_ID_INVALID;
  // PKCS#11 text fields are padded with blanks and have no terminator. The fill covers the whole
  // struct, so it has to come before the other fields are set.
  std::memset(info, ' ', sizeof *info);
  info->flags = CKF_TOKEN_PRESENT;
  info->hardwareVersion = info->firmwareVersion = CK_VERSION{1, 0};
  return CKR_OK;
}
CK_RV GetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO* info) {
  if (slot != kSlot || info == nullptr) return CKR_SLOT_ID_INVALID;
  std::memset(info, ' ', sizeof *info);
  // The lengths leave out the terminating zero, so the blanks from the fill follow the text.
  std::memcpy(info->label, "memory token", 12);
  std::memcpy(info->model, "MemoryToken", 11);
  std::memcpy(info->serialNumber, "0000000000000001", 16);
  info->flags = 0x400 | 0x4;  // initialised, login required
  info->ulMaxPinLen = 99;
  info->ulMinPinLen = 4;
  return CKR_OK;
}
CK_RV SetPIN(CK_SESSION_HANDLE h, const CK_BYTE* oldPin, CK_ULONG oldLen, const CK_BYTE* newPin,
             CK_ULONG newLen) {
  if (session_of(h) == nullptr) return CKR_SESSION_HANDLE_INVALID;
  if (Bytes(oldPin, oldPin + oldLen) != token().pin) return CKR_PIN_INCORRECT;
  // Matches the ulMinPinLen that GetTokenInfo reports.
  if (newLen < 4) return CKR_PIN_LEN_RANGE;
  token().pin.assign(newPin, newPin + newLen);
  return CKR_OK;
}
CK_RV OpenSession(CK_SLOT_ID slot, CK_FLAGS flags, void*, CK_NOTIFY, CK_SESSION_HANDLE* h) {
  if (!token().initialised) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (slot != kSlot || h == nullptr) return CKR_SLOT_ID_INVALID;
  // Write protection refuses read-write sessions at opening; a read-only session still opens.
  if ((flags & CKF_RW_SESSION) != 0 && token().writeProtected) return CKR_TOKEN_WRITE_PROTECTED;
  *h = token().nextSession++;
  token().sessions[*h] = Session{};
  return CKR_OK;
}
CK_RV CloseSession(CK_SESSION_HANDLE h) {
  if (token().sessions.erase(h) == 0) return CKR_SESSION_HANDLE_INVALID;
  // The login belongs to the token and is shared by its sessions, so it ends when the last one
  // closes.
  if (token().sessions.empty()) token().loggedIn = false;
  return CKR_OK;
}
CK_RV Login(CK_SESSION_HANDLE h, CK_USER_TYPE, const CK_BYTE* pin, CK_ULONG length) {
  if (session_of(h) == nullptr) return CKR_SESSION_HANDLE_INVALID;
  // Tested before the PIN, so a second login gets this answer whatever PIN it brings, even from
  // another session.
  if (token().loggedIn) return CKR_USER_ALREADY_LOGGED_IN;
  if (Bytes(pin, pin + length) != token().pin) return CKR_PIN_INCORRECT;
  token().loggedIn = true;
  return CKR_OK;
}
CK_RV Logout(CK_SESSION_HANDLE h) {
  if (session_of(h) == nullptr) return CKR_SESSION_HANDLE_INVALID;
  if (!token().loggedIn) return CKR_USER_NOT_LOGGED_IN;
  token().loggedIn = false;
  return CKR_OK;
}
CK_RV CreateObject(CK_SESSION_HANDLE h, CK_ATTRIBUTE* templ, CK_ULONG count,
                   CK_OBJECT_HANDLE* object) {
  if (session_of(h) == nullptr) return CKR_SESSION_HANDLE_INVALID;
  if (templ == nullptr || object == nullptr) return CKR_ARGUMENTS_BAD;
  Object o;
  for (CK_ULONG i = 0; i < count; ++i) {
    const auto* p = static_cast<const uint8_t*>(templ[i].pValue);
    // The bytes are copied, so the caller may free the template afterwards. If a type appears
    // twice, the later value wins.
    o.attrs[templ[i].type] = Bytes(p, p + templ[i].ulValueLen);
  }
  // The flag is known only once the template is read. Failing here uses up no handle and stores
  // nothing.
  if (o.flag(CKA_PRIVATE) && !token().loggedIn) return CKR_USER_NOT_LOGGED_IN;
  *object = token().nextObject++;
  token().objects[*object] = std::move(o);
  return CKR_OK;
}
CK_RV DestroyObject(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE object) {
  if (session_of(h) == nullptr) return CKR_SESSION_HANDLE_INVALID;
  auto it = token().objects.find(object);
  if (it == token().objects.end() || !visible(it->second)) return CKR_OBJECT_HANDLE_INVALID;
  token().objects.erase(it);
  return CKR_OK;
}
// A failing attribute does not stop the loop: its length becomes CK_UNAVAILABLE_INFORMATION and
// the others are still filled in. The return value is that of the last failure.
CK_RV GetAttributeValue(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE object, CK_ATTRIBUTE* templ,
                        CK_ULONG count) {
  if (session_of(h) == nullptr) return CKR_SESSION_HANDLE_INVALID;
  auto it = token().objects.find(object);
  if (it == token().objects.end() || !visible(it->second)) return CKR_OBJECT_HANDLE_INVALID;
  CK_RV rv = CKR_OK;
  for (CK_ULONG i = 0; i < count; ++i) {
    const Bytes* v = it->second.get(templ[i].type);
    if (v == nullptr || !readable(it->second, templ[i].type)) {
      templ[i].ulValueLen = CK_UNAVAILABLE_INFORMATION;
      rv = v == nullptr ? CKR_ATTRIBUTE_TYPE_INVALID : CKR_ATTRIBUTE_SENSITIVE;
      continue;
    }
    // A null pValue is a size query: the length is set below and nothing is copied.
    if (templ[i].pValue != nullptr) {
      if (templ[i].ulValueLen < v->size()) {
        templ[i].ulValueLen = CK_UNAVAILABLE_INFORMATION;
        rv = CKR_BUFFER_TOO_SMALL;
        continue;
      }
      if (!v->empty()) std::memcpy(templ[i].pValue, v->data(), v->size());
    }
    templ[i].ulValueLen = static_cast<CK_ULONG>(v->size());
  }
  return rv;
}
// Takes a snapshot of the matching handles, so objects created later do not show up in an open
// search. Calling it again replaces the earlier results.
CK_RV FindObjectsInit(CK_SESSION_HANDLE h, CK_ATTRIBUTE* templ, CK_ULONG count) {
  Session* s = session_of(h);
  if (s == nullptr) return CKR_SESSION_HANDLE_INVALID;
  s->found.clear();
  for (const auto& [handle, o] : token().objects)
    if (visible(o) && matches(o, templ, count)) s->found.push_back(handle);
  s->searching = true;
  return CKR_OK;
}
CK_RV FindObjects(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE* objects, CK_ULONG max, CK_ULONG* found) {
  Session* s = session_of(h);
  if (s == nullptr) return CKR_SESSION_HANDLE_INVALID;
  if (!s->searching) return CKR_OPERATION_NOT_INITIALIZED;
  *found = 0;
  // Handles are used up as they are handed out. Three matches read with max 2 come as 2, then 1,
  // then 0, and a count of 0 with CKR_OK marks the end.
  while (*found < max && !s->found.empty()) {
    objects[(*found)++] = s->found.front();
    s->found.erase(s->found.begin());
  }
  return CKR_OK;
}
CK_RV FindObjectsFinal(CK_SESSION_HANDLE h) {
  Session* s = session_of(h);
  if (s == nullptr) return CKR_SESSION_HANDLE_INVALID;
  if (!s->searching) return CKR_OPERATION_NOT_INITIALIZED;
  s->searching = false;
  return CKR_OK;
}

// Runs at init and again at Sign or Verify, because the key may be destroyed or hidden by a logout
// in between. Null covers a missing or hidden object, a wrong class, a usage flag not set, and no
// modulus.
const Object* key_for(CK_OBJECT_HANDLE key, CK_OBJECT_CLASS klass, CK_ATTRIBUTE_TYPE use) {
  auto it = token().objects.find(key);
  if (it == token().objects.end() || !visible(it->second)) return nullptr;
  const Bytes* c = it->second.get(CKA_CLASS);
  // The class was stored as raw bytes, so it must have the width and byte order of CK_OBJECT_CLASS
  // in this build.
  if (c == nullptr || c->size() != sizeof klass || std::memcmp(c->data(), &klass, sizeof klass) != 0 ||
      !it->second.flag(use) || it->second.get(CKA_MODULUS) == nullptr)
    return nullptr;
  return &it->second;
}

CK_RV SignInit(CK_SESSION_HANDLE h, CK_MECHANISM* m, CK_OBJECT_HANDLE key) {
  Session* s = session_of(h);
  if (s == nullptr) return CKR_SESSION_HANDLE_INVALID;
  if (m == nullptr || m->mechanism != CKM_RSA_PKCS) return CKR_MECHANISM_INVALID;
  if (key_for(key, CKO_PRIVATE_KEY, CKA_SIGN) == nullptr) return CKR_KEY_HANDLE_INVALID;
  s->signKey = key;
  return CKR_OK;
}
CK_RV Sign(CK_SESSION_HANDLE h, const CK_BYTE* data, CK_ULONG length, CK_BYTE* signature,
           CK_ULONG* signatureLength) {
  Session* s = session_of(h);
  if (s == nullptr) return CKR_SESSION_HANDLE_INVALID;
  const Object* key = key_for(s->signKey, CKO_PRIVATE_KEY, CKA_SIGN);
  if (key == nullptr) return CKR_OPERATION_NOT_INITIALIZED;
  const Bytes n = trimmed(*key->get(CKA_MODULUS));
  // A size query returns before signKey is cleared, so the caller can allocate a buffer and sign
  // without a new SignInit.
  if (signature == nullptr) {
    *signatureLength = static_cast<CK_ULONG>(n.size());
    return CKR_OK;
  }
  s->signKey = 0;
  if (*signatureLength < n.size()) return CKR_BUFFER_TOO_SMALL;
  const Bytes block = padded(data, length, n.size());
  const Bytes* d = key->get(CKA_PRIVATE_EXPONENT);
  if (block.empty() || d == nullptr) return CKR_DATA_LEN_RANGE;
  // The block starts with a zero byte and n, being trimmed, does not, so the block is below n as
  // mod_exp requires.
  const Bytes out = mod_exp(block, *d, n);
  std::memcpy(signature, out.data(), out.size());
  *signatureLength = static_cast<CK_ULONG>(out.size());
  return CKR_OK;
}
CK_RV VerifyInit(CK_SESSION_HANDLE h, CK_MECHANISM* m, CK_OBJECT_HANDLE key) {
  Session* s = session_of(h);
  if (s == nullptr) return CKR_SESSION_HANDLE_INVALID;
  if (m == nullptr || m->mechanism != CKM_RSA_PKCS) return CKR_MECHANISM_INVALID;
  if (key_for(key, CKO_PUBLIC_KEY, CKA_VERIFY) == nullptr) return CKR_KEY_HANDLE_INVALID;
  s->verifyKey = key;
  return CKR_OK;
}
CK_RV Verify(CK_SESSION_HANDLE h, const CK_BYTE* data, CK_ULONG length, const CK_BYTE* signature,
             CK_ULONG signatureLength) {
  Session* s = session_of(h);
  if (s == nullptr) return CKR_SESSION_HANDLE_INVALID;
  const Object* key = key_for(s->verifyKey, CKO_PUBLIC_KEY, CKA_VERIFY);
  // Cleared before any check, so each VerifyInit allows one Verify, whether it succeeds or not.
  s->verifyKey = 0;
  if (key == nullptr) return CKR_OPERATION_NOT_INITIALIZED;
  const Bytes n = trimmed(*key->get(CKA_MODULUS));
  const Bytes* e = key->get(CKA_PUBLIC_EXPONENT);
  const Bytes sig(signature, signature + signatureLength);
  const std::size_t k = (n.size() + 3) / 4;
  // Equal lengths alone do not put the signature below n, which mod_exp needs, so a value of n or
  // more is rejected here.
  if (e == nullptr || sig.size() != n.size() || at_least(limbs_of(sig, k), limbs_of(n, k)))
    return CKR_SIGNATURE_INVALID;
  // The whole expected block is rebuilt and compared, so no padding has to be parsed. Data too
  // long for the key gives an empty block, which cannot equal the full-length result.
  return mod_exp(sig, *e, n) == padded(data, length, n.size()) ? CKR_OK : CKR_SIGNATURE_INVALID;
}

CK_FUNCTION_LIST make_list() {
  // Zero initialisation leaves any entry not assigned below as a null pointer.
  CK_FUNCTION_LIST f{};
  f.version = CK_VERSION{2, 20};
  f.C_Initialize = Initialize;
  f.C_Finalize = Finalize;
  f.C_GetSlotList = GetSlotList;
  f.C_GetSlotInfo = GetSlotInfo;
  f.C_GetTokenInfo = GetTokenInfo;
  f.C_SetPIN = SetPIN;
  f.C_OpenSession = OpenSession;
  f.C_CloseSession = CloseSession;
  f.C_Login = Login;
  f.C_Logout = Logout;
  f.C_CreateObject = CreateObject;
  f.C_DestroyObject = DestroyObject;
  f.C_GetAttributeValue = GetAttributeValue;
  f.C_FindObjectsInit = FindObjectsInit;
  f.C_FindObjects = FindObjects;
  f.C_FindObjectsFinal = FindObjectsFinal;
  f.C_SignInit = SignInit;
  f.C_Sign = Sign;
  f.C_VerifyInit = VerifyInit;
  f.C_Verify = Verify;
  return f;
}

}  // namespace

MEMTOKEN_EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST** list) {
  // The list is static because callers keep the pointer; it stays valid while the module is
  // loaded.
  static CK_FUNCTION_LIST functions = make_list();
  if (list == nullptr) return CKR_ARGUMENTS_BAD;
  *list = &functions;
  return CKR_OK;
}

// The initialised state is carried over, so a program that has called C_Initialize can go on
// without repeating it. Its sessions are gone, though, and handle numbering starts again at 1.
MEMTOKEN_EXPORT void memtoken_reset() {
  const bool initialised = token().initialised;
  token() = Token{};
  token().initialised = initialised;
}

// Takes effect at the next OpenSession; sessions already open stay open.
MEMTOKEN_EXPORT void memtoken_write_protect(int on) { token().writeProtected = on != 0; }
