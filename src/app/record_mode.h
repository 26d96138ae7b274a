// Record mode: play a module and time its untimed lyrics with the space bar.
#pragma once

[[noreturn]] void lyr_record(const char* module_name);
