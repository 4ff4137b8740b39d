// Named certificate lists: the first node is filled before nodes are
// added, names are found exactly, and every node owns its copies.
#include <gtest/gtest.h>

#include <cstring>

#include "env/alloc.h"
#include "services/cms/named_cert.h"
#include "storage/keys/keys_fixture.h"

namespace {

using tk_test::Bytes;
using tk_test::data_of;

TEST(NamedCerts, AppendFillsFindsAndCopies) {
  tk_test::EngineContext e;
  T_CONTEXT* ctx = e.ctx.get();
  T_NAMED_CERT_ENTRY* list = nullptr;
  Bytes a{1, 2, 3}, b{4, 5}, c{6};
  CSSM_DATA da = data_of(a), db = data_of(b), dc = data_of(c);

  // A first node without a certificate (as a caller may preallocate) is filled.
  list = static_cast<T_NAMED_CERT_ENTRY*>(T_Alloc(ctx, 1, sizeof(T_NAMED_CERT_ENTRY)));
  ASSERT_EQ(T_AppendNamedCert(ctx, "alice", &da, &list), 0);
  EXPECT_EQ(list->next, nullptr);
  ASSERT_EQ(T_AppendNamedCert(ctx, nullptr, &db, &list), 0);
  ASSERT_EQ(T_AppendNamedCert(ctx, "Bob", &dc, &list), 0);
  a[0] = 9;  // the list holds copies

  ASSERT_NE(list->next, nullptr);
  EXPECT_EQ(list->next->name, nullptr);
  EXPECT_EQ(Bytes(list->cert.Data, list->cert.Data + list->cert.Length), (Bytes{1, 2, 3}));
  EXPECT_EQ(T_FindNamedCert(ctx, "Bob", list), list->next->next);
  EXPECT_EQ(T_FindNamedCert(ctx, "bob", list), nullptr);
  EXPECT_EQ(T_FindNamedCert(ctx, "", list), nullptr);

  const CSSM_DATA empty{0, nullptr};
  EXPECT_EQ(T_AppendNamedCert(ctx, "x", &empty, &list), 60001);
  EXPECT_EQ(T_AppendNamedCert(ctx, "x", &da, nullptr), 60001);
  T_FreeNamedCertList(ctx, list);
}

}  // namespace
