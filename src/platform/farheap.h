// The far heap: the conventional memory a DOS program has left, modelled as a
// bounded pool so that the free-memory figure and out-of-memory paths are real.
#pragma once
#include <cstdint>

constexpr uint32_t FARHEAP_DEFAULT_CAPACITY = 576u * 1024u;

// A block of size bytes, or nullptr when size is 0 or the pool cannot hold it.
void* farheap_alloc(uint32_t size);
// Resizes a block (contents kept up to the smaller size); nullptr on failure,
// in which case the old block is left as it was. A null block allocates.
void* farheap_realloc(void* block, uint32_t size);
void farheap_free(void* block);

// Bytes the heap can still grow into.
uint32_t farheap_free_bytes();

// Memory used in bulk outside the block list (a loaded module); false when
// the pool cannot supply it.
bool farheap_claim(uint32_t bytes);
void farheap_unclaim(uint32_t bytes);

// Resets the pool to an empty one of the given capacity, giving every block
// still allocated back to the host (tests, fuzzing runs, start-up).
void farheap_set_capacity(uint32_t bytes);
