// The fixed layout of the main screen.
#pragma once

void scr_draw_main();
