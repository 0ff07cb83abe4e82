// The engine clock: seconds since start-up from the monotonic counter, never going back.
#pragma once

// Sets up the counter: the low shift and tick length, and records the first reading.
// Returns false when no usable counter exists.
bool Sys_ClockSetup();
// Sets the current time and the last reported time ("-starttime").
void Sys_SetClock(double seconds);
// The engine clock in seconds.
double Sys_Seconds();
// Sleeps for about `seconds` (never a zero request); a quit signal may end it early.
void Sys_Sleep(double seconds);

// The clock step from a raw 64-bit counter reading; exposed so that tests can feed readings.
// Applies the rules for standing still, small steps back and wrapping of the 32-bit value,
// and returns the clock after the step. The first reading after a reset only records the counter.
double Sys_ClockFeed(unsigned long long counter);
// Resets the clock state as at load, with the given counter frequency (ticks per second): the
// frequency is shifted down to at most 2,000,000 ticks a second (1e9 gives a shift of 9).
void Sys_ClockReset(unsigned long long frequency);
