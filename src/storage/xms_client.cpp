// The program's only contact with extended memory. The driver moves only even
// lengths, so an odd count moves its last byte through a 2-byte word.
#include "storage/xms_client.h"

XmsEntry xms_entry = nullptr;

namespace {

// One structure per direction; the read an odd write makes of its last word
// goes through the read structure, so the write's own is never overwritten.
XmsMove xms_read_move;
XmsMove xms_write_move;

uint64_t host_address(const void* p) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

// Without a detected driver every call fails as a driver would, instead of
// jumping nowhere.
void call_entry(XmsRegs& regs) {
    if (xms_entry)
        xms_entry(regs);
    else
        regs.ax = 0;
}

uint16_t call_driver(uint8_t function, uint16_t dx = 0, const void* si = nullptr) {
    XmsRegs regs;
    regs.ax = static_cast<uint16_t>(function << 8);
    regs.dx = dx;
    regs.si = si;
    call_entry(regs);
    return regs.ax;
}

int move_to_host(uint16_t handle, void* dest, uint64_t offset, uint32_t length) {
    xms_read_move.length = length;
    xms_read_move.source_handle = handle;
    xms_read_move.source_offset = offset;
    xms_read_move.dest_handle = 0;
    xms_read_move.dest_offset = host_address(dest);
    // On the DOS machine this call ran with interrupts off; no handler here
    // touches the move structures, so there is nothing to mask.
    return call_driver(0x0B, 0, &xms_read_move) == 1 ? 0 : -1;
}

int move_from_host(uint16_t handle, const void* src, uint64_t offset, uint32_t length) {
    xms_write_move.length = length;
    xms_write_move.source_handle = 0;
    xms_write_move.source_offset = host_address(src);
    xms_write_move.dest_handle = handle;
    xms_write_move.dest_offset = offset;
    return call_driver(0x0B, 0, &xms_write_move) == 1 ? 0 : -1;
}

// The 2-byte word that carries the last byte of an odd count, and where that
// byte sits in it. Normally the word begins with the byte; when that would
// reach past the block (the byte is the block's last), the word that ends
// with it is used instead, so a range inside the block always works.
int read_odd_word(uint16_t handle, uint64_t last, uint8_t word[2], int& index) {
    index = 0;
    if (move_to_host(handle, word, last, 2) == 0) return 0;
    if (last == 0) return -1;
    index = 1;
    return move_to_host(handle, word, last - 1, 2);
}

}  // namespace

int xms_detect() {
    Int2fRegs regs;
    regs.ax = 0x4300;
    xmsdrv_int2f(regs);
    if ((regs.ax & 0xFFu) != 0x80u) return -1;
    regs.ax = 0x4310;
    xmsdrv_int2f(regs);
    if (!regs.es_bx) return -1;
    xms_entry = regs.es_bx;
    return 0;
}

uint32_t xms_query_free() {
    // A failing call leaves AX = 0, which reads as nothing free.
    return static_cast<uint32_t>(call_driver(0x08)) * 1024u;
}

int32_t xms_alloc(uint32_t size) {
    uint32_t kb = size / 1024u + (size % 1024u != 0 ? 1u : 0u);
    // DX holds 16 bits; a larger request must not wrap into a small block.
    if (kb > 0xFFFFu) return -1;
    XmsRegs regs;
    regs.ax = 0x0900;
    regs.dx = static_cast<uint16_t>(kb);
    call_entry(regs);
    return regs.ax == 1 ? static_cast<int32_t>(regs.dx) : -1;
}

int xms_free(uint16_t handle) {
    return call_driver(0x0A, handle) == 1 ? 0 : -1;
}

int xms_read(uint16_t handle, void* dest, uint32_t offset, uint16_t count) {
    if (count != 1 && move_to_host(handle, dest, offset, count & ~1u) != 0) return -1;
    if ((count & 1u) == 0) return 0;
    uint8_t word[2];
    int index;
    if (read_odd_word(handle, uint64_t{offset} + count - 1, word, index) != 0) return -1;
    static_cast<uint8_t*>(dest)[count - 1] = word[index];
    return 0;
}

int xms_write(uint16_t handle, const void* src, uint32_t offset, uint16_t count) {
    if (count != 1 && move_from_host(handle, src, offset, count & ~1u) != 0) return -1;
    if ((count & 1u) == 0) return 0;
    uint64_t last = uint64_t{offset} + count - 1;
    uint8_t word[2];
    int index;
    if (read_odd_word(handle, last, word, index) != 0) return -1;
    word[index] = static_cast<const uint8_t*>(src)[count - 1];
    return move_from_host(handle, word, last - index, 2);
}
