// Where an item of the registry medium lives in the registry store: a
// private-key value by key number, or a certificate value by certificate
// number.
#pragma once

#include "storage/media/media_info.h"
#include "storage/media/registry_store.h"

namespace tk::media {

struct RegistrySlot {
  bool isKey;
  int number;
};

// False for an item the store does not keep (CRLs and unknown items).
inline bool registry_slot(int item, int storeClass, RegistrySlot& slot) {
  if (item == T_ITEM_SIGN_KEY || item == T_ITEM_KM_KEY) {
    slot = {true, item};
  } else if ((item == T_ITEM_SIGN_CERT || item == T_ITEM_KM_CERT) &&
             (storeClass == T_CLASS_CA || storeClass == T_CLASS_ROOT)) {
    slot = {false, T_REG_CERT_CA};
  } else if (item >= T_ITEM_SIGN_CERT && item <= T_ITEM_CA_CERTS) {
    slot = {false, item - T_ITEM_SIGN_CERT};
  } else {
    return false;
  }
  return true;
}

inline const char* registry_value_name(const RegistrySlot& slot) {
  if (slot.isKey) return slot.number == T_REG_KEY_SIGN ? "Sign" : "Km";
  constexpr const char* kNames[] = {"Sign", "Km", "CaPubs", "CA"};
  return kNames[slot.number];
}

}  // namespace tk::media
