// The selected-certificate record that names a medium and an owner, and the
// codes of the items on a medium, their store classes and the folder
// schemes of file media. The control keeps the current record and passes it
// to every storage function.
#pragma once

#include <cstddef>
#include <cstdint>

// T_ITEM_KIND
inline constexpr int T_ITEM_SIGN_KEY = 1;
inline constexpr int T_ITEM_KM_KEY = 2;
inline constexpr int T_ITEM_SIGN_CERT = 3;
inline constexpr int T_ITEM_KM_CERT = 4;
inline constexpr int T_ITEM_CA_CERTS = 5;  // the "CaPubs" bundle
inline constexpr int T_ITEM_CRL = 6;

// T_STORE_CLASS
inline constexpr int T_CLASS_OWN = 1;
inline constexpr int T_CLASS_OTHER = 2;
inline constexpr int T_CLASS_CA = 3;
inline constexpr int T_CLASS_ROOT = 4;
inline constexpr int T_CLASS_ANY = 5;  // certificate searches and lists

// Folder schemes of file media (the media node's MPATHTYPE).
inline constexpr int T_SCHEME_TOOLKIT = 0;
inline constexpr int T_SCHEME_USER = 1;
inline constexpr int T_SCHEME_TOOLKIT2 = 2;  // the registry's "Certificate" layout
inline constexpr int T_SCHEME_NPKI = 3;
inline constexpr int T_SCHEME_GPKI = 4;

// The folder and file-name outputs of the path functions hold this many
// bytes; a longer path is refused (40001), never cut.
inline constexpr std::size_t T_MEDIA_PATH_SIZE = 512;

struct T_MEDIA_BYTES {
  int length;
  uint8_t* data;
};

struct T_MEDIA_INFO {
  uint16_t mediaKind;    // T_MEDIA_KIND
  char rootPath[400];    // folder of the medium, or the registry base path
  char userFolder[300];  // normally the certificate's subject DN
  char serial[80];       // written and read only by the control's policy choice
  char password[100];    // wiped by the callers after each use
  int devicePort;        // reader port (direct PC/SC) or provider index
  char pin[20];
  int pathCategory;           // nonzero: the root path already is the item's folder
  int folderScheme;           // T_SCHEME_*
  char fileName[100];         // explicit file name; empty: the item kind names it
  T_MEDIA_BYTES vidRandom;    // the VID random value R kept with the signing key
  int gpkiFlag;               // 1: a government-PKI set (hard-disk root "C:\GPKI")
  int keyStoreKind;           // 2: the GPKI library keeps the private key
  T_MEDIA_BYTES tokenObject;  // the object's identifier on a PKCS#11 token
};
