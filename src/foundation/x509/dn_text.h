// Distinguished-name texts and the X.509 Name. The text lists the most
// specific RDN first ("cn=Hong,ou=Dev,o=Corp,c=KR"), values in code page
// 949, RDNs separated by "," without a blank. The formatter writes the
// keywords cn, ou, o, c, sn, serialNumber, l, s (state), st (street),
// title, businessCategory, givenName, initials, generationQualifier,
// dnQualifier, e and dc; the parser reads cn, ou, o and c in any case and
// the others by their leading characters (st is the state there, s and e
// are not read), so a formatted text does not always parse back to the
// same Name.
//
// A DN text holds at most T_DN_TEXT_MAX characters, in both directions:
// callers keep DN texts in 512-byte fields.
#pragma once

#include <cstddef>
#include <span>

#include "foundation/asn1/x509_name.h"
#include "env/context.h"

inline constexpr std::size_t T_DN_AREA_SIZE = 512;
inline constexpr std::size_t T_DN_TEXT_MAX = T_DN_AREA_SIZE - 1;

// Parses a DN text into *out (replacing what it held). cn, ou and o become
// UTF8String values, c a PrintableString of its first two characters,
// serialNumber and dnQualifier PrintableString, emailAddress and dc
// IA5String, the others PrintableString when printable, else UTF8String.
// Parts whose keyword is not read are left out; a part without "=" belongs
// to the value before it ("ou=Sales,Marketing"), as does a comma escaped
// with a backslash. 0 (stored); -1 for a null context or when no RDN was
// recognised (not stored, *out emptied); 10009 a null or over-long text;
// 10001 a value that cannot be encoded; 20006.
int T_DNTextToName(T_CONTEXT* ctx, asn1::Name* out, const char* text);

// Formats a Name as a DN text in a new block. RDNs of attributes outside
// the keyword list, and values of alternatives the attribute's type does
// not offer, are left out; a UTF8String common name has its , < > " ; # +
// escaped; an RDN whose first value is a common name is written with its
// further values in front ("ou=A+cn=B"). The Name is never changed. 0 (an
// empty Name gives ""); 10002 a value that does not decode; 10009 a null
// Name or a text over T_DN_TEXT_MAX characters; 20006; -1 null context.
int T_NameToDNText(T_CONTEXT* ctx, const asn1::Name* name, char** text);

// 0 when both names format to texts equal but for letter case and every
// RDN's first value has the same type tag (TI_GetRDNValueType) in both;
// -1 otherwise, also for RDN lists of different lengths. A name that does
// not format gives -1 with 10006 stored.
int T_CompareNames(T_CONTEXT* ctx, const asn1::Name* a, const asn1::Name* b);

// The further values of a multi-valued RDN as "keyword=value+" pieces in a
// new block; values that do not format are left out. 0, 10002, 20006.
int TI_MultiRDNToText(T_CONTEXT* ctx, std::span<const asn1::AttributeTypeAndValue> values,
                      char** text);

// The type tag of a value in a new block: "countryName", "serialNumber",
// "Pkcs9email", "dnQualifier"; "<type>_<alternative>_chosen" for the
// directory-string attributes ("X520CommonName_utf8String_chosen"), empty
// for an alternative the type does not offer; "dc" for any other
// attribute. 0, 10002, 20006, -1.
int TI_GetRDNValueType(T_CONTEXT* ctx, const asn1::AttributeTypeAndValue* value, char** tag);

// A copy of value with a backslash before each of , < > " ; # + in a new
// block. 0; -1 for a null context or value; 20006.
int TI_EscapeDNValue(T_CONTEXT* ctx, const char* value, char** out);

// Appends the RDNs of dn to out in reverse order, each but the last
// followed by separator, without the blanks and commas that led them. An
// RDN runs to the next comma that is neither escaped with a backslash nor
// followed by a part without "=". dn is cut down to its first RDN. out is
// an area of T_DN_AREA_SIZE bytes holding a text; when the result would
// not fit, out is left as it was. The context is not used.
void T_ReverseDnOrder(T_CONTEXT* ctx, char* dn, char* out, const char* separator);

// *head = a new block with the text before the first separator (the whole
// text when there is none); returns the characters consumed, separator
// included (the text length when there is none). 0 for an empty or null
// text, *head untouched; -1 when memory runs out (20006 stored).
int TI_SplitAtText(T_ENV* env, const char* text, char** head, const char* separator);

// 1 when every character is one of A-Z a-z 0-9 space ' ( ) + , - . / : = ?
// or the text is empty; else (also for null) 0. The context is not used.
int T_IsPrintableString(T_CONTEXT* ctx, const char* text);
