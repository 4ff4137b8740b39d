// The identity check by VID: R of the user's signing key, the check of the
// certificate against R and the registration number, and the hashed VID
// made and checked.
#include <cstring>

#include "control/cms/op_support.h"
#include "control/errors.h"
#include "control/identity/id_number.h"
#include "control/operations.h"
#include "control/page/page_state.h"
#include "control/page/page_texts.h"
#include "control/select/certset.h"
#include "control/select/dialog_seam.h"
#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/base64.h"
#include "foundation/text/strings.h"
#include "plat/secure.h"
#include "services/vid/vid.h"
#include "storage/chain/cert_search.h"
#include "storage/config/ca_list.h"
#include "storage/config/result_codes.h"
#include "storage/media/media_items.h"
#include "storage/media/media_vid.h"
#include "storage/token/token_vid_random.h"

namespace {

constexpr int kNoRandom = 70016;
constexpr int kDirectoriesOnly = 2;
constexpr int kNothingFound = 70006;
constexpr int kBase64Failed = 20009;

// A working record wiped (R released) when the scope ends.
struct WorkSet {
  T_CONTEXT* ctx;
  T_MEDIA_INFO mi{};
  explicit WorkSet(T_CONTEXT* context) : ctx(context) {}
  ~WorkSet() {
    TI_ReleaseMediaVidRandom(ctx, &mi);
    plat::secure_wipe(&mi, sizeof mi);
  }
  WorkSet(const WorkSet&) = delete;
  WorkSet& operator=(const WorkSet&) = delete;
};

// The number typed into the prompt, wiped with the run.
struct Number {
  AxIdNumberRun run;
  const char* text = "";
};

bool is_current(const AxControl* c, const char* dn) {
  return c->current.userFolder[0] != '\0' && T_StrICmp(dn, c->current.userFolder) == 0;
}

void copy_field(char* out, std::size_t size, const char* text) {
  plat::secure_wipe(out, size);
  if (text != nullptr) std::memcpy(out, text, strnlen(text, size - 1));
}

// The record's password: the one given, else the prompt's.
int password_for(const char* password, T_MEDIA_INFO* mi) {
  if (!AxEmpty(password)) {
    copy_field(mi->password, sizeof mi->password, password);
    return 0;
  }
  AxPasswordRun prompt;
  prompt.mode = AX_PW_CERT;
  const int end = AxCurrentDialogs().password(prompt);
  if (end == AX_END_CANCEL) return AXERR_USER_CANCEL;
  if (end == AX_END_OK) copy_field(mi->password, sizeof mi->password, prompt.text);
  return 0;
}

// The record of another DN's set, with the password given or asked for.
int other_set(T_CONTEXT* ctx, const char* dn, const char* password, T_MEDIA_INFO* mi) {
  if (const int code = AxLookupHardDiskSet(ctx, dn, mi); code != 0) return code;
  return password_for(password, mi);
}

// R of a device's own store as Base64 text.
int encode_random(T_CONTEXT* ctx, const CSSM_DATA& random, char** out) {
  if (random.Data == nullptr || random.Length == 0) return kNoRandom;
  AxBuffer text(ctx);
  if (T_Base64Encode(ctx, &random, &text.data) != 0) return kBase64Failed;
  auto* copy = static_cast<char*>(T_Alloc(ctx, text.data.Length + 1, 1));
  if (copy == nullptr) return T_ERR_MEMORY;
  std::memcpy(copy, text.data.Data, text.data.Length);
  *out = copy;
  return 0;
}

int random_of(T_CONTEXT* ctx, T_MEDIA_INFO& mi, const CSSM_DATA& key, char** out) {
  if (mi.mediaKind == T_MEDIA_SMARTCARD) return encode_random(ctx, TI_MediaVidRandom(&mi), out);
  if (mi.mediaKind == T_MEDIA_PKCS11) {
    const CSSM_DATA id{static_cast<uint32_t>(mi.tokenObject.length), mi.tokenObject.data};
    AxBuffer random(ctx);
    if (T_ReadPkcs11VidRandom(ctx, mi.pin, mi.userFolder, &id, &random.data) != 0)
      return ctx->lastError != 0 ? ctx->lastError : kNoRandom;
    return encode_random(ctx, random.data, out);
  }
  if (T_GetVidRandomFromKey(ctx, &key, mi.password, out) != 0) return ctx->lastError;
  return 0;
}

// R from the key under the record's password, counted as a check of that
// password: a page that guesses gets no more tries than at the opening.
int random_with_password(AxControl* c, T_CONTEXT* ctx, T_MEDIA_INFO& mi, const CSSM_DATA& key,
                         char** out) {
  if (mi.mediaKind == T_MEDIA_SMARTCARD || mi.mediaKind == T_MEDIA_PKCS11)
    return random_of(ctx, mi, key, out);
  if (AxSetLocked(c, mi.userFolder)) return AXERR_SET_LOCKED;
  const int code = random_of(ctx, mi, key, out);
  AxCountPasswordCheck(c, mi.userFolder, code);
  return code;
}

// R of the set a DN names (none: the user chooses) as a T_Alloc text.
int get_random(AxControl* c, T_CONTEXT* ctx, const char* dn, const char* password, char** out) {
  WorkSet work(ctx);
  AxBuffer key(ctx);
  int code = 0;
  bool readKey = true;
  if (AxEmpty(dn)) {
    code = AxSelectCertset(c, AX_PURPOSE_USE, 1, &work.mi);
  } else if (is_current(c, dn)) {
    work.mi = c->current;
    // The copy owns its own R, so the current set's stays when it is freed.
    work.mi.vidRandom = {};
    const CSSM_DATA held = TI_MediaVidRandom(&c->current);
    if (held.Length != 0) code = TI_SetMediaVidRandom(ctx, &work.mi, &held);
    readKey = c->current.mediaKind != T_MEDIA_PKCS11;
    // The current set's password is wiped after each use: the key opens
    // with the password the page gives, or the one asked for now.
    const bool keyFile = readKey && c->current.mediaKind != T_MEDIA_SMARTCARD &&
                         c->current.mediaKind != T_MEDIA_CSP;
    if (keyFile && (!AxEmpty(password) || work.mi.password[0] == '\0'))
      code = password_for(password, &work.mi);
  } else {
    code = other_set(ctx, dn, password, &work.mi);
  }
  if (code == 0 && readKey)
    code = T_ReadMediaItem(ctx, &work.mi, T_ITEM_SIGN_KEY, T_CLASS_OWN, &key.data);
  if (code == 0) code = random_with_password(c, ctx, work.mi, key.data, out);
  if (code == kNoRandom || code == kBase64Failed || code == T_ERR_MEMORY)
    ctx->lastError = code;
  return code;
}

// The number argument, else the prompt's. 0; 110008 cancelled.
int number_for(const char* idn, Number& number) {
  if (!AxEmpty(idn)) {
    number.text = idn;
    return 0;
  }
  const int end = AxCurrentIdNumberDialog().run(number.run);
  if (end == 2) return AXERR_IDNUMBER_CANCEL;
  number.text = end == 1 ? number.run.number : "";
  return 0;
}

// The signing certificate of a DN's set: the current set's when it is that
// set, else the DN's set on the hard disk, else the directory.
int signing_cert_of(AxControl* c, T_CONTEXT* ctx, const char* dn, CSSM_DATA* out) {
  if (is_current(c, dn)) return T_ReadMediaItem(ctx, &c->current, T_ITEM_SIGN_CERT, T_CLASS_OWN, out);
  WorkSet work(ctx);
  int code = AxLookupHardDiskSet(ctx, dn, &work.mi);
  if (code == 0) code = T_ReadMediaItem(ctx, &work.mi, T_ITEM_SIGN_CERT, T_CLASS_OWN, out);
  if (code == 0 || code == AXERR_INVALID_INPUT) return code;
  T_NAMED_CERT_ENTRY* found = nullptr;
  code = T_FindCerts(ctx, dn, T_ITEM_SIGN_CERT, kDirectoriesOnly, &found);
  if (code == 0 && found == nullptr) code = kNothingFound;
  if (code == 0) {
    auto* copy = static_cast<uint8_t*>(T_Alloc(ctx, found->cert.Length, 1));
    if (copy == nullptr) code = T_ERR_MEMORY;
    else {
      std::memcpy(copy, found->cert.Data, found->cert.Length);
      *out = {found->cert.Length, copy};
    }
  }
  T_FreeNamedCertList(ctx, found);
  return code;
}

// A VID answer is a yes or no about a number: R from the held set gives it
// only with the person's yes, and numbers of the page's own get a few
// answers per set before the person is asked (the yes gives a few more).
int confirm_vid_check(AxControl* c, T_CONTEXT* ctx, const char* dn, bool randomFromKey,
                      const char* idn) {
  const bool pageNumber = !AxEmpty(idn);
  AxPageRequest request(ctx, kAxActionVidCheck);
  request.certificate(dn);
  // A number the person types is the person's own yes.
  if (pageNumber && randomFromKey && c->current.userFolder[0] != '\0') AxAskForHeldSet(c, request);
  const bool checksUsed = pageNumber && AxVidChecksUsed(c, dn);
  if (checksUsed) request.because(kAxReasonVidTries);
  if (const int code = request.confirm(); code != 0) return code;
  if (checksUsed) AxResetVidChecks(c, dn);
  if (pageNumber) AxCountVidCheck(c, dn);
  return 0;
}

// The question before R, or a value made from it, leaves for the page.
int ask_release(AxControl* c, T_CONTEXT* ctx, const char* action, const char* dn) {
  AxPageRequest request(ctx, action);
  request.certificate(AxEmpty(dn) ? "" : dn);
  request.because(kAxReasonRandom);
  if (!AxEmpty(dn) && is_current(c, dn)) AxAskForHeldSet(c, request);
  return request.confirm();
}

char* text_result(AxControl* c, int code, char* text) {
  if (code != 0) {
    T_Free(nullptr, text);
    AxSetError(c, code);
    return nullptr;
  }
  AxSetError(c, 0);
  return text;
}

}  // namespace

