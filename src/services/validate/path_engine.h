// What both path validations share: the decoded path with its trust
// anchor, the key every certificate is checked with (the key of the
// certificate above it, never its own), the CRLs and certificates the
// revocation check may draw on, and the checks of one certificate that do
// not depend on policy processing.
#pragma once

#include <optional>
#include <vector>

#include "services/validate/crl_status.h"
#include "services/validate/decoded_chain.h"

struct T_VERIFY_CONTEXT;

struct T_PATH_WALK {
  T_DECODED_CHAIN d;
  std::optional<asn1::Certificate> root;
  int n = 0;
  // Node n-1 is the trusted root itself; else the root stands above it.
  bool anchorOnChain = false;
  // The DSA parameters each node's key inherits; the last entry for the
  // root.
  std::vector<const asn1::Any*> inherited;
  std::vector<const asn1::CertificateList*> crls;
  std::vector<const asn1::Certificate*> others;

  // The certificate whose key signs node i: node i+1, or the root above
  // the top; null when there is none.
  const asn1::Certificate* issuer_of(int node) const;
  const asn1::Any* issuer_inherits(int node) const;
};

// Fills in what the walk derives from its certificates: the inherited
// parameters and the pools of CRLs and certificates.
void TI_PrepareWalk(T_PATH_WALK* walk);

// The revocation sources for node i: every CRL at hand, the certificates
// above node i and the root as trusted keys, the rest beside them.
T_REVOCATION_SOURCES TI_SourcesFor(const T_VERIFY_CONTEXT* vctx, const T_PATH_WALK& walk, int node);

// The revocation check the CRL check option asks for (every certificate,
// or end certificates only): 0, or the code of TI_CertStatusByCrls. The
// trust anchor is not checked. Review lines tell whether a CRL served.
int TI_PathRevocation(T_VERIFY_CONTEXT* vctx, int kind, const asn1::Certificate& cert,
                      const T_REVOCATION_SOURCES& sources);

// The issuer's name chains to the certificate's issuer name (RFC 5280
// name matching) and, where both say it, the authority key identifier is
// the issuer's subject key identifier: 0, or 50011 (review lines written).
int TI_CheckPathNameChain(T_VERIFY_CONTEXT* vctx, const asn1::Certificate& cert,
                          const asn1::Certificate& issuer);

// No extension twice (50002) and no critical extension path validation does
// not process (50050).
int TI_CheckPathExtensions(const asn1::Certificate& cert);

// The certificate's keyUsage, when it has one, allows signing certificates
// (a CA below it on the path): 0, or 50023 (review lines written).
int TI_CheckCaKeyUsage(T_VERIFY_CONTEXT* vctx, const asn1::Certificate& cert);
