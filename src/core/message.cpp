// Growable byte buffers and the protocol's primitive encodings, written and read byte by
// byte so that the host's byte order never shows.
#include "core/message.h"

#include "core/memory.h"
#include "os/error.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

sizebuf net_message;
int msg_readcount = 0;
int msg_badread = 0;

namespace {

constexpr int kMinBufferSize = 1024;
constexpr int kGrowthSlack = 8192;
constexpr float kAngleToByte = 256.0f / 360.0f;
constexpr float kByteToAngle = 360.0f / 256.0f;
constexpr float kCoordScale = 8.0f;
constexpr float kCoordStep = 1.0f / 8.0f;
constexpr int kBadRead = -1;

// Truncates toward zero; values outside the int range (and NaN) have no defined conversion,
// so they are pinned first.
int truncate_to_int(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return INT_MAX;
    if (value <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(value);
}

// Moves the contents into storage of `new_size` bytes from the run-time allocator; false
// when none can be had (the old storage is then kept).
bool grow(sizebuf& buffer, int new_size) {
    std::uint8_t* storage;
    if (buffer.owns_heap_storage) {
        storage = static_cast<std::uint8_t*>(std::realloc(buffer.data, static_cast<std::size_t>(new_size)));
        if (!storage) return false;
    } else {
        // Hunk or attached storage is never resized; the new block starts with a copy.
        storage = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(new_size)));
        if (!storage) return false;
        if (buffer.cursize > 0) std::memcpy(storage, buffer.data, static_cast<std::size_t>(buffer.cursize));
    }
    buffer.data = storage;
    buffer.maxsize = new_size;
    buffer.owns_heap_storage = true;
    return true;
}

// The readable end of the incoming message: never past what was written nor the storage.
int readable_end() {
    if (!net_message.data) return 0;
    int end = net_message.cursize < net_message.maxsize ? net_message.cursize : net_message.maxsize;
    return end < 0 ? 0 : end;
}

// The next `count` bytes, advancing the cursor; null (and the bad-read flag) when fewer remain.
const std::uint8_t* take(int count) {
    if (msg_readcount < 0 || msg_readcount > readable_end() - count) {
        msg_badread = 1;
        return nullptr;
    }
    const std::uint8_t* at = net_message.data + msg_readcount;
    msg_readcount += count;
    return at;
}

std::uint32_t read_le32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

void put_le32(sizebuf& buffer, std::uint32_t value) {
    std::uint8_t* at = SZ_GetSpace(buffer, 4);
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

}  // namespace

void SZ_Create(sizebuf& buffer, int size) {
    if (size < kMinBufferSize) size = kMinBufferSize;
    buffer.data = static_cast<std::uint8_t*>(Hunk_AllocName(size, "sizebuf"));
    buffer.maxsize = size;
    buffer.cursize = 0;
    buffer.owns_heap_storage = false;
}

void SZ_Attach(sizebuf& buffer, std::uint8_t* storage, int size) {
    buffer.data = storage;
    buffer.maxsize = size;
    buffer.cursize = 0;
    buffer.owns_heap_storage = false;
}

void SZ_Empty(sizebuf& buffer) {
    buffer.cursize = 0;
    buffer.overflowed = 0;
}

std::uint8_t* SZ_GetSpace(sizebuf& buffer, int length) {
    if (length < 0) Sys_Fatal("SZ_GetSpace: bad length %i", length);
    if (static_cast<std::int64_t>(buffer.cursize) + length > buffer.maxsize) {
        if (!buffer.allowoverflow) Sys_Fatal("SZ_GetSpace: overflow without allowoverflow set");
        if (length > buffer.maxsize) Sys_Fatal("SZ_GetSpace: %i is > full buffer size", length);
        std::int64_t new_size = static_cast<std::int64_t>(buffer.maxsize) + length + kGrowthSlack;
        if (new_size > INT_MAX || !grow(buffer, static_cast<int>(new_size))) {
            // The contents are lost; overflowed tells the owner (the server drops such a client).
            SZ_Empty(buffer);
            buffer.overflowed = 1;
        }
    }
    std::uint8_t* at = buffer.data + buffer.cursize;
    buffer.cursize += length;
    return at;
}

