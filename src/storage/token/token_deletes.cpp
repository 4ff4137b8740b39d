/*
 * Removes certificates, keys and data objects from the token by searching with attribute templates
 * and destroying what matches. An entry point that takes a DN encodes it first, so a bad DN fails
 * before the token is touched; then an OwnSession binds the shared TI_TokenState if necessary and
 * opens a separate session. find_all collects the handles and destroy_all removes them. Public
 * keys are reached indirectly, through the ids that ids_of reads from certificates and private
 * keys. Only the certificate removal logs in itself; the others see private objects only under a
 * login that already holds.
 */
#include "storage/token/token_deletes.h"

#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "env/result.h"
#include "storage/config/result_codes.h"
#include "storage/token/pkcs11_binding.h"
#include "storage/token/token_handling.h"
#include "storage/token/token_templates_internal.h"

namespace {

using namespace tk::token;

// A session of its own on the bound token (bound first when needed),
// closed on scope exit.
class OwnSession {
 public:
  // Loads the module and picks a slot only when the shared state has no function list. A binding
  // made here stays in TI_TokenState after this object is gone; only the session is its own.
  explicit OwnSession(T_CONTEXT* ctx) : ctx_(ctx) {
    T_TOKEN_STATE& s = TI_TokenState();
    const bool bound = s.functions != nullptr ||
                       (T_LoadPkcs11Module(ctx, &s.functions, &s.module, TI_TokenModuleFile()) == 0 &&
                        T_FindPkcs11Slot(ctx, s.functions, &s.slot) == 0);
    ok_ = bound && T_OpenPkcs11Session(ctx, s.functions, s.slot, &session_) == 0;
  }
  // The function list is read from the shared state again, so the binding must not be closed or
  // reset while an OwnSession lives.
  ~OwnSession() { T_ClosePkcs11Session(ctx_, TI_TokenState().functions, &session_, nullptr); }
  // A copy would close the same session twice.
  OwnSession(const OwnSession&) = delete;
  OwnSession& operator=(const OwnSession&) = delete;

  bool ok() const { return ok_; }
  CK_SESSION_HANDLE get() const { return session_; }

 private:
  T_CONTEXT* ctx_;
  CK_SESSION_HANDLE session_ = 0;
  bool ok_ = false;
};

// Every object matching the template; false when the search fails.
bool find_all(CK_SESSION_HANDLE session, CK_ATTRIBUTE* templ, std::size_t count,
              std::vector<CK_OBJECT_HANDLE>* out) {
  // Not checked for null: callers get here only after OwnSession::ok() was true.
  CK_FUNCTION_LIST* f = TI_TokenState().functions;
  if (f->C_FindObjectsInit(session, templ, static_cast<CK_ULONG>(count)) != CKR_OK) return false;
  bool ok = true;
  for (;;) {
    // Handles are fetched one at a time until a call succeeds with found = 0. After a failure, out
    // may hold part of the matches, and the callers do not use it.
    CK_OBJECT_HANDLE object = 0;
    CK_ULONG found = 0;
    if (f->C_FindObjects(session, &object, 1, &found) != CKR_OK) {
      ok = false;
      break;
    }
    if (found == 0) break;
    out->push_back(object);
  }
  // The call stands before ok so that the search is closed even when a fetch failed; with the
  // operands swapped, the session would keep an open search.
  return f->C_FindObjectsFinal(session) == CKR_OK && ok;
}

// The objects are gathered first: destroying inside an open search is not
// something every module allows.
int destroy_all(CK_SESSION_HANDLE session, CK_ATTRIBUTE* templ, std::size_t count) {
  std::vector<CK_OBJECT_HANDLE> objects;
  // A failed search destroys nothing; an empty result is a success.
  if (!find_all(session, templ, count, &objects)) return -1;
  int rc = T_OK;
  // A refusal is remembered but does not stop the loop: with three objects and the second refused,
  // the first and third are gone and the result is -1.
  for (CK_OBJECT_HANDLE object : objects)
    if (TI_TokenState().functions->C_DestroyObject(session, object) != CKR_OK) rc = -1;
  return rc;
}

// The CKA_ID values of the matching objects.
bool ids_of(CK_SESSION_HANDLE session, CK_ATTRIBUTE* templ, std::size_t count,
            std::vector<Bytes>* ids) {
  std::vector<CK_OBJECT_HANDLE> objects;
  if (!find_all(session, templ, count, &objects)) return false;
  CK_FUNCTION_LIST* f = TI_TokenState().functions;
  for (CK_OBJECT_HANDLE object : objects) {
    CK_ATTRIBUTE id{CKA_ID, nullptr, 0};
    // An object without a usable id (unreadable, empty or over 1024 bytes) is skipped and does not
    // fail the call, so no public key is looked up for it.
    if (f->C_GetAttributeValue(session, object, &id, 1) != CKR_OK ||
        id.ulValueLen == CK_UNAVAILABLE_INFORMATION || id.ulValueLen == 0 ||
        id.ulValueLen > 1024)
      continue;
    Bytes value(id.ulValueLen);
    id.pValue = value.data();
    if (f->C_GetAttributeValue(session, object, &id, 1) != CKR_OK || id.ulValueLen != value.size())
      continue;
    // Ids are appended, so one vector can collect several searches. A certificate and its private
    // key may add the same id twice; the second removal then finds nothing left, which counts as
    // success.
    ids->push_back(std::move(value));
  }
  return true;
}

// One search per label, since a template matches only objects that meet all its entries. A failure
// under one label still lets the next be tried.
int by_labels(CK_SESSION_HANDLE session, const Bytes& subject, CK_OBJECT_CLASS klass,
              std::initializer_list<const char*> labels) {
  int rc = T_OK;
  for (const char* label : labels) {
    CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, &klass, sizeof klass), attr(CKA_TOKEN, kTrue),
                            text_attr(CKA_LABEL, label), attr(CKA_SUBJECT, subject)};
    if (destroy_all(session, templ, std::size(templ)) != T_OK) rc = -1;
  }
  return rc;
}

}  // namespace

