#pragma once
// Two-level segregated-fit allocator (Masmano et al.) over one memory pool, configured
// for 64-bit addresses: 8-byte granularity, 24-byte minimum block, 8 bytes of overhead
// per block, 32 second-level lists per class, blocks below 256 bytes in the first class.
// Constant-time allocation and release; not thread safe (the owner locks).
#include <cstddef>

typedef void* tlsf_t;

/// Size of the control structure placed at the start of the pool memory.
size_t tlsf_size();
/// Smallest memory that tlsf_create_with_pool accepts (control + pool overhead + one block).
size_t tlsf_min_pool_size();
/// Places the control structure and one pool in mem (8-byte aligned); null, with
/// "tlsf_create: Pool size must be at least %d bytes.\n" on the console, when too small.
tlsf_t tlsf_create_with_pool(void* mem, size_t bytes);

void* tlsf_malloc(tlsf_t tlsf, size_t size);
void* tlsf_memalign(tlsf_t tlsf, size_t alignment, size_t size);
void* tlsf_realloc(tlsf_t tlsf, void* ptr, size_t size);
/// Grows or shrinks the block without moving it; false (block untouched) when it can't.
bool tlsf_realloc_in_place(tlsf_t tlsf, void* ptr, size_t size);
void tlsf_free(tlsf_t tlsf, void* ptr);
/// Usable bytes of a block.
size_t tlsf_block_size(const void* ptr);

typedef void (*tlsf_walker)(void* ptr, size_t size, bool used, void* user);
void tlsf_walk_pool(tlsf_t tlsf, tlsf_walker walker, void* user);
/// Number of inconsistencies found in the free lists and bitmaps (0 = sound).
int tlsf_check(tlsf_t tlsf);
