// Growable byte buffers and the game protocol's primitive encodings: little-endian integers
// and floats, coordinates in 1/8 units, angles in 1/256 of a turn, strings ending with NUL.
// Reads come from one incoming message with a shared cursor and a bad-read flag.
#pragma once

#include <cstdint>

struct sizebuf {
    int allowoverflow = 0;  // a write that does not fit grows the buffer; when clear it is fatal
    int overflowed = 0;     // set when growing failed; the server drops a client with it set
    std::uint8_t* data = nullptr;
    int maxsize = 0;
    int cursize = 0;
    bool owns_heap_storage = false;  // storage came from the run-time allocator (after growing)
};

inline constexpr int kMaxMessageString = 2048;  // MSG_GetString keeps at most 2047 characters

// Storage of max(size, 1024) bytes on the hunk ("sizebuf"); the flags are left as set.
void SZ_Create(sizebuf& buffer, int size);
// Storage that the caller owns (a fixed array); no hunk involved.
void SZ_Attach(sizebuf& buffer, std::uint8_t* storage, int size);
void SZ_Empty(sizebuf& buffer);
// Reserves `length` bytes at the end (growing or failing as the flags say).
std::uint8_t* SZ_GetSpace(sizebuf& buffer, int length);
void SZ_Append(sizebuf& buffer, const void* data, int length);
// Appends text so that the buffer stays one terminated string.
void SZ_AppendText(sizebuf& buffer, const char* text);

// Writers append little-endian bytes through SZ_GetSpace: char and byte keep the low 8 bits,
// short the low 16, long and float 4 bytes. A coordinate is value * 8 truncated toward zero
// as a short (-4096..4095.875 in steps of 1/8); an angle is value * 256/360 rounded half away
// from zero, low 8 bits (359 degrees is written as 255).
void MSG_PutChar(sizebuf& buffer, int value);
void MSG_PutByte(sizebuf& buffer, int value);
void MSG_PutShort(sizebuf& buffer, int value);
void MSG_PutLong(sizebuf& buffer, int value);
void MSG_PutFloat(sizebuf& buffer, float value);
void MSG_PutString(sizebuf& buffer, const char* text);  // the text and its 0; null writes a single 0
void MSG_PutCoord(sizebuf& buffer, float value);
void MSG_PutAngle(sizebuf& buffer, float value);

// The incoming message that the readers work on, with its cursor and bad-read flag.
extern sizebuf net_message;
extern int msg_readcount;
extern int msg_badread;

// Puts the cursor at the start of net_message and clears msg_badread.
void MSG_StartReading();
// Readers advance the cursor. Past the end they set msg_badread, leave the cursor and return -1,
// so a coordinate reads -0.125 and an angle -1.40625; char, short and long are signed.
int MSG_GetChar();
int MSG_GetByte();
int MSG_GetShort();
int MSG_GetLong();
float MSG_GetFloat();
// Up to a 0 or 0xFF byte (consumed, not kept) or the end (msg_badread set), at most 2047
// characters, the rest then left unread. A static buffer, valid until the next call.
const char* MSG_GetString();
float MSG_GetCoord();  // short / 8
float MSG_GetAngle();  // signed byte * 360/256