char* AxGetRFromKey(AxControl* c, const char* dn, const char* passwd) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  // R with the certificate's VID lets anyone search the number offline: it
  // leaves the control only with the user's consent.
  if (const int code = ask_release(c, ctx, kAxActionRandom, dn); code != 0)
    return text_result(c, code, nullptr);
  char* random = nullptr;
  const int code = get_random(c, ctx, dn, passwd, &random);
  return text_result(c, code, random);
}

int AxValidCert_VID(AxControl* c, const char* dn, const char* r, const char* idn) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return AXERR_NOT_INITIALIZED;
  if (!AxEmpty(r) && !tk::text::is_strict_base64(r)) return AxSetErrorBoth(c, ctx, T_ERR_BASE64_DECODE);
  int code = 0;
  if (AxEmpty(dn)) code = AxSelectCertset(c, AX_PURPOSE_USE, 1, &c->current);
  const char* setDn = AxEmpty(dn) ? c->current.userFolder : dn;
  AxBuffer cert(ctx);
  if (code == 0) code = signing_cert_of(c, ctx, setDn, &cert.data);
  if (code == 0) code = confirm_vid_check(c, ctx, setDn, AxEmpty(r), idn);
  Number number;
  if (code == 0) code = number_for(idn, number);
  char* random = nullptr;
  if (code == 0 && AxEmpty(r))
    code = get_random(c, ctx, c->current.userFolder, c->current.password, &random);
  if (code == 0) code = T_VerifyVid(ctx, &cert.data, AxEmpty(r) ? random : r, number.text);
  if (random != nullptr) plat::secure_wipe(random, std::strlen(random));
  T_Free(ctx, random);
  return AxSetErrorBoth(c, ctx, code);
}

