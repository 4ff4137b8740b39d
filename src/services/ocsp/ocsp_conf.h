// The OCSP settings of "OCSP.conf" in the verification context.
#pragma once

#include "env/context.h"

struct T_OCSP_CONFIG {
  char host[100];  // responder of the current request
  char path[100];
  int port;
  char defHost[100];  // DefServerInfo
  char defPath[100];
  int defPort;
  char verifyCertType;  // 'O' OCSP, 'C' CRL
  char signBool;        // 'T' signed requests, 'F' unsigned
  char protocol;        // 'H' HTTP, 'T' TCP/IP
  char method;          // 'G' GET, 'P' POST, 'N' none
  char yessignServer;   // 'T' or 'F'
  int digestAlg;        // toolkit digest code; 2 (SHA-1) at creation
  int signWord;         // 1 signed; 1 at creation
  int protocolWord;     // 1 HTTP, 2 TCP/IP; 2 at creation
  int methodWord;       // 1 GET, 2 POST, 0 none
  int yessignWord;
};

// Reads "OCSP.conf" into the settings and the responder list. 50082 when
// the file cannot be read (nothing changes); an empty file changes nothing;
// otherwise the responder list is replaced. 70000 without verification
// context.
int T_LoadOcspConf(T_CONTEXT* ctx, const char* path);

// The settings block; null without verification context.
void* T_GetOcspConfig(T_CONTEXT* ctx);
