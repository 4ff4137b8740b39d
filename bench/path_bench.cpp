// Path validation of a 3-certificate chain of the test PKI (a user of the
// yessign CA under the NPKI root, RSA-2048 CAs) with one CRL per CA: the
// CA's CRL over the user and the root's ARL over the CA. Ours builds the
// chain from the DER files and validates it with the root as the trusted
// root and every CRL checked; OpenSSL's X509_verify_cert with
// X509_V_FLAG_CRL_CHECK_ALL on the same files, decoded once.
#include <openssl/x509_vfy.h>

#include "compare.h"
#include "documents.h"
#include "env/alloc.h"
#include "services/validate/cert_chain.h"
#include "services/validate/validate_front.h"
#include "services/validate/validation_types.h"

namespace tk_bench {
namespace {

struct Files {
  Bytes user = pki_file("certs/user01-sign.der");
  Bytes ca = pki_file("certs/yessign-ca.der");
  Bytes root = pki_file("certs/npki-root.der");
  Bytes caCrl = pki_file("crls/yessign-crl.crl");
  Bytes rootArl = pki_file("crls/npki-root-arl.crl");
};

const Files& files() {
  static const Files f;
  return f;
}

int our_validation(T_CONTEXT* ctx, const Files& f) {
  auto* chain = static_cast<T_CERT_CHAIN_NODE*>(T_Alloc(ctx, 1, sizeof(T_CERT_CHAIN_NODE)));
  const CSSM_DATA user = view(f.user), ca = view(f.ca), root = view(f.root);
  const CSSM_DATA caCrl = view(f.caCrl), rootArl = view(f.rootArl);
  int rc = T_AddCertChainEntry(ctx, "user", nullptr, &user, nullptr, 0, chain);
  if (rc == 0) rc = T_AddCertChainEntry(ctx, "ca", "ca-crl", &ca, &caCrl, 0, chain);
  if (rc == 0) rc = T_AddCertChainEntry(ctx, "root", "root-arl", &root, &rootArl, 0, chain);
  if (rc == 0) rc = T_ValidateCertPath(ctx, chain, T_USAGE_SIGNING);
  T_FreeCertChainNodes(ctx, chain);
  return rc;
}

bool set_up_ours(T_CONTEXT* ctx, const Files& f) {
  const CSSM_DATA root = view(f.root);
  return T_SetValidationOptions(ctx, 1, 0, 2, 0) == 0 && T_SetInitialPolicies(ctx, nullptr, 1) == 0 &&
         T_SetTrustedRootCert(ctx, "root", nullptr, &root, nullptr, 0, "") == 0;
}

// CRL_CHECK_ALL also asks for a CRL over the trust anchor, which no CA
// issues (the root's ARL has another scope); ours checks the CRLs below the
// root, and so does OpenSSL with this callback.
int crls_below_the_root(int ok, X509_STORE_CTX* vc) {
  const int error = X509_STORE_CTX_get_error(vc);
  const bool atRoot = X509_STORE_CTX_get_error_depth(vc) ==
                      sk_X509_num(X509_STORE_CTX_get0_chain(vc)) - 1;
  if (!ok && atRoot &&
      (error == X509_V_ERR_DIFFERENT_CRL_SCOPE || error == X509_V_ERR_UNABLE_TO_GET_CRL))
    return 1;
  return ok;
}

struct StoreFree {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};

// OpenSSL's store (the root and both CRLs) and the untrusted CA.
struct OpensslSide {
  std::unique_ptr<X509_STORE, StoreFree> store{X509_STORE_new()};
  std::unique_ptr<STACK_OF(X509), StoreFree> untrusted{sk_X509_new_null()};
  OwnedX509<X509> user;
  explicit OpensslSide(const Files& f) : user(openssl_cert(f.user)) {
    X509_STORE_add_cert(store.get(), openssl_cert(f.root).get());
    X509_STORE_add_crl(store.get(), openssl_crl(f.caCrl).get());
    X509_STORE_add_crl(store.get(), openssl_crl(f.rootArl).get());
    X509_STORE_set_flags(store.get(), X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    X509_STORE_set_verify_cb(store.get(), crls_below_the_root);
    sk_X509_push(untrusted.get(), openssl_cert(f.ca).release());
  }
  bool verify() const {
    X509_STORE_CTX* vc = X509_STORE_CTX_new();
    const bool ok = X509_STORE_CTX_init(vc, store.get(), user.get(), untrusted.get()) == 1 &&
                    X509_verify_cert(vc) == 1;
    X509_STORE_CTX_free(vc);
    return ok;
  }
};

void path_validation() {
  auto ours = [](benchmark::State& state) {
    T_CONTEXT* ctx = toolkit();
    const Files& f = files();
    if (!set_up_ours(ctx, f) || our_validation(ctx, f) != 0 || !OpensslSide(f).verify()) {
      state.SkipWithError("the two validations do not both accept the chain");
      return;
    }
    for (auto _ : state) keep(our_validation(ctx, f) == 0);
  };
  auto theirs = [](benchmark::State& state) {
    const OpensslSide side(files());
    for (auto _ : state) keep(side.verify());
  };
  compare({"Path validation, 3 certificates, a CRL per CA", "OpenSSL X509_verify_cert", 1.2, 0},
          ours, theirs);
}

const bool registered = [] {
  path_validation();
  return true;
}();

}  // namespace
}  // namespace tk_bench
