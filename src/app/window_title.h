// The window title: "Cantovo" alone, or "Cantovo - " and the parts of what
// is on, joined by ", " ("Cantovo - key -2, tempo 80%, score on").
#pragma once
#include <string>
#include <vector>

// The title of these parts; empty parts are left out.
std::string window_title_of(const std::vector<std::string>& parts);
// Sets the title from the parts of the key and tempo, the party and the
// score; whoever changes a part calls it.
void window_title_update();
