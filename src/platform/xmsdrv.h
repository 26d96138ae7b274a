// The extended-memory driver (XMS), modelled: detection through interrupt 2Fh
// and the driver functions 08h, 09h, 0Ah and 0Bh. Blocks come in whole KiB
// from a fixed capacity; moves must have an even length and stay inside
// their blocks.
#pragma once
#include <cstdint>

constexpr uint32_t XMSDRV_DEFAULT_CAPACITY_KB = 16u * 1024u;

// The driver's registers for one call.
struct XmsRegs {
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t dx = 0;
    const void* si = nullptr;  // DS:SI, the move structure of function 0Bh
};

// The Extended Memory Move Structure. A handle of 0 means conventional memory,
// whose offset is then a host address.
struct XmsMove {
    uint32_t length;
    uint16_t source_handle;
    uint64_t source_offset;
    uint16_t dest_handle;
    uint64_t dest_offset;
};

// Interrupt 2Fh with the given AX; returns AL afterwards (0x80 from 4300h when
// a driver is present).
uint8_t xmsdrv_int2f(uint16_t ax);
// Far call to the driver's control function (AH selects the function).
void xmsdrv_call(XmsRegs& regs);

// Test controls: presence and capacity (resets every block).
void xmsdrv_configure(bool present, uint32_t capacity_kb);
