/*
 * Checks the life of the per-context environment: opening a session creates it once, temporary
 * blocks are parked on it, and closing takes it down again. The session marker decides whether a
 * close has anything to do, and the GPKI binding can be fetched only once the environment exists.
 * List items, byte reversal and the Windows version test stand apart and need no context.
 */
#include "env/env.h"

#include <gtest/gtest.h>

#include "env/alloc.h"
#include "env/gpki_api.h"
#include "env/result.h"
#include "plat/osversion.h"
#include "support/toolkit_context.h"

namespace {

using tk_test::new_context;

TEST(Session, OpensOnceAndClosesEverything) {
  auto ctx = new_context();
  EXPECT_EQ(T_OpenAsn1Session(nullptr), -1);
  ASSERT_EQ(T_OpenAsn1Session(ctx.get()), 0);
  ASSERT_NE(ctx->env, nullptr);
  ASSERT_NE(ctx->session, nullptr);
  EXPECT_EQ(ctx->session->context, ctx.get());
  EXPECT_EQ(ctx->env->context, ctx.get());
  ASSERT_NE(ctx->env->world, nullptr);
  EXPECT_NE(ctx->env->world->initialised, 0u);
  EXPECT_EQ(ctx->env->levelMask, 0u);

  T_ENV* env = ctx->env;
  T_ASN1_SESSION* marker = ctx->session;
  EXPECT_EQ(T_OpenAsn1Session(ctx.get()), 0);  // a second open creates nothing
  EXPECT_EQ(ctx->env, env);
  EXPECT_EQ(ctx->session, marker);

  T_CloseAsn1Session(ctx.get());
  EXPECT_EQ(ctx->env, nullptr);
  EXPECT_EQ(ctx->session, nullptr);
  T_CloseAsn1Session(ctx.get());  // nothing left to close
}

// An environment without a session marker is left alone by a close, and the next open adopts the
// same object instead of creating a second.
TEST(Session, TakesOverAnEnvironmentLeftWithoutMarker) {
  auto ctx = new_context();
  ASSERT_EQ(TI_CreateEnv(ctx.get()), 0);
  T_ENV* env = ctx->env;
  EXPECT_EQ(TI_CreateEnv(ctx.get()), 0);
  EXPECT_EQ(ctx->env, env);
  T_CloseAsn1Session(ctx.get());  // no marker: the environment stays
  EXPECT_EQ(ctx->env, env);
  ASSERT_EQ(T_OpenAsn1Session(ctx.get()), 0);
  EXPECT_EQ(ctx->env, env);
  EXPECT_NE(ctx->session, nullptr);
}

TEST(TempAllocs, ParkedBlocksAreFreedTogether) {
  auto ctx = new_context();
  ASSERT_EQ(T_OpenAsn1Session(ctx.get()), 0);
  // A refused block stays with the caller, so the test frees it itself. A parked one belongs to
  // the environment and must not be freed separately.
  void* orphan = T_Alloc(nullptr, 1, 1);
  EXPECT_EQ(TI_AddTempAlloc(nullptr, orphan), -1);
  T_Free(nullptr, orphan);
  EXPECT_EQ(TI_AddTempAlloc(ctx->env, nullptr), -1);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(TI_AddTempAlloc(ctx->env, T_Alloc(nullptr, 1, 8)), 0);
  int nodes = 0;
  for (T_TEMP_NODE* n = ctx->env->tempList; n != nullptr; n = n->next) ++nodes;
  EXPECT_EQ(nodes, 5);
  T_FreeTempAllocs(ctx.get());  // LeakSanitizer checks that every block went
  EXPECT_EQ(ctx->env->tempList, nullptr);
  T_FreeTempAllocs(ctx.get());
  T_FreeTempAllocs(nullptr);
}

TEST(TempAllocs, AnEmptyFirstNodeIsFilledFirstAndFreed) {
  auto ctx = new_context();
  ASSERT_EQ(T_OpenAsn1Session(ctx.get()), 0);
  ctx->env->tempList = static_cast<T_TEMP_NODE*>(T_Alloc(nullptr, 1, sizeof(T_TEMP_NODE)));
  T_FreeTempAllocs(ctx.get());
  EXPECT_EQ(ctx->env->tempList, nullptr);

  T_TEMP_NODE* head = static_cast<T_TEMP_NODE*>(T_Alloc(nullptr, 1, sizeof(T_TEMP_NODE)));
  ctx->env->tempList = head;
  void* block = T_Alloc(nullptr, 1, 4);
  ASSERT_EQ(TI_AddTempAlloc(ctx->env, block), 0);
  EXPECT_EQ(ctx->env->tempList, head);
  EXPECT_EQ(head->block, block);
  EXPECT_EQ(head->next, nullptr);
  T_FreeTempAllocs(ctx.get());
}

// The first item goes into the caller's head node, the later ones into new nodes. The head is on
// the stack here, so freeing must clear it and not release it.
TEST(ListItems, HeadIsFilledThenNodesAppended) {
  T_LIST_NODE head{};
  void* a = TI_AppendListItem(nullptr, &head, 12);
  void* b = TI_AppendListItem(nullptr, &head, 12);
  void* c = TI_AppendListItem(nullptr, &head, 3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(head.data, a);
  ASSERT_NE(head.next, nullptr);
  EXPECT_EQ(head.next->data, b);
  ASSERT_NE(head.next->next, nullptr);
  EXPECT_EQ(head.next->next->data, c);
  TI_FreeListItems(nullptr, &head);
  EXPECT_EQ(head.data, nullptr);
  EXPECT_EQ(head.next, nullptr);
}

TEST(GpkiBinding, NeedsAnEnvironment) {
  auto ctx = new_context();
  EXPECT_EQ(T_GetGpkiApi(nullptr), nullptr);
  EXPECT_EQ(T_GetGpkiApi(ctx.get()), nullptr);
  EXPECT_EQ(ctx->lastError, 70000);
  ASSERT_EQ(T_OpenAsn1Session(ctx.get()), 0);
  ASSERT_NE(T_GetGpkiApi(ctx.get()), nullptr);
  // The binding is non-null even when no library was loaded, so callers have to check module
  // before using a function pointer.
  EXPECT_EQ(T_GetGpkiApi(ctx.get())->module, nullptr);  // no toolkit folder: not loaded
}

TEST(ReverseBytes, ReversesInPlace) {
  struct Case {
    std::vector<uint8_t> in, out;
  };
  const Case cases[] = {{{}, {}}, {{7}, {7}}, {{1, 2}, {2, 1}}, {{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}}};
  // Copied by value, because the reversal writes into the vector and cases is const.
  for (Case c : cases) {
    T_ReverseBytes(nullptr, c.in.data(), static_cast<uint32_t>(c.in.size()));
    EXPECT_EQ(c.in, c.out);
  }
}

// Major version 10 gives 0 just like 5, and so does 6.0 when the first flag is false. An unknown
// version gives -1, which a plain truth test would take for yes.
TEST(WindowsVersion, OnlyNtSixCounts) {
  struct Case {
    std::optional<plat::OsVersion> version;
    int expected;
  };
  // Static, so the lambda below can read it without a capture.
  static std::optional<plat::OsVersion> current;
  const Case cases[] = {
      {plat::OsVersion{true, 6, 0, 6002}, 1},
      {plat::OsVersion{true, 6, 1, 7601}, 1},
      {plat::OsVersion{true, 6, 3, 9600}, 1},
      {plat::OsVersion{true, 5, 1, 2600}, 0},
      {plat::OsVersion{true, 10, 0, 19045}, 0},
      {plat::OsVersion{false, 6, 0, 0}, 0},
      {std::nullopt, -1},
  };
  for (const Case& c : cases) {
    current = c.version;
    plat::set_os_version_source([] { return current; });
    EXPECT_EQ(T_IsWindowsNT6(), c.expected);
  }
  // The source outlives the test; without this reset later tests would still get the last case.
  plat::set_os_version_source(nullptr);
}

}  // namespace
