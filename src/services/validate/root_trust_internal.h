// What the root-trust functions share: the hard disk's certificate
// listings, the record that reads one listed file, and the trust-anchor
// test.
#pragma once

#include <functional>

#include "env/context.h"
#include "env/cssm_data.h"
#include "storage/media/cert_node.h"
#include "storage/media/media_info.h"

namespace tk::roots {

// A toolkit block that is freed when it goes.
struct Block {
  T_CONTEXT* ctx;
  CSSM_DATA data{};
  explicit Block(T_CONTEXT* c) : ctx(c) {}
  ~Block();
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  // Hands the bytes to out (the caller frees them) and forgets them.
  void move_to(CSSM_DATA* out);
};

// The certificates of a store class (3 CA, 4 root) on the configured hard
// disk, signing usage, freed when it goes. ok() is false when there is no
// hard disk or the listing failed.
class HardDiskListing {
 public:
  HardDiskListing(T_CONTEXT* ctx, int storeClass);
  ~HardDiskListing();
  HardDiskListing(const HardDiskListing&) = delete;
  HardDiskListing& operator=(const HardDiskListing&) = delete;
  bool ok() const { return ok_; }
  const T_CERT_NODE* nodes() const { return list_; }

 private:
  T_CONTEXT* ctx_;
  T_CERT_NODE* list_ = nullptr;
  bool ok_ = false;
};

// The record that names exactly the node's file (path category 1).
T_MEDIA_INFO node_record(const T_CERT_NODE& node);

// The certificate of a listed node into block: 0, or the read's code.
int read_node_cert(T_CONTEXT* ctx, const T_CERT_NODE& node, Block& block);

// The key-algorithm code of a certificate, or -1 when it cannot be told.
int key_algorithm_of(T_CONTEXT* ctx, const CSSM_DATA& cert);

// A self-issued certificate whose signature verifies under its own key.
bool is_trust_anchor(T_CONTEXT* ctx, const CSSM_DATA& cert);

// Calls visit for each node with a subject DN and a readable certificate,
// in list order, until it returns true; the node's record comes along.
void each_readable(T_CONTEXT* ctx, const T_CERT_NODE* list,
                   const std::function<bool(const T_CERT_NODE&, Block&)>& visit);

}  // namespace tk::roots
