// The seam between copy and conversion and their two windows: the
// storage-medium choice (dialog 207, whose start and OK steps are
// AxInitMediaChoice and AxCheckMediaReady) and the format conversion
// (dialog 113, whose decisions are AxConvertDialog's). The control library
// installs the windowed ones; tests install scripted ones. Without any,
// both answer cancel.
#pragma once

#include <cstddef>

#include "control/media/media_choice.h"
#include "env/context.h"

// The conversion dialog's file and medium fields hold 260 bytes.
inline constexpr std::size_t AX_CONVERT_TEXT_SIZE = 260;

// Directions of the conversion.
inline constexpr int AX_CONVERT_IMPORT = 0;
inline constexpr int AX_CONVERT_EXPORT = 1;

struct AxConvertRun {
  T_CONTEXT* ctx = nullptr;
  int storeClass = 1;
  int mode = 1;  // 1: conversion, the only mode there is
  bool rowChosen = false;
  // What OK leaves.
  int direction = AX_CONVERT_IMPORT;
  bool includeSigning = true;
  bool includeKeyManagement = true;
  char fileName[AX_CONVERT_TEXT_SIZE] = {};
  char mediumText[AX_CONVERT_TEXT_SIZE] = {};
};

class AxCertsetDialogs {
 public:
  virtual ~AxCertsetDialogs() = default;
  // Each runs its dialog modally and returns the end code (1 OK).
  virtual int media_select(AxMediaChoice& choice) = 0;
  virtual int convert(AxConvertRun& run) = 0;
};

AxCertsetDialogs& AxCurrentCertsetDialogs();
// Installs dialogs (not owned); nullptr restores the cancelling default.
void AxInstallCertsetDialogs(AxCertsetDialogs* dialogs);
