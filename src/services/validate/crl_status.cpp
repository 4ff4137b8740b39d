/*
 * Decides from a set of CRLs whether one certificate is revoked. For each distribution point of
 * the certificate, status lets judge accept or refuse each complete CRL, looks for a fitting
 * delta, and searches delta and CRL for the certificate's entry. A CRL's signature may need the
 * certificate of a signer beside the path, which validate_other checks by calling status again, so
 * the class is recursive; a depth limit and the shared visiting_ stack end that recursion. The
 * result is 0 only when no revoking entry is found and the accepted CRLs together cover all
 * revocation reasons.
 */
#include "services/validate/crl_status.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/x509/dn_match.h"
#include "plat/clock.h"
#include "services/validate/cert_checks.h"
#include "services/validate/cert_constraints.h"
#include "services/validate/cert_signature.h"
#include "services/validate/extension_rules.h"
#include "services/validate/revocation.h"
#include "services/validate/validate_codes.h"
#include "storage/config/verify_context.h"

namespace {

using asn1::GeneralName;

constexpr unsigned kAllReasons = 0x1FE;  // ReasonFlags bits 1 to 8
// A reason code found in a CRL entry, not a bit of ReasonFlags; the 8 here has nothing to do with
// bit 8 of kAllReasons.
constexpr int kRemoveFromCrl = 8;
// How deep the certificates of CRL issuers beside the path may chain.
constexpr int kMaxDepth = 4;

constexpr int kCrlOutOfDate = 50027;
constexpr int kNoValidCrl = 50029;
constexpr int kCriticalNotChecked = 50050;

// Why a CRL did not count, from the least to the most telling.
enum Refusal { kNoIssuerCrl, kNotCovering, kBadSignature, kCritical, kOutOfDate };

// Gives no value both for an absent extension and for one that does not decode. Only broken tells
// them apart: it is set to true in the second case and otherwise left alone, so the caller must
// start it at false.
template <class T>
std::optional<T> extension(const std::optional<asn1::Extensions>& exts, const asn1::OidLiteral& id,
                           const char* type, bool* broken = nullptr) {
  if (!exts) return std::nullopt;
  const asn1::Extension* e = asn1::find_extension(*exts, asn1::Oid(id));
  if (e == nullptr) return std::nullopt;
  auto value = asn1::decode<T>(e->extnValue, type);
  if (!value) {
    if (broken != nullptr) *broken = true;
    return std::nullopt;
  }
  return std::move(*value);
}

// Finds an extension without decoding it, for callers that need only its presence or its raw
// bytes.
const asn1::Extension* find_ext(const std::optional<asn1::Extensions>& exts,
                                const asn1::OidLiteral& id) {
  return exts ? asn1::find_extension(*exts, asn1::Oid(id)) : nullptr;
}

// A missing field means no restriction, hence all reasons. Bit 0 is skipped because it stands for
// no reason that has to be covered. Flags with bits 1 and 3 set give 0x002 | 0x008 = 0x00A.
unsigned reason_bits(const std::optional<asn1::ReasonFlags>& flags) {
  if (!flags) return kAllReasons;
  unsigned bits = 0;
  for (unsigned i = 1; i <= 8; ++i)
    if (flags->bit(i)) bits |= 1u << i;
  return bits;
}

bool is_true(const std::optional<asn1::Boolean>& b) { return b && b->value(); }

bool is_ca(const asn1::Certificate& cert) {
  const auto bc = extension<asn1::BasicConstraints>(
      cert.tbsCertificate.extensions, asn1::oids::kBasicConstraints, "BasicConstraints");
  return bc && bc->is_ca();
}

// Serves the CRL number and the delta CRL indicator alike, since both extensions hold a plain
// INTEGER; the id selects which. No value when the extension is absent, does not decode or
// to_int64 yields none.
std::optional<int64_t> crl_number(const asn1::CertificateList& crl, const asn1::OidLiteral& id) {
  const auto n = extension<asn1::Integer>(crl.tbsCertList.crlExtensions, id, "CRLNumber");
  return n ? n->to_int64() : std::nullopt;
}

bool is_delta(const asn1::CertificateList& crl) {
  return find_ext(crl.tbsCertList.crlExtensions, asn1::oids::kDeltaCrlIndicator) != nullptr;
}

// Both ends of the period are inclusive. A CRL without nextUpdate takes now as its end, so only
// thisUpdate limits it. A time that TI_TimeOf reports as -1 makes the CRL not current.
bool current(const asn1::CertificateList& crl) {
  const int64_t now = plat::now();
  const int64_t from = TI_TimeOf(crl.tbsCertList.thisUpdate);
  const auto& next = crl.tbsCertList.nextUpdate;
  const int64_t until = next ? TI_TimeOf(*next) : now;
  return from != -1 && until != -1 && from <= now && now <= until;
}

// Two general names name the same place (directory names as names, the
// rest by value).
bool same_general_name(const GeneralName& a, const GeneralName& b) {
  // Names of different kinds never match, and the equal index also guarantees that the std::get
  // calls below find the same alternative in both.
  if (a.value.index() != b.value.index()) return false;
  if (a.value.index() == GeneralName::kDirectoryName)
    return tk::x509::names_match(std::get<GeneralName::kDirectoryName>(a.value),
                                 std::get<GeneralName::kDirectoryName>(b.value));
  return a == b;
}

bool any_common(const asn1::GeneralNames& a, const asn1::GeneralNames& b) {
  for (const GeneralName& x : a)
    for (const GeneralName& y : b)
      if (same_general_name(x, y)) return true;
  return false;
}

bool names_directory(const asn1::GeneralNames& names, const asn1::Name& dn) {
  return std::any_of(names.begin(), names.end(), [&](const GeneralName& n) {
    return n.value.index() == GeneralName::kDirectoryName &&
           tk::x509::names_match(std::get<GeneralName::kDirectoryName>(n.value), dn);
  });
}

// A distribution point name as full names: a name relative to the CRL
// issuer is appended to the issuer's name.
asn1::GeneralNames full_names(const asn1::DistributionPointName& name, const asn1::Name& issuer) {
  if (name.value.index() == asn1::DistributionPointName::kFullName)
    return std::get<asn1::DistributionPointName::kFullName>(name.value);
  asn1::Name whole = issuer;
  // With issuer O=CA and the relative name CN=crl1 the result is the single directory name O=CA,
  // CN=crl1.
  whole.rdnSequence.push_back(
      std::get<asn1::DistributionPointName::kNameRelativeToCrlIssuer>(name.value));
  GeneralName g;
  g.value.emplace<GeneralName::kDirectoryName>(std::move(whole));
  return asn1::GeneralNames{g};
}

// The distribution points of a certificate; one that names only its issuer
// when it has none.
std::vector<asn1::DistributionPoint> distribution_points(const asn1::Certificate& cert) {
  auto dps = extension<asn1::CRLDistPointsSyntax>(
      cert.tbsCertificate.extensions, asn1::oids::kCrlDistributionPoints, "CRLDistPointsSyntax");
  if (dps && !dps->empty())
    return {std::make_move_iterator(dps->begin()), std::make_move_iterator(dps->end())};
  // The empty point makes the loop in status run once: without cRLIssuer, judge expects a CRL from
  // the certificate's issuer, and without reasons it asks for all of them.
  return {asn1::DistributionPoint{}};
}

// The CRL issuer a distribution point asks for: its cRLIssuer names, else
// the certificate's issuer.
asn1::GeneralNames crl_issuers(const asn1::DistributionPoint& dp, const asn1::Certificate& cert) {
  if (dp.cRLIssuer) return *dp.cRLIssuer;
  GeneralName g;
  g.value.emplace<GeneralName::kDirectoryName>(cert.tbsCertificate.issuer);
  return asn1::GeneralNames{g};
}

// The entry of a CRL for the certificate: its serial number, under the
// issuer the entries of an indirect CRL name (certificateIssuer).
const asn1::RevokedCertificate* entry_for(const asn1::CertificateList& crl, bool indirect,
                                          const asn1::Certificate& cert) {
  const auto& entries = crl.tbsCertList.revokedCertificates;
  if (!entries) return nullptr;
  const auto& serial = cert.tbsCertificate.serialNumber.bytes;
  // Carries over from entry to entry: an entry without certificateIssuer belongs to the last one
  // named before it, and until one is named the CRL's own issuer applies.
  std::optional<asn1::GeneralNames> entryIssuer;
  for (const asn1::RevokedCertificate& e : *entries) {
    if (indirect) {
      bool broken = false;
      // Must run before the serial number test, as skipped entries still change the issuer for
      // later ones. Take entries (A, 5), (none, 7), (B, 7): for serial 7 of issuer B the second
      // inherits A and is passed over, and the third matches.
      auto named = extension<asn1::GeneralNames>(
          e.crlEntryExtensions, asn1::oids::kCertificateIssuer, "GeneralNames", &broken);
      if (named) entryIssuer = std::move(named);
    }
    if (e.userCertificate.bytes != serial) continue;
    const bool sameIssuer =
        entryIssuer ? names_directory(*entryIssuer, cert.tbsCertificate.issuer)
                    : tk::x509::names_match(crl.tbsCertList.issuer, cert.tbsCertificate.issuer);
    if (sameIssuer) return &e;
  }
  return nullptr;
}

// One check run. The sources are held by reference and must outlive the object, and visiting_ is
// changed during the recursion, so one object cannot serve two threads at once.
class CrlCheck {
 public:
  CrlCheck(T_VERIFY_CONTEXT* vctx, const T_REVOCATION_SOURCES& sources)
      : vctx_(vctx), sources_(sources) {}

