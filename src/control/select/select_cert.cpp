// SelectCert and its policy variants: the choice with up to three password
// attempts, and SelectCert_Serial's serial text.
#include <array>
#include <cstring>

#include "control/errors.h"
#include "control/operations.h"
#include "control/select/certset.h"
#include "control/select/dialog_seam.h"
#include "env/alloc.h"
#include "env/result.h"
#include "plat/secure.h"
#include "storage/config/ca_list.h"

namespace {

inline constexpr int kAttempts = 3;

// The select and open steps of one entry point, so that a single attempt loop serves both
// variants. The last int is the policy flag, which the plain wrappers drop.
struct Variant {
  int (*select)(AxControl*, int, int, T_MEDIA_INFO*, int);
  int (*open)(AxControl*, const char*, const char*, int, int);
};

int plain_select(AxControl* c, int purpose, int usage, T_MEDIA_INFO* out, int) {
  return AxSelectCertset(c, purpose, usage, out);
}
int plain_open(AxControl* c, const char* dn, const char* password, int usage, int) {
  return AxOpenCertset(c, dn, password, usage);
}

// The DN and password of the current set, wiped when the scope ends: a
// failed open zeroes the set they were copied from.
struct HeldSet {
  char dn[sizeof(T_MEDIA_INFO::userFolder)] = {};
  char password[sizeof(T_MEDIA_INFO::password)] = {};
  // Copies one byte less than each buffer holds, so the zero initialisers leave a terminator even
  // when the source fills its field.
  explicit HeldSet(const T_MEDIA_INFO& mi) {
    std::memcpy(dn, mi.userFolder, sizeof dn - 1);
    std::memcpy(password, mi.password, sizeof password - 1);
  }
  ~HeldSet() { plat::secure_wipe(password, sizeof password); }
  HeldSet(const HeldSet&) = delete;
  HeldSet& operator=(const HeldSet&) = delete;
};

char* copy_dn(AxControl* c) {
  const std::size_t n = strnlen(c->current.userFolder, sizeof c->current.userFolder - 1);
  auto* out = static_cast<char*>(T_Alloc(nullptr, static_cast<uint32_t>(n + 1), 1));
  if (out == nullptr) {
    c->lastError = T_ERR_MEMORY;
    return nullptr;
  }
  std::memcpy(out, c->current.userFolder, n);
  return out;
}

// Each turn runs the selection and then opens what was chosen. A selection that returns non-zero
// ends the loop with null at once; only a failed open uses up a turn, and the third one sets
// AXERR_PASSWORD_3_FAILURES.
char* select_with_attempts(AxControl* c, const Variant& v, int flag) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (v.select(c, AX_PURPOSE_USE2, 1, &c->current, flag) != 0) return nullptr;
    // A T_MEDIA_CSP set is returned without the open step, so no password is tried for it here.
    if (c->current.mediaKind == T_MEDIA_CSP) return copy_dn(c);
    const HeldSet held(c->current);
    if (v.open(c, held.dn, held.password, 1, flag) == 0) return copy_dn(c);
  }
  c->lastError = AXERR_PASSWORD_3_FAILURES;
  return nullptr;
}

// One buffer for the whole process: the next serial overwrites the text a caller still points to,
// and the caller must not free it.
std::array<char, 52> serial_text{};

const char* serial_of_current(AxControl* c) {
  serial_text.fill('\0');
  std::memcpy(serial_text.data(), c->current.serial,
              strnlen(c->current.serial, serial_text.size() - 1));
  return serial_text.data();
}

}  // namespace

char* AxSelectCert(AxControl* c) { return select_with_attempts(c, {plain_select, plain_open}, 0); }

char* AxSelectCert_Policy(AxControl* c, int flag) {
  return select_with_attempts(c, {AxSelectCertset_Policy, AxOpenCertset_Policy}, flag);
}

const char* AxSelectCert_Serial(AxControl* c, const char* dn, int flag) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // The selection is skipped only when dn names the current set and its password is still there.
    // A failed open zeroes that set, so the following turn finds nothing held and goes to the
    // selection, whose success returns the serial without a further open here.
    const bool held = dn != nullptr && c->current.userFolder[0] != '\0' &&
                      std::strncmp(dn, c->current.userFolder, sizeof c->current.userFolder) == 0 &&
                      c->current.password[0] != '\0';
    if (!held) {
      if (AxSelectCertset_Policy(c, AX_PURPOSE_USE2, 1, &c->current, flag) != 0) return "";
      return serial_of_current(c);
    }
    const HeldSet set(c->current);
    if (AxOpenCertset_Policy(c, set.dn, set.password, 1, flag) == 0) return serial_of_current(c);
  }
  c->lastError = AXERR_PASSWORD_3_FAILURES;
  return "";
}
