// The far heap as a bounded pool. Each block costs its size rounded up to
// whole 16-byte paragraphs plus a paragraph of header, as DOS's far heap does;
// the memory itself comes from the host.
#include "platform/farheap.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Live blocks are kept on a list so that a reset of the pool can give their
// memory back to the host (a test or a fuzzing run starting afresh).
struct BlockHeader {
    uint32_t size;
    uint32_t magic;
    BlockHeader* prev;
    BlockHeader* next;
    uint64_t pad;  // keeps the payload 16-byte aligned
};
static_assert(sizeof(BlockHeader) % 16 == 0);
constexpr uint32_t BLOCK_MAGIC = 0xFA12EA9u;

std::mutex heap_mutex;
uint32_t heap_capacity = FARHEAP_DEFAULT_CAPACITY;
uint32_t heap_used = 0;
BlockHeader* live_blocks = nullptr;

void link_block(BlockHeader* h) {
    h->prev = nullptr;
    h->next = live_blocks;
    if (live_blocks) live_blocks->prev = h;
    live_blocks = h;
}

void unlink_block(BlockHeader* h) {
    if (h->prev) h->prev->next = h->next;
    else live_blocks = h->next;
    if (h->next) h->next->prev = h->prev;
}

uint32_t block_cost(uint32_t size) { return ((size + 15u) / 16u + 1u) * 16u; }

BlockHeader* header_of(void* block) { return static_cast<BlockHeader*>(block) - 1; }

bool reserve(uint32_t bytes) {
    if (bytes > heap_capacity - heap_used) return false;
    heap_used += bytes;
    return true;
}

}  // namespace

void* farheap_alloc(uint32_t size) {
    if (size == 0) return nullptr;
    std::lock_guard<std::mutex> lock(heap_mutex);
    uint64_t cost = block_cost(size);
    if (cost > UINT32_MAX || !reserve(static_cast<uint32_t>(cost))) return nullptr;
    auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!h) {
        heap_used -= static_cast<uint32_t>(cost);
        return nullptr;
    }
    h->size = size;
    h->magic = BLOCK_MAGIC;
    link_block(h);
    return h + 1;
}

void* farheap_realloc(void* block, uint32_t size) {
    if (!block) return farheap_alloc(size);
    if (size == 0) return nullptr;
    std::lock_guard<std::mutex> lock(heap_mutex);
    BlockHeader* h = header_of(block);
    uint32_t old_cost = block_cost(h->size);
    uint32_t new_cost = block_cost(size);
    if (new_cost > old_cost && !reserve(new_cost - old_cost)) return nullptr;
    unlink_block(h);
    auto* moved = static_cast<BlockHeader*>(std::realloc(h, sizeof(BlockHeader) + size));
    if (!moved) {
        link_block(h);
        if (new_cost > old_cost) heap_used -= new_cost - old_cost;
        return nullptr;
    }
    link_block(moved);
    if (new_cost < old_cost) heap_used -= old_cost - new_cost;
    moved->size = size;
    return moved + 1;
}

void farheap_free(void* block) {
    if (!block) return;
    std::lock_guard<std::mutex> lock(heap_mutex);
    BlockHeader* h = header_of(block);
    heap_used -= block_cost(h->size);
    unlink_block(h);
    h->magic = 0;
    std::free(h);
}

uint32_t farheap_free_bytes() {
    std::lock_guard<std::mutex> lock(heap_mutex);
    return heap_capacity - heap_used;
}

bool farheap_claim(uint32_t bytes) {
    std::lock_guard<std::mutex> lock(heap_mutex);
    return reserve(bytes);
}

void farheap_unclaim(uint32_t bytes) {
    std::lock_guard<std::mutex> lock(heap_mutex);
    heap_used -= bytes <= heap_used ? bytes : heap_used;
}

void farheap_set_capacity(uint32_t bytes) {
    std::lock_guard<std::mutex> lock(heap_mutex);
    while (live_blocks) {
        BlockHeader* h = live_blocks;
        live_blocks = h->next;
        h->magic = 0;
        std::free(h);
    }
    heap_capacity = bytes;
    heap_used = 0;
}
