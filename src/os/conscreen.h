// The dedicated console as a device: a character screen that keeps what the console shows,
// and a queue of key records that the console reads as if they were typed. Both are shared
// between the main thread and the console host thread; every call here is safe from either.
#pragma once

#include <cstdint>

inline constexpr int kConScreenStartColumns = 80;
inline constexpr int kConScreenStartRows = 25;
// The largest screen the console allows; bigger sizes are cut to these.
inline constexpr int kConScreenLargestColumns = 200;
inline constexpr int kConScreenLargestRows = 200;
// Key records that may wait for the console at once.
inline constexpr int kConKeysCapacity = 16384;

// Writes console output onto the screen: '\n' starts the next row, '\r' goes to column 0,
// '\b' steps back one column, '\t' goes to the next multiple of 8; other control characters
// are not shown. A full row wraps on the next character; the last row scrolls the screen up.
void ConScreen_Write(const char* text);
// Up to `count` characters from column 0 of `row` on, row after row, into `out` (no
// terminator); returns how many were copied. Nothing is copied when `row` lies off the screen.
int ConScreen_Read(int row, int count, char* out);
int ConScreen_Rows();
int ConScreen_Columns();  // for tests
// Gives the screen a new size. Rows that no longer fit are dropped from the top so the row
// with the cursor stays; columns are cut on the right. False (nothing changes) when a size is
// below 1 or above the largest.
bool ConScreen_Resize(int columns, int rows);
// Blank screen of the start size, cursor at the top left (start-up and tests).
void ConScreen_Reset();

// One key event for the console's input.
struct ConsoleKeyRecord {
    bool key_down = false;  // a press; the console acts on releases only
    int repeat_count = 1;
    int key_code = 0;  // the character in upper case
    int scan_code = 0;
    char character = 0;
    std::uint32_t control_state = 0;
};

// Queues `count` records, all or none: false when they do not fit in the free room.
bool ConKeys_Push(const ConsoleKeyRecord* records, int count);
// The oldest queued record; false when the queue is empty.
bool ConKeys_Take(ConsoleKeyRecord* record);