void SZ_Append(sizebuf& buffer, const void* data, int length) {
    std::uint8_t* at = SZ_GetSpace(buffer, length);
    if (length > 0) std::memcpy(at, data, static_cast<std::size_t>(length));
}

void SZ_AppendText(sizebuf& buffer, const char* text) {
    std::size_t text_length = std::strlen(text);
    if (text_length >= static_cast<std::size_t>(INT_MAX))
        Sys_Fatal("SZ_GetSpace: %i is > full buffer size", INT_MAX);
    int length = static_cast<int>(text_length) + 1;
    if (buffer.cursize > 0 && buffer.data[buffer.cursize - 1] == 0) {
        // Writing over the old terminator keeps one longer string.
        std::uint8_t* at = SZ_GetSpace(buffer, length - 1);
        if (buffer.cursize > length - 1) {
            std::memcpy(at - 1, text, static_cast<std::size_t>(length));
            return;
        }
        // A failed growth emptied the buffer: there is no terminator left to write over.
        buffer.cursize = 0;
    }
    std::memcpy(SZ_GetSpace(buffer, length), text, static_cast<std::size_t>(length));
}

void MSG_PutChar(sizebuf& buffer, int value) {
    *SZ_GetSpace(buffer, 1) = static_cast<std::uint8_t>(value);
}

void MSG_PutByte(sizebuf& buffer, int value) {
    *SZ_GetSpace(buffer, 1) = static_cast<std::uint8_t>(value);
}

void MSG_PutShort(sizebuf& buffer, int value) {
    std::uint8_t* at = SZ_GetSpace(buffer, 2);
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void MSG_PutLong(sizebuf& buffer, int value) {
    put_le32(buffer, static_cast<std::uint32_t>(value));
}

void MSG_PutFloat(sizebuf& buffer, float value) {
    put_le32(buffer, std::bit_cast<std::uint32_t>(value));
}

void MSG_PutString(sizebuf& buffer, const char* text) {
    if (!text) {
        SZ_Append(buffer, "", 1);
        return;
    }
    std::size_t length = std::strlen(text) + 1;
    if (length > static_cast<std::size_t>(INT_MAX))
        Sys_Fatal("SZ_GetSpace: %i is > full buffer size", INT_MAX);
    SZ_Append(buffer, text, static_cast<int>(length));
}

void MSG_PutCoord(sizebuf& buffer, float value) {
    MSG_PutShort(buffer, truncate_to_int(value * kCoordScale));
}

void MSG_PutAngle(sizebuf& buffer, float value) {
    float scaled = value * kAngleToByte;
    scaled += value >= 0 ? 0.5f : -0.5f;
    MSG_PutByte(buffer, truncate_to_int(scaled) & 255);
}

void MSG_StartReading() {
    msg_readcount = 0;
    msg_badread = 0;
}

int MSG_GetChar() {
    const std::uint8_t* at = take(1);
    return at ? static_cast<std::int8_t>(at[0]) : kBadRead;
}

int MSG_GetByte() {
    const std::uint8_t* at = take(1);
    return at ? at[0] : kBadRead;
}

int MSG_GetShort() {
    const std::uint8_t* at = take(2);
    return at ? static_cast<std::int16_t>(at[0] | (at[1] << 8)) : kBadRead;
}

int MSG_GetLong() {
    const std::uint8_t* at = take(4);
    return at ? static_cast<std::int32_t>(read_le32(at)) : kBadRead;
}

float MSG_GetFloat() {
    const std::uint8_t* at = take(4);
    return at ? std::bit_cast<float>(read_le32(at)) : static_cast<float>(kBadRead);
}

const char* MSG_GetString() {
    static char text[kMaxMessageString];
    int length = 0;
    do {
        // 0xFF reads as -1, like the end of the message, and ends the string as well.
        int c = MSG_GetChar();
        if (c == kBadRead || c == 0) break;
        text[length++] = static_cast<char>(c);
    } while (length < kMaxMessageString - 1);
    text[length] = 0;
    return text;
}

float MSG_GetCoord() {
    return static_cast<float>(MSG_GetShort()) * kCoordStep;
}

float MSG_GetAngle() {
    return static_cast<float>(MSG_GetChar()) * kByteToAngle;
}
