// The console host link: a front-end program drives a dedicated server's console from outside
// through a shared memory block and two events, all three inherited as descriptors and named
// on the command line. A second thread serves one request each time the front-end signals;
// it types text into the console's key queue and reads the console's screen, nothing else.
// docs/console-host.md describes the hand-over for front-end authors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The request block: a request code at the start (the result replaces it), data after it.
inline constexpr std::size_t kConHostCodeOffset = 0;
inline constexpr std::size_t kConHostDataOffset = 4;
inline constexpr std::size_t kConHostSecondOffset = 8;  // the last row of a read
inline constexpr int kConHostColumns = 80;              // characters per row in a read

enum class ConHostRequest : std::int32_t {
    TypeText = 2,   // NUL-terminated text at the data offset
    ReadLines = 3,  // first and last row; the screen's characters come back, NUL-terminated
    GetHeight = 4,  // the screen's height in rows comes back
    SetHeight = 5,  // rows; the screen becomes 80 columns and that many rows
};
inline constexpr std::int32_t kConHostFailed = 0;
inline constexpr std::int32_t kConHostDone = 1;

// Key record details of typed text.
inline constexpr int kScanCodeReturn = 28;
inline constexpr int kScanCodeLetterBase = 35;  // an upper-case letter minus this
inline constexpr int kScanCodeDigitBase = 46;   // a digit minus this
inline constexpr std::uint32_t kUpperCaseKeyState = 0x80;

// Starts the link on the shared memory descriptor and the parent and child eventfds (values
// from "-HFILE", "-HPARENT", "-HCHILD"); does nothing when any of them is 0. Sizes the screen
// to 80 x 25. Returns null, or the message to print when the link could not start (the server
// runs on without it).
const char* ConHost_Start(int file, int parent_event, int child_event);
// Ends the link and waits for its thread; safe to call when it never started, and again.
void ConHost_Stop();
// True while the link's thread serves requests.
bool ConHost_Running();
// A message the link's thread left for the console (it ended on a bad shared memory
// descriptor), or "" when none; each message is handed out once. Main thread only prints it.
std::string ConHost_TakeNotice();

// Cuts columns and rows to the largest screen and resizes it; 1 on success, 0 on failure.
int ConHost_SetSize(int columns, int rows);
// Serves the request in a mapped block of `size` bytes. Every field is checked against
// `size`: reads that would not fit, rows off the screen, heights whose screen could not be
// read back in one request, and text without a terminator are refused with result 0.
// Unknown codes leave the block as it is.
void ConHost_Serve(unsigned char* block, std::size_t size);
