// Puts every program-wide record back to its value at program start, and
// the machine with it, so that one process can run the program many times
// (a table of whole-program cases, a fuzzing run). The program itself never
// needs this: it starts once and ends with the process.
#pragma once
#include <string>

void reset_program_state();
// Outside a test (benchmarks): the program back at its start in a scratch
// folder with the build's fonts and a Cantovo.CAT of this text, the console
// open; exits with a message naming who when it cannot.
void fresh_console_with_catalogue(const std::string& catalogue_text, const char* who);
