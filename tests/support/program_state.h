// Puts every program-wide record back to its value at program start, and
// the machine with it, so that one process can run the program many times
// (a table of whole-program cases, a fuzzing run). The program itself never
// needs this: it starts once and ends with the process.
#pragma once
#include <string>

void reset_program_state();
