// Opening and closing the toolkit environment, the temporary-allocation list
// and two small helpers.
#pragma once

#include <cstdint>

#include "env/context.h"

// Opens the environment and the session marker: 0, or -1 (null context,
// environment not created, marker not allocated; 20006 stays in the context).
int T_OpenAsn1Session(T_CONTEXT* ctx);
// Destroys the environment and frees the marker; nothing without a marker.
void T_CloseAsn1Session(T_CONTEXT* ctx);

// Creates the environment: 0 (also when it exists), 20006, or -1.
int TI_CreateEnv(T_CONTEXT* ctx);
// Releases the environment; nothing when there is none.
void TI_DestroyEnv(T_CONTEXT* ctx);

// Parks a block on the temporary list: 0, or -1 (20006 stored when a node
// cannot be allocated).
int TI_AddTempAlloc(T_ENV* env, void* block);
// Frees every parked block and node and empties the list.
void T_FreeTempAllocs(T_CONTEXT* ctx);

// 1 on NT with major version 6, 0 on other versions and platforms, -1 when
// the version cannot be read.
int T_IsWindowsNT6();

// Reverses the bytes in place.
void T_ReverseBytes(T_CONTEXT* ctx, uint8_t* data, uint32_t length);

// A general list of nodes whose head is the caller's.
struct T_LIST_NODE {
  T_LIST_NODE* next;
  void* data;
};

// A zeroed block of the size, stored in the head when it has no data yet,
// else in a new node at the tail; null (20006 stored) when memory runs out.
void* TI_AppendListItem(T_CONTEXT* ctx, T_LIST_NODE* head, uint32_t size);
// Frees the head's data block, then every later node and its block.
void TI_FreeListItems(T_CONTEXT* ctx, T_LIST_NODE* head);
