// The system timer (interrupt 8): 1193182/65536 Hz, with a vector that the
// program can read and replace, as it would with the DOS get/set-vector calls.
#pragma once
#include <cstdint>

// The timer's input clock and the divisor of its tick, for exact integer
// arithmetic: a tick lasts PIT_DIVISOR / PIT_CLOCK seconds.
constexpr int64_t PIT_CLOCK = 1193182;
constexpr int64_t PIT_DIVISOR = 65536;
constexpr double PIT_CLOCK_HZ = static_cast<double>(PIT_CLOCK);
constexpr double PIT_TICK_HZ = PIT_CLOCK_HZ / PIT_DIVISOR;  // about 18.2065

using PitHandler = void (*)();

PitHandler pit_get_vector();
void pit_set_vector(PitHandler handler);

// Calls a timer handler as the interrupt would, then wakes the main line so
// that a wait in platform_idle sees the new tick. The timer hardware uses it
// for the installed vector; a player that took the timer over uses it to
// feed the handler it found.
void pit_chain(PitHandler handler);

// The system's own timer handler: the vector in place before the program
// hooks the timer. It counts the ticks it has seen.
void pit_system_handler();
uint32_t pit_system_ticks();
