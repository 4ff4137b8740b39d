// A working world copied from the context's template for one operation;
// releasing it copies its diagnostic into the context's detail text.
#pragma once

#include "env/asn1_world.h"
#include "env/context.h"
#include "foundation/asn1/glue.h"

namespace asn1 {

class WorkingWorld {
 public:
  explicit WorkingWorld(T_CONTEXT* ctx) : ctx_(ctx), ok_(T_CopyAsn1World(ctx, &world_, 0) == 0) {}
  ~WorkingWorld() { T_ReleaseAsn1World(ctx_, &world_); }
  WorkingWorld(const WorkingWorld&) = delete;
  WorkingWorld& operator=(const WorkingWorld&) = delete;

  bool ok() const { return ok_; }
  T_ASN1_WORLD* get() { return &world_; }

 private:
  T_CONTEXT* ctx_;
  T_ASN1_WORLD world_{};
  bool ok_;
};

}  // namespace asn1
