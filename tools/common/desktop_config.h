// The Cantovo.CFG a song folder made by the build or a tool starts with, so
// that the player starts there without asking on the terminal: any valid
// device code works on the desktop, and the rate is the one it mixes at.
#pragma once

constexpr char DESKTOP_CONFIG[] = "7,44000";
