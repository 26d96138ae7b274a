// Placeholder until the main screen lands.
#include "screen/main_screen.h"

void scr_draw_main() {}
