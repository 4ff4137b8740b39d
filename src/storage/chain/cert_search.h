// Certificates of other parties by name: on the local media, in the CA
// directories, and the server certificate kept with the product. Names are
// one "|"-separated text; repeated names (case ignored) and empty ones are
// dropped. A name is a subject DN (or its beginning) or a holder name.
#pragma once

#include "env/context.h"
#include "services/cms/named_cert.h"
#include "storage/media/media_info.h"

// The certificates of usage 3 (signing) or 4 (key management) for the
// names: mode 1 the local media only, 2 the directories only, 0 the local
// media first and the directories for the names not found there. Results
// are appended to *out under their names (T_FreeNamedCertList). 0; 70006
// the local search found nothing (mode 1); 70012 no medium to search;
// 70014 a name no directory server serves (the names after it are not
// searched); 40003 another usage; 120010 null names (a text without names
// gives 0); 70000 without contexts; the codes of the reads and fetches.
int T_FindCerts(T_CONTEXT* ctx, const char* names, int usage, int mode, T_NAMED_CERT_ENTRY** out);

// The same with the local search on the hard disk only and, when mi has a
// user folder, only in the folder of that record's certificate item; every
// local match must be within its validity period.
int T_FindCertsInMedia(T_CONTEXT* ctx, const char* names, const T_MEDIA_INFO* mi, int usage,
                       int mode, T_NAMED_CERT_ENTRY** out);

// The server certificate "Server.der" of the product folder under the
// programs folder of the Windows drive, appended once under the first name.
// Mode 1: 0 when appended, else 70006 (also without hard-disk medium,
// output or a usage of 3 or 4); other modes 0. 120010 null names; 0 for a
// text without names; 70000 without contexts.
int T_GetServerCert(T_CONTEXT* ctx, const char* names, int usage, int mode,
                    T_NAMED_CERT_ENTRY** out);

// The product folder below the programs folder ("Travo\TravoMOVRA-..."),
// set by the control at its start; copied. Null forgets it.
void TI_SetProductFolderName(const char* name);
// The drive the local search reads: 'C' (the hard disk) unless a control
// operation chose another (a removable disk, the medium after the hard disk
// in the media list).
void TI_SetCertSearchDrive(char letter);
char TI_CertSearchDrive();
