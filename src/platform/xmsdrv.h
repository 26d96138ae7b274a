// The extended-memory driver (XMS), modelled: detection through interrupt 2Fh
// and the driver functions 08h, 09h, 0Ah and 0Bh. Blocks come in whole KiB
// from a fixed capacity; moves must have an even length and stay inside
// their blocks.
#pragma once
#include <cstdint>

constexpr uint32_t XMSDRV_DEFAULT_CAPACITY_KB = 16u * 1024u;
// As many handles as a stock driver hands out.
constexpr int XMSDRV_HANDLES = 32;

// Error codes the driver leaves in BL when it answers AX = 0.
constexpr uint8_t XMSDRV_ERR_NOT_IMPLEMENTED = 0x80;
constexpr uint8_t XMSDRV_ERR_OUT_OF_MEMORY = 0xA0;
constexpr uint8_t XMSDRV_ERR_OUT_OF_HANDLES = 0xA1;
constexpr uint8_t XMSDRV_ERR_BAD_HANDLE = 0xA2;
constexpr uint8_t XMSDRV_ERR_BAD_SOURCE_HANDLE = 0xA3;
constexpr uint8_t XMSDRV_ERR_BAD_SOURCE_OFFSET = 0xA4;
constexpr uint8_t XMSDRV_ERR_BAD_DEST_HANDLE = 0xA5;
constexpr uint8_t XMSDRV_ERR_BAD_DEST_OFFSET = 0xA6;
constexpr uint8_t XMSDRV_ERR_BAD_LENGTH = 0xA7;

// The driver's registers for one call.
struct XmsRegs {
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t dx = 0;
    const void* si = nullptr;  // DS:SI, the move structure of function 0Bh
};

// The driver's control function, as interrupt 2Fh 4310h hands it out.
using XmsEntry = void (*)(XmsRegs& regs);

// Registers of an interrupt 2Fh call: AX in and out, ES:BX out.
struct Int2fRegs {
    uint16_t ax = 0;
    XmsEntry es_bx = nullptr;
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

// Interrupt 2Fh: AX = 4300h leaves AL = 80h when a driver is present;
// AX = 4310h then puts the control function's address in ES:BX. Without a
// driver the registers are left as they were.
void xmsdrv_int2f(Int2fRegs& regs);
// Far call to the driver's control function (AH selects the function).
void xmsdrv_call(XmsRegs& regs);

// Test controls: presence and capacity (resets every block).
void xmsdrv_configure(bool present, uint32_t capacity_kb);
