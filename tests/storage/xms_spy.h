// A driver entry for tests that records every call on its way to the
// extended-memory model, and can refuse one function.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/xmsdrv.h"

struct XmsCall {
    uint8_t function;
    uint16_t dx;
    XmsMove move;  // filled for function 0Bh
    uint16_t ax;   // the driver's answer
};

struct XmsSpy {
    std::vector<XmsCall> calls;
    int refuse_function = -1;  // answered with AX = 0 without reaching the model
};
extern XmsSpy xms_spy;

void xms_spy_entry(XmsRegs& regs);
// Points the client at the spy and forgets earlier calls.
void xms_spy_install();
// Only the 0Bh calls, in order.
std::vector<XmsMove> xms_spy_moves();
