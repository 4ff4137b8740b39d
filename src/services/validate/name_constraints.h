// Name constraints (RFC 5280 4.2.1.10) gathered along a path: the
// permitted subtrees of every CA so far, intersected form by form, and the
// union of their excluded subtrees, in the name-constraint lists of the
// verification context. The lists hold, per form:
//   directoryName  the hex text of the Name's DER (matched RDN by RDN)
//   dNSName        the name in lower case (matched on label boundaries)
//   rfc822Name     a mailbox, a host or a ".domain"
//   URI            a host or a ".domain", matched against the URI's host
//   iPAddress      the hex text of address and mask (IPv4 or IPv6)
// A permitted list that an intersection left empty holds one entry that
// matches nothing; an empty list leaves its form unconstrained.
#pragma once

#include "foundation/asn1/x509_certificate.h"

struct T_VERIFY_CONTEXT;

// The certificate's subject DN, the emailAddress attributes of its subject
// and every name of its subjectAltName against the lists: 0 passes, 50020
// a name outside them, 10002 a subjectAltName that does not decode.
int TI_CheckNameConstraints(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert);

// Adds a CA's nameConstraints to the lists. 0, or 50022 when the extension
// does not decode, or when it is critical and names a form the lists do not
// hold, an address that is not an IPv4 or IPv6 address with its mask, or
// a minimum or maximum (which RFC 5280 does not allow); the lists are
// unchanged then. A subtree of such a form in a non-critical extension is
// skipped.
int TI_ProcessNameConstraints(T_VERIFY_CONTEXT* vctx, const asn1::Extension* ext);
