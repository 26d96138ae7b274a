// The DOS services the program uses: exit with a code, and the text screen
// (standard output and input) for messages and the configuration prompt.
#pragma once
#include <cstdarg>

// Ends the program with the given code (255 for failures). Buffered output is
// flushed first. The headless back-end throws DosExit instead, so tests can
// see the code and everything printed before it.
[[noreturn]] void dos_exit(int code);

// Formatted print to standard output (the text screen).
int dos_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Clears the text screen (an ANSI clear when standard output is a terminal).
void dos_clear_screen();

// Next byte of standard input, or -1 at its end.
int dos_getchar();

// Exit code carried by the headless back-end's dos_exit.
struct DosExit {
    int code;
};
