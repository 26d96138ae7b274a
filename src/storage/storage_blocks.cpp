// Storage blocks: a small table of blocks that live in extended memory when a
// driver can supply them, otherwise on the far heap. Callers see only the
// slot number and move bytes by 32-bit offset.
#include "storage/storage_blocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/farheap.h"
#include "storage/xms_client.h"

// A slot's index is the handle callers hold; kind says whether the slot is in use and which of its
// other fields apply.
StorageSlot storage_table[STORAGE_SLOTS];
uint16_t xms_present = 0;

namespace {

// A handle out of range or on a free slot gives nullptr, so a handle kept after fstore_free fails
// until fstore_alloc hands its slot out again.
StorageSlot* used_slot(int16_t handle) {
    if (handle < 0 || handle >= STORAGE_SLOTS) return nullptr;
    StorageSlot* slot = &storage_table[handle];
    return slot->kind == STORAGE_FREE ? nullptr : slot;
}

// The sum is taken in 64 bits: in 32, offset 0xFFFFFFFF with count 2 would wrap to 1 and pass. An
// empty range exactly at the block's end passes, which the file loops below rely on.
bool inside_heap_block(const StorageSlot& slot, uint32_t offset, uint16_t count) {
    return uint64_t{offset} + count <= slot.heap_size;
}

// A read of up to count bytes as DOS function 3Fh gives it: the bytes there
// are, fewer only at the end of the file; -1 on an error.
long read_bytes(int fd, uint8_t* buf, uint32_t count) {
    uint32_t got = 0;
    while (got < count) {
        ssize_t n = read(fd, buf + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<uint32_t>(n);
    }
    return static_cast<long>(got);
}

bool write_bytes(int fd, const uint8_t* buf, uint32_t count) {
    uint32_t put = 0;
    while (put < count) {
        ssize_t n = write(fd, buf + put, count - put);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as a failure; otherwise the loop might never end.
        if (n <= 0) return false;
        put += static_cast<uint32_t>(n);
    }
    return true;
}

}  // namespace

// Finding no driver is not an error: xms_present stays 0 and blocks go to the far heap.
int fstore_init() {
    if (xms_detect() == 0) xms_present = 1;
    return 0;
}

// Takes the lowest free slot and tries the driver first; when that refuses, the far heap is tried.
// The slot is filled only once the memory is in hand, so a failure leaves it free.
int16_t fstore_alloc(uint32_t size) {
    int16_t index = -1;
    for (int16_t i = 0; i < STORAGE_SLOTS; ++i) {
        if (storage_table[i].kind == STORAGE_FREE) {
            index = i;
            break;
        }
    }
    if (index < 0) return -1;
    StorageSlot& slot = storage_table[index];

    if (xms_present) {
        int32_t handle = xms_alloc(size);
        if (handle != -1) {
            slot = StorageSlot{};
            slot.kind = STORAGE_XMS;
            slot.xms_handle = static_cast<uint16_t>(handle);
            return index;
        }
    }

    // Leave room beyond the block for the rest of the program's heap use.
    if (farheap_free_bytes() < uint64_t{size} + FSTORE_HEAP_MARGIN) return -1;
    auto* block = static_cast<uint8_t*>(farheap_alloc(size));
    if (!block) return -1;
    slot = StorageSlot{};
    slot.kind = STORAGE_HEAP;
    slot.heap_block = block;
    slot.heap_size = size;
    return index;
}

int fstore_free(int16_t handle) {
    StorageSlot* slot = used_slot(handle);
    if (!slot) return -1;
    if (slot->kind == STORAGE_XMS) {
        // A block the driver would not release stays in the slot.
        if (xms_free(slot->xms_handle) != 0) return -1;
    } else {
        farheap_free(slot->heap_block);
    }
    *slot = StorageSlot{};
    return 0;
}

int fstore_read(int16_t handle, void* dest, uint32_t offset, uint16_t count) {
    StorageSlot* slot = used_slot(handle);
    if (!slot) return -1;
    if (slot->kind == STORAGE_XMS) return xms_read(slot->xms_handle, dest, offset, count);
    if (!inside_heap_block(*slot, offset, count)) return -1;
    // memcpy must not be given a null pointer even for zero bytes, hence the test.
    if (count != 0) std::memcpy(dest, slot->heap_block + offset, count);
    return 0;
}

int fstore_write(int16_t handle, const void* src, uint32_t offset, uint16_t count) {
    StorageSlot* slot = used_slot(handle);
    if (!slot) return -1;
    if (slot->kind == STORAGE_XMS) return xms_write(slot->xms_handle, src, offset, count);
    if (!inside_heap_block(*slot, offset, count)) return -1;
    if (count != 0) std::memcpy(slot->heap_block + offset, src, count);
    return 0;
}

// Copies exactly length bytes to the block at offset. A file with fewer fails, and chunks stored
// before the failure stay in the block.
int fstore_load_file(const char* name, int16_t handle, uint32_t offset, uint32_t length) {
    int fd = open(name, O_RDONLY);
    if (fd < 0) return -1;
    auto* buffer = static_cast<uint8_t*>(farheap_alloc(FSTORE_CHUNK));
    if (!buffer) {
        close(fd);
        return -1;
    }
    int result = -1;
    for (;;) {
        uint32_t chunk = length < FSTORE_CHUNK ? length : FSTORE_CHUNK;
        if (read_bytes(fd, buffer, chunk) != static_cast<long>(chunk)) break;
        // The cast loses nothing: a chunk is at most 65520, which fits in 16 bits.
        if (fstore_write(handle, buffer, offset, static_cast<uint16_t>(chunk)) != 0) break;
        // Only a chunk shorter than FSTORE_CHUNK ends the loop, so an exact multiple takes one
        // more, empty pass: 131040 goes as 65520, 65520 and 0.
        if (length < FSTORE_CHUNK) {
            result = 0;
            break;
        }
        length -= FSTORE_CHUNK;
        offset += FSTORE_CHUNK;
    }
    close(fd);
    farheap_free(buffer);
    return result;
}

int fstore_save_file(const char* name, int16_t handle, uint32_t offset, uint32_t length) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return -1;
    auto* buffer = static_cast<uint8_t*>(farheap_alloc(FSTORE_CHUNK));
    if (!buffer) {
        close(fd);
        return -1;
    }
    int result = -1;
    for (;;) {
        uint32_t chunk = length < FSTORE_CHUNK ? length : FSTORE_CHUNK;
        if (fstore_read(handle, buffer, offset, static_cast<uint16_t>(chunk)) != 0) break;
        if (!write_bytes(fd, buffer, chunk)) break;
        // The same short or empty last chunk as in fstore_load_file marks success.
        if (length < FSTORE_CHUNK) {
            result = 0;
            break;
        }
        length -= FSTORE_CHUNK;
        offset += FSTORE_CHUNK;
    }
    // A file the system could not finish writing is no success.
    if (close(fd) != 0) result = -1;
    farheap_free(buffer);
    return result;
}

// Gives the larger of the two figures, not their sum, since a block lives wholly in one place. The
// heap's share is less the margin fstore_alloc insists on: 100000 bytes free count as 34465. The
// first comparison keeps a heap smaller than the margin from wrapping to a huge number.
uint32_t fstore_free_memory() {
    uint32_t x = xms_present ? xms_query_free() : 0;
    uint32_t f = farheap_free_bytes();
    if (f > FSTORE_HEAP_MARGIN && f - FSTORE_HEAP_MARGIN > x) return f - FSTORE_HEAP_MARGIN;
    return x;
}
