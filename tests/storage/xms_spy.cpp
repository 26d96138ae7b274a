/*
 * Stands in for the driver entry, logging each call's inputs and the AX that came back from the
 * model or from a refusal.
 */
#include "xms_spy.h"

#include "storage/xms_client.h"

XmsSpy xms_spy;

void xms_spy_entry(XmsRegs& regs) {
    XmsCall c{};
    // Taken from AH before the call, since AX comes back holding the answer.
    c.function = static_cast<uint8_t>(regs.ax >> 8);
    c.dx = regs.dx;
    if (c.function == 0x0B && regs.si) c.move = *static_cast<const XmsMove*>(regs.si);
    if (c.function == xms_spy.refuse_function)
        regs.ax = 0;
    else
        xmsdrv_call(regs);
    c.ax = regs.ax;
    xms_spy.calls.push_back(c);
}

void xms_spy_install() {
    xms_spy = XmsSpy{};
    xms_entry = &xms_spy_entry;
}

std::vector<XmsMove> xms_spy_moves() {
    std::vector<XmsMove> moves;
    for (const XmsCall& c : xms_spy.calls)
        if (c.function == 0x0B) moves.push_back(c.move);
    return moves;
}
