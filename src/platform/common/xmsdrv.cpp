// Placeholder until the extended-memory model lands: no driver present.
#include "platform/xmsdrv.h"

uint8_t xmsdrv_int2f(uint16_t) { return 0; }
void xmsdrv_call(XmsRegs& regs) { regs.ax = 0; }
void xmsdrv_configure(bool, uint32_t) {}