  int status(const asn1::Certificate& cert, bool isCa, const std::vector<T_TRUSTED_KEY>& trusted,
             int depth);

 private:
  // What judge grants for an accepted CRL: the reasons it speaks for at this distribution point,
  // and whether entry_for must follow certificateIssuer in its entries.
  struct Usable {
    unsigned reasons = 0;
    bool indirect = false;
  };
  std::optional<Usable> judge(const asn1::CertificateList& crl, const asn1::DistributionPoint& dp,
                              const asn1::Certificate& cert, bool isCa,
                              const std::vector<T_TRUSTED_KEY>& trusted, int depth, Refusal* why);
  bool signed_by_valid_key(const asn1::CertificateList& crl,
                           const std::vector<T_TRUSTED_KEY>& trusted, int depth);
  std::optional<T_TRUSTED_KEY> validate_other(const asn1::Certificate& other,
                                              const std::vector<T_TRUSTED_KEY>& trusted, int depth);
  const asn1::CertificateList* delta_for(const asn1::CertificateList& full,
                                         const std::vector<T_TRUSTED_KEY>& trusted, int depth);
  bool visiting(const asn1::Certificate* c) const {
    return std::find(visiting_.begin(), visiting_.end(), c) != visiting_.end();
  }

  T_VERIFY_CONTEXT* vctx_;
  const T_REVOCATION_SOURCES& sources_;
  // Certificates that validate_other is working on, innermost last. They are compared by address,
  // and skipping them keeps two certificates that depend on each other from recursing without end.
  std::vector<const asn1::Certificate*> visiting_;
};

// Only a result of 1 counts as verified; errors are treated like a bad signature. The inherited
// parameters go along for keys that carry none of their own.
bool verifies(T_VERIFY_CONTEXT* vctx, const asn1::CertificateList& crl, const T_TRUSTED_KEY& key) {
  return TI_VerifyCrlSignatureWithKey(vctx, crl, key.cert->tbsCertificate.subjectPublicKeyInfo,
                                      key.inherited) == 1;
}

// Whether the key may sign CRLs of that issuer name.
bool may_sign_crl(const asn1::Certificate& c, const asn1::CertificateList& crl) {
  return tk::x509::names_match(c.tbsCertificate.subject, crl.tbsCertList.issuer) &&
         TI_KeyUsageAllows(c, T_KU_CRL_SIGN);
}

// Tries the trusted keys first, since they need no further validation, and only then the
// certificates beside the path. Name and key usage are compared before the signature, so keys that
// cannot fit cost no verification.
bool CrlCheck::signed_by_valid_key(const asn1::CertificateList& crl,
                                   const std::vector<T_TRUSTED_KEY>& trusted, int depth) {
  if (!sources_.verifySignatures) return true;
  for (const T_TRUSTED_KEY& k : trusted)
    if (may_sign_crl(*k.cert, crl) && verifies(vctx_, crl, k)) return true;
  // From depth 0 the nested validations run at depths 1 to 4. A CRL judged at depth 4 can
  // therefore be verified by the trusted keys only.
  if (depth >= kMaxDepth) return false;
  for (const asn1::Certificate* other : sources_.others) {
    if (visiting(other) || !may_sign_crl(*other, crl)) continue;
    const std::optional<T_TRUSTED_KEY> key = validate_other(*other, trusted, depth + 1);
    if (key && verifies(vctx_, crl, *key)) return true;
  }
  return false;
}

// A certificate beside the path: issued by a trusted key (or by another
// such certificate that validates), current, understood and not revoked.
std::optional<T_TRUSTED_KEY> CrlCheck::validate_other(const asn1::Certificate& other,
                                                      const std::vector<T_TRUSTED_KEY>& trusted,
                                                      int depth) {
  if (depth > kMaxDepth || visiting(&other)) return std::nullopt;
  if (TI_IsWithinValidity(vctx_, &other.tbsCertificate) != 1 || !TI_CertExtensionsUnderstood(other))
    return std::nullopt;
  // Pushed before the search for a parent and the status check, because both can come back to this
  // certificate. All returns after this point must pass the pop_back at the end, or the
  // certificate would stay barred for the rest of the run.
  visiting_.push_back(&other);
  std::optional<T_TRUSTED_KEY> parent;
  const auto issues = [&](const T_TRUSTED_KEY& k) {
    return tk::x509::names_match(k.cert->tbsCertificate.subject, other.tbsCertificate.issuer) &&
           TI_KeyUsageAllows(*k.cert, T_KU_KEY_CERT_SIGN) &&
           TI_VerifyCertSignatureWithKey(vctx_, other, k.cert->tbsCertificate.subjectPublicKeyInfo,
                                         k.inherited) == 1;
  };
  for (const T_TRUSTED_KEY& k : trusted)
    if (issues(k)) {
      parent = k;
      break;
    }
  // Reached only without a trusted issuer. Each candidate must itself validate one level deeper
  // before its key is tried.
  for (std::size_t i = 0; !parent && i < sources_.others.size(); ++i) {
    const asn1::Certificate* up = sources_.others[i];
    if (visiting(up)) continue;
    const std::optional<T_TRUSTED_KEY> key = validate_other(*up, trusted, depth + 1);
    if (key && issues(*key)) parent = key;
  }
  std::optional<T_TRUSTED_KEY> result;
  if (parent) {
    const asn1::SubjectPublicKeyInfo& own = other.tbsCertificate.subjectPublicKeyInfo;
    // Some keys leave out their algorithm parameters and use the issuer's. If A has parameters
    // while B and C below it have none, C's parent B passes on what it inherited from A. The
    // pointer refers into a certificate of the chain and owns nothing.
    const asn1::Any* inherited = nullptr;
    if (TI_KeyInheritsParameters(own)) {
      const auto& up = parent->cert->tbsCertificate.subjectPublicKeyInfo.algorithm.parameters;
      inherited = TI_KeyInheritsParameters(parent->cert->tbsCertificate.subjectPublicKeyInfo)
                      ? parent->inherited
                      : (up ? &*up : nullptr);
    }
    // Its issuer's CRLs speak for it, and so may the indirect CRL it issues
    // itself when its distribution point names that one.
    std::vector<T_TRUSTED_KEY> above = trusted;
    // Added to a copy, so these keys count only while this certificate is checked. The
    // certificate's own key has to be listed here, since signed_by_valid_key skips it among the
    // others while it is in visiting_.
    above.push_back(*parent);
    above.push_back({&other, inherited});
    // Any result but 0, including a CRL that is missing or out of date, leaves the certificate
    // unusable as a signer.
    if (status(other, is_ca(other), above, depth) == 0) result = T_TRUSTED_KEY{&other, inherited};
  }
  visiting_.pop_back();
  return result;
}

// Tests run from cheap to costly, with the signature last because it can start further
// validations. Each refusal can only raise why, so the most telling one over all CRLs survives; a
// CRL of the wrong issuer leaves it untouched.
std::optional<CrlCheck::Usable> CrlCheck::judge(const asn1::CertificateList& crl,
                                                const asn1::DistributionPoint& dp,
                                                const asn1::Certificate& cert, bool isCa,
                                                const std::vector<T_TRUSTED_KEY>& trusted,
                                                int depth, Refusal* why) {
  const asn1::TBSCertList& tbs = crl.tbsCertList;
  bool broken = false;
  const auto idp = extension<asn1::IssuingDistributionPoint>(tbs.crlExtensions,
                                                             asn1::oids::kIssuingDistributionPoint,
                                                             "IssuingDistributionPoint", &broken);
  const bool indirect = idp && is_true(idp->indirectCRL);
  // A point with cRLIssuer accepts only an indirect CRL issued under one of those names. Without
  // it the CRL must come from the certificate's issuer, whether it is indirect or not.
  const bool issuerFits = dp.cRLIssuer
                              ? indirect && names_directory(*dp.cRLIssuer, tbs.issuer)
                              : tk::x509::names_match(tbs.issuer, cert.tbsCertificate.issuer);
  if (!issuerFits) return std::nullopt;
  *why = std::max(*why, kNotCovering);
  // With an unreadable issuing distribution point the scope of the CRL is unknown, so it cannot be
  // used as if it had no limits.
  if (broken) return std::nullopt;
  if (idp) {
    if (idp->distributionPoint) {
      // Both sides are turned into full names against the CRL's issuer, so a relative name can
      // match a full one. A point without a name is represented by its CRL issuer names; one
      // common name is enough.
      const asn1::GeneralNames theirs = full_names(*idp->distributionPoint, tbs.issuer);
      const asn1::GeneralNames mine = dp.distributionPoint
                                          ? full_names(*dp.distributionPoint, tbs.issuer)
                                          : crl_issuers(dp, cert);
      if (!any_common(theirs, mine)) return std::nullopt;
    }
    if ((is_true(idp->onlyContainsUserCerts) && isCa) ||
        (is_true(idp->onlyContainsCACerts) && !isCa) || is_true(idp->onlyContainsAttributeCerts))
      return std::nullopt;
  }
  if (!TI_CrlExtensionsUnderstood(crl)) {
    *why = std::max(*why, kCritical);
    return std::nullopt;
  }
  if (!current(crl)) {
    *why = std::max(*why, kOutOfDate);
    return std::nullopt;
  }
  if (!signed_by_valid_key(crl, trusted, depth)) {
    *why = std::max(*why, kBadSignature);
    return std::nullopt;
  }
  // Only reasons that both sides name count. A CRL limited to 0x006 at a point asking for 0x00E
  // contributes 0x006.
  const unsigned reasons =
      reason_bits(idp ? idp->onlySomeReasons : std::nullopt) & reason_bits(dp.reasons);
  return Usable{reasons, indirect};
}

// A current delta CRL of the same issuer and scope built on this complete
// CRL (its base number at most the complete CRL's number).
const asn1::CertificateList* CrlCheck::delta_for(const asn1::CertificateList& full,
                                                 const std::vector<T_TRUSTED_KEY>& trusted,
                                                 int depth) {
  const auto number = crl_number(full, asn1::oids::kCrlNumber);
  if (!number) return nullptr;
  // Scopes are compared as encoded bytes: both CRLs lack the extension or both carry the same one.
  // That is why status can read the delta's entries with the indirect flag of the complete CRL.
  const asn1::Extension* scope =
      find_ext(full.tbsCertList.crlExtensions, asn1::oids::kIssuingDistributionPoint);
  for (const asn1::CertificateList* d : sources_.crls) {
    if (!is_delta(*d)) continue;
    const auto base = crl_number(*d, asn1::oids::kDeltaCrlIndicator);
    const auto own = crl_number(*d, asn1::oids::kCrlNumber);
    const asn1::Extension* dscope =
        find_ext(d->tbsCertList.crlExtensions, asn1::oids::kIssuingDistributionPoint);
    const bool sameScope =
        (scope == nullptr && dscope == nullptr) ||
        (scope != nullptr && dscope != nullptr && scope->extnValue == dscope->extnValue);
    // For complete CRL 20, a delta with base 18 and number 23 fits. Base 21 would leave out
    // changes made between 20 and 21, and number 20 brings nothing newer.
    if (!base || !own || *base > *number || *own <= *number || !sameScope ||
        !tk::x509::names_match(d->tbsCertList.issuer, full.tbsCertList.issuer))
      continue;
    if (TI_CrlExtensionsUnderstood(*d) && current(*d) && signed_by_valid_key(*d, trusted, depth))
      return d;
  }
  return nullptr;
}

// Stores the revocation date in the context, as the returned code tells only the reason and
// whether a CA certificate is concerned.
int revoked_code(T_VERIFY_CONTEXT* vctx, const asn1::RevokedCertificate& e, int reason, bool isCa) {
  TI_SetRevocationTime(vctx, e.revocationDate);
  return TI_RevocationCode(reason, isCa ? 1 : 0);
}

// A revoking entry ends the search at once, whatever has been covered so far. Otherwise the
// reasons add up over all distribution points and CRLs, so several partial CRLs can together
// settle the status.
int CrlCheck::status(const asn1::Certificate& cert, bool isCa,
                     const std::vector<T_TRUSTED_KEY>& trusted, int depth) {
  unsigned covered = 0;
  Refusal why = kNoIssuerCrl;
  for (const asn1::DistributionPoint& dp : distribution_points(cert)) {
    for (const asn1::CertificateList* crl : sources_.crls) {
      // A delta lists only changes and proves nothing alone; it is used through delta_for, beside
      // its complete CRL.
      if (is_delta(*crl)) continue;
      const std::optional<Usable> usable = judge(*crl, dp, cert, isCa, trusted, depth, &why);
      if (!usable) continue;
      covered |= usable->reasons;
      const asn1::CertificateList* delta = delta_for(*crl, trusted, depth);
      // The delta is newer, so its entry decides before the complete CRL is read. With no entry
      // there, the one in the complete CRL stands.
      if (delta != nullptr)
        if (const asn1::RevokedCertificate* e = entry_for(*delta, usable->indirect, cert)) {
          const int reason = TI_EntryReason(*e);
          // Skips the older entry of the complete CRL, which would still report the certificate as
          // revoked. The reasons of this CRL were already added to covered.
          if (reason == kRemoveFromCrl) continue;  // taken off since the complete CRL
          return revoked_code(vctx_, *e, reason, isCa);
        }
      if (const asn1::RevokedCertificate* e = entry_for(*crl, usable->indirect, cert)) {
        const int reason = TI_EntryReason(*e);
        if (reason != kRemoveFromCrl) return revoked_code(vctx_, *e, reason, isCa);
      }
    }
  }
  // CRLs giving 0x006 and 0x1F8 add up to 0x1FE and yield 0; either one alone does not.
  if ((covered & kAllReasons) == kAllReasons) return 0;
  // judge sets at least kNotCovering once the issuer fits, even for a CRL it then accepts, so
  // partial cover without a stronger refusal ends in kNoValidCrl. The default takes both a bad
  // signature and the case where no CRL came from a fitting issuer.
  switch (why) {
    case kOutOfDate:
      return kCrlOutOfDate;
    case kCritical:
      return kCriticalNotChecked;
    case kNotCovering:
      return kNoValidCrl;
    default:
      return T_ERR_VAL_CRL_SIGNATURE;
  }
}

}  // namespace

// A certificate without the extension is not restricted, so the answer is true. One whose
// extension does not decode allows nothing.
bool TI_KeyUsageAllows(const asn1::Certificate& cert, unsigned bit) {
  const asn1::Extension* ku = find_ext(cert.tbsCertificate.extensions, asn1::oids::kKeyUsage);
  if (ku == nullptr) return true;
  const auto bits = asn1::decode<asn1::KeyUsage>(ku->extnValue, "KeyUsage");
  return bits && bits->bit(bit);
}

int TI_CertStatusByCrls(T_VERIFY_CONTEXT* vctx, const T_REVOCATION_SOURCES& sources,
                        const asn1::Certificate& cert, bool isCa) {
  // A new object for each call starts with an empty visiting_ stack. The caller decides isCa for
  // this certificate, while for signers beside the path it is read from their basic constraints.
  CrlCheck check(vctx, sources);
  return check.status(cert, isCa, sources.trusted, 0);
}
