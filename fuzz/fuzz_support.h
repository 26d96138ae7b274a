// What every fuzz target shares: a private working folder, a fresh machine
// before each input, and one run of the code under test that may end the
// program (a fatal path) without ending the fuzzer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Enters the target's own temporary folder (once) and resets the machine,
// the far heap and the program-wide records.
void fuzz_fresh_machine();

// Writes a file in the working folder with exactly these bytes.
void fuzz_write_file(const char* name, const uint8_t* data, size_t size);

// Runs body; a program exit or a stalled wait ends the run, not the fuzzer.
// Streams opened during the run and left open by an exit are closed after.
void fuzz_run(const std::function<void()>& body);
