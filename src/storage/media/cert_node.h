// A certificate found on a medium, with the texts shown for it and the
// folder and file it came from.
#pragma once

struct T_CERTMGR_CONTEXT;
struct T_MEDIA_NODE;

struct T_CERT_NODE {
  char* subjectDn;
  char* name;   // CN of the subject, else its first OU
  char* caOrg;  // organisation of the issuer
  char validFrom[20];
  char validTo[20];
  int storeClass;
  char* folder;
  char* fileName;
  char policyOids[100];
  char holderName[100];
  char keyId[100];
  T_MEDIA_NODE* medium;
  T_CERT_NODE* next;
};

// Frees every node of a list with its texts.
void T_FreeCertList(T_CERTMGR_CONTEXT* cm, T_CERT_NODE* head);
