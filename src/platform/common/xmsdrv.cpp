// The extended-memory driver as a model: a fixed capacity handed out in whole
// KiB blocks under small handles, and the block move with the checks a real
// driver makes (even length, valid handles, the range inside the block), so
// that a refused move leaves every byte as it was.
#include "platform/xmsdrv.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

struct XmsBlock {
    bool used = false;
    uint16_t size_kb = 0;
    std::vector<uint8_t> bytes;
};

struct XmsDriver {
    bool present = true;
    uint32_t capacity_kb = XMSDRV_DEFAULT_CAPACITY_KB;
    uint32_t used_kb = 0;
    XmsBlock blocks[XMSDRV_HANDLES];
};

XmsDriver xms_driver;

// Handles are 1..XMSDRV_HANDLES; 0 is conventional memory in a move.
XmsBlock* block_of(uint16_t handle) {
    if (handle == 0 || handle > XMSDRV_HANDLES) return nullptr;
    XmsBlock* b = &xms_driver.blocks[handle - 1];
    return b->used ? b : nullptr;
}

void fail(XmsRegs& regs, uint8_t code) {
    regs.ax = 0;
    regs.bx = (regs.bx & 0xFF00u) | code;
}

void succeed(XmsRegs& regs) {
    regs.ax = 1;
    regs.bx &= 0xFF00u;
}

uint32_t free_kb() {
    return xms_driver.capacity_kb - xms_driver.used_kb;
}

void query_free(XmsRegs& regs) {
    // The 2.0 interface has 16-bit registers; more than 64 MiB reads as 64 MiB.
    uint32_t kb = free_kb();
    uint16_t reported = kb > 0xFFFFu ? 0xFFFFu : static_cast<uint16_t>(kb);
    regs.ax = reported;
    regs.dx = reported;
    regs.bx = (regs.bx & 0xFF00u) | (reported == 0 ? XMSDRV_ERR_OUT_OF_MEMORY : 0);
}

void allocate(XmsRegs& regs) {
    uint16_t kb = regs.dx;
    if (kb > free_kb()) return fail(regs, XMSDRV_ERR_OUT_OF_MEMORY);
    for (int i = 0; i < XMSDRV_HANDLES; ++i) {
        XmsBlock& b = xms_driver.blocks[i];
        if (b.used) continue;
        try {
            b.bytes.assign(static_cast<size_t>(kb) * 1024u, 0);
        } catch (const std::bad_alloc&) {
            return fail(regs, XMSDRV_ERR_OUT_OF_MEMORY);
        }
        b.used = true;
        b.size_kb = kb;
        xms_driver.used_kb += kb;
        regs.dx = static_cast<uint16_t>(i + 1);
        return succeed(regs);
    }
    fail(regs, XMSDRV_ERR_OUT_OF_HANDLES);
}

void release(XmsRegs& regs) {
    XmsBlock* b = block_of(regs.dx);
    if (!b) return fail(regs, XMSDRV_ERR_BAD_HANDLE);
    xms_driver.used_kb -= b->size_kb;
    b->used = false;
    b->size_kb = 0;
    std::vector<uint8_t>().swap(b->bytes);
    succeed(regs);
}

// Where one side of a move lies; false (with the error code) when that side
// is refused.
bool side_of(uint16_t handle, uint64_t offset, uint32_t length, uint8_t bad_handle,
             uint8_t bad_offset, uint8_t*& where, uint8_t& error) {
    if (handle == 0) {
        // Conventional memory: the offset is the host address itself.
        if (offset == 0 && length != 0) {
            error = bad_offset;
            return false;
        }
        where = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(offset));
        return true;
    }
    XmsBlock* b = block_of(handle);
    if (!b) {
        error = bad_handle;
        return false;
    }
    uint64_t size = b->bytes.size();
    if (offset > size || length > size - offset) {
        error = bad_offset;
        return false;
    }
    where = b->bytes.data() + offset;
    return true;
}

void move(XmsRegs& regs) {
    const auto* mv = static_cast<const XmsMove*>(regs.si);
    if (!mv) return fail(regs, XMSDRV_ERR_BAD_LENGTH);
    if (mv->length & 1u) return fail(regs, XMSDRV_ERR_BAD_LENGTH);
    uint8_t error = 0;
    uint8_t* src = nullptr;
    uint8_t* dst = nullptr;
    if (!side_of(mv->source_handle, mv->source_offset, mv->length, XMSDRV_ERR_BAD_SOURCE_HANDLE,
                 XMSDRV_ERR_BAD_SOURCE_OFFSET, src, error))
        return fail(regs, error);
    if (!side_of(mv->dest_handle, mv->dest_offset, mv->length, XMSDRV_ERR_BAD_DEST_HANDLE,
                 XMSDRV_ERR_BAD_DEST_OFFSET, dst, error))
        return fail(regs, error);
    if (mv->length != 0) std::memmove(dst, src, mv->length);
    succeed(regs);
}

}  // namespace

void xmsdrv_int2f(Int2fRegs& regs) {
    if (!xms_driver.present) return;
    if (regs.ax == 0x4300u)
        regs.ax = 0x4380u;
    else if (regs.ax == 0x4310u)
        regs.es_bx = &xmsdrv_call;
}

void xmsdrv_call(XmsRegs& regs) {
    switch (regs.ax >> 8) {
        case 0x08:
            return query_free(regs);
        case 0x09:
            return allocate(regs);
        case 0x0A:
            return release(regs);
        case 0x0B:
            return move(regs);
        default:
            return fail(regs, XMSDRV_ERR_NOT_IMPLEMENTED);
    }
}

void xmsdrv_configure(bool present, uint32_t capacity_kb) {
    for (XmsBlock& b : xms_driver.blocks) {
        b.used = false;
        b.size_kb = 0;
        std::vector<uint8_t>().swap(b.bytes);
    }
    xms_driver.present = present;
    xms_driver.capacity_kb = capacity_kb;
    xms_driver.used_kb = 0;
}
