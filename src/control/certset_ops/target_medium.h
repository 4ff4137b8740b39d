// The record of the medium a copied or imported set goes to: a folder of
// the issuing CA's disk storage (on a chosen drive for a removable disk),
// or an opened device.
#pragma once

#include <string>

#include "env/context.h"
#include "storage/config/ca_list.h"
#include "storage/media/media_info.h"

// The leaf folder of a set: "class2" for a government subject with the
// unit "people", "class1" for any other government subject, else the DN.
std::string AxSetLeafFolder(const char* dn, bool government);

// A disk target of the subject dn (kind 1, path category 1): the first of
// the CA's storage paths of caSubKind under drive (0: as it stands), then
// the leaf folder. A government target takes folder scheme 4 and the file
// name. 0; 70011 no storage path; 110001 a path that does not fit or a
// leaf that would leave the folder.
int AxDiskTarget(T_CONTEXT* ctx, const char* dn, int caSubKind, char drive, bool government,
                 const char* fileName, T_MEDIA_INFO* out);

// The removable drive a set goes to, chosen by the user: 0 with *drive
// set; -1 (cancel text in msg) when he cancelled; 110005 (its text in msg,
// stored) when no removable disk is ready.
int AxChooseTargetDrive(T_CONTEXT* ctx, char* drive, char* msg);

// Opens a device node with the PIN asked and points out at it (kind, port,
// PIN). 0; -1 when the user cancelled; notReady when the device failed.
int AxDeviceTarget(T_CONTEXT* ctx, T_MEDIA_NODE* node, int notReady, T_MEDIA_INFO* out);

// The control's code for a device sub-kind that is not ready: 110003 for a
// smart card or CryptoAPI, 110004 for a USB or security token.
int AxDeviceNotReadyCode(int subKind);
