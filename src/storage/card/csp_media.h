// The CryptoAPI provider as a medium (kind 5): the provider keeps the keys
// and the certificate of its signature key, so every item read gives that
// certificate and writes of items 1 to 4 have nothing to do; the signing
// goes through the provider (T_SignDataWithCSP).
#pragma once

#include "storage/media/media_backend.h"

const T_MEDIA_BACKEND& TI_CspMediaBackend();