char* AxMake_hVID(AxControl* c, const char* dn, const char* passwd, const char* idn) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return nullptr;
  // The hashed VID stands for R and the number together: the person says
  // whether it leaves, whoever gave the password.
  if (const int code = ask_release(c, ctx, kAxActionHashedVid, dn); code != 0)
    return text_result(c, code, nullptr);
  char* random = nullptr;
  int code = get_random(c, ctx, dn, passwd, &random);
  if (code != 0) return text_result(c, code, nullptr);
  Number number;
  code = number_for(idn, number);
  char* hvid = nullptr;
  if (code == 0 && T_MakeHashedVid(ctx, random, number.text, &hvid) != 0) code = ctx->lastError;
  plat::secure_wipe(random, std::strlen(random));
  T_Free(ctx, random);
  return text_result(c, code, hvid);
}

int AxValidCert_hVID(AxControl* c, const char* dn, const char* hvid) {
  T_CONTEXT* ctx = AxOperationContext(c);
  if (ctx == nullptr) return AXERR_NOT_INITIALIZED;
  c->lastError = 0;
  if (!AxEmpty(hvid) && !tk::text::is_strict_base64(hvid)) return AxSetError(c, T_ERR_BASE64_DECODE);
  WorkSet work(ctx);
  int code = 0;
  if (AxEmpty(dn)) code = AxSelectCertset(c, AX_PURPOSE_USE, 1, &work.mi);
  AxBuffer cert(ctx);
  if (code == 0) code = signing_cert_of(c, ctx, AxEmpty(dn) ? work.mi.userFolder : dn, &cert.data);
  if (code == 0) code = T_VerifyHashedVid(ctx, &cert.data, hvid != nullptr ? hvid : "");
  return AxSetError(c, code);
}