int T_DeletePkcs11Cert(T_CONTEXT* ctx, const char* dn, const char* pin) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  Bytes subject;
  if (const int rc = subject_der(ctx, dn, &subject); rc != T_OK) return rc;
  OwnSession session(ctx);
  if (!session.ok()) return -1;
  // The login holds while a session of the application is open: this one.
  T_TOKEN_STATE& s = TI_TokenState();
  const int login =
      T_LoginPkcs11(ctx, s.functions, session.get(), &s.kmPinLocked, &s.signPinLocked, pin, 0);
  // A failed login returns before anything is deleted; the destructor closes the session.
  if (login != 0) return login;
  return by_labels(session.get(), subject, CKO_CERTIFICATE, {kSignCertLabel, kKmCertLabel});
}

int T_DeletePkcs11PrivateKey(T_CONTEXT* ctx, const char* dn) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  Bytes subject;
  if (const int rc = subject_der(ctx, dn, &subject); rc != T_OK) return rc;
  OwnSession session(ctx);
  if (!session.ok()) return -1;
  return by_labels(session.get(), subject, CKO_PRIVATE_KEY, {kSignKeyLabel, kKmKeyLabel});
}

int T_DeletePkcs11PublicKey(T_CONTEXT* ctx, const char* dn) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  Bytes subject;
  if (const int rc = subject_der(ctx, dn, &subject); rc != T_OK) return rc;
  OwnSession session(ctx);
  if (!session.ok()) return -1;
  std::vector<Bytes> ids;
  // The four places an id can come from: both certificates and both private keys of the subject.
  const std::pair<CK_OBJECT_CLASS, const char*> owners[] = {
      {CKO_CERTIFICATE, kSignCertLabel}, {CKO_CERTIFICATE, kKmCertLabel},
      {CKO_PRIVATE_KEY, kSignKeyLabel}, {CKO_PRIVATE_KEY, kKmKeyLabel}};
  for (const auto& [klass, label] : owners) {
    CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, &klass, sizeof klass), attr(CKA_TOKEN, kTrue),
                            text_attr(CKA_LABEL, label), attr(CKA_SUBJECT, subject)};
    // Any failed search ends the call here, before the first public key is destroyed.
    if (!ids_of(session.get(), templ, std::size(templ), &ids)) return -1;
  }
  int rc = T_OK;
  for (const Bytes& id : ids) {
    // The id alone could also match other objects, so class, key type and label must agree as
    // well.
    CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, &kPublicKeyClass, sizeof kPublicKeyClass),
                            attr(CKA_KEY_TYPE, &kRsa, sizeof kRsa), attr(CKA_TOKEN, kTrue),
                            text_attr(CKA_LABEL, kPublicKeyLabel), attr(CKA_ID, id)};
    if (destroy_all(session.get(), templ, std::size(templ)) != T_OK) rc = -1;
  }
  return rc;
}

int T_DeletePkcs11DataObjects(T_CONTEXT* ctx) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  OwnSession session(ctx);
  if (!session.ok()) return -1;
  // No subject is involved: the private data objects of the application go, whichever DN they were
  // stored for.
  CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, &kDataClass, sizeof kDataClass), attr(CKA_TOKEN, kTrue),
                          attr(CKA_PRIVATE, kTrue), text_attr(CKA_APPLICATION, kApplication)};
  return destroy_all(session.get(), templ, std::size(templ));
}
