// The checked reader: every failure names the file and says what was wrong.
#include "core/reader.h"

#include "core/error.h"

#include <climits>
#include <cstring>
#include <utility>

// The reader borrows `data` without copying, so that memory must outlive it and every pointer or
// sub-reader taken from it. Null data passes only with size 0.
Reader::Reader(const void* data, std::size_t size, std::string name)
    : data_(static_cast<const std::uint8_t*>(data)), size_(size), name_(std::move(name)) {
    if (!data_ && size_ != 0) fail("no data");
}

void Reader::fail(std::string_view what) const {
    // A string_view need not end in NUL, which %s requires, hence the copy.
    std::string text(what);
    Host_Error("%s: %s", name_.c_str(), text.c_str());
}

void Reader::fail_short(std::size_t count) const {
    std::string what = "needs " + std::to_string(count) + " bytes at offset " + std::to_string(pos_) +
                       " of " + std::to_string(size_);
    fail(what);
}

void Reader::seek(std::size_t offset) {
    // An offset equal to the size is allowed and leaves nothing to read. Keeping pos_ at or below
    // size_ matters because need() subtracts the two unsigned values.
    if (offset > size_)
        fail("seek to " + std::to_string(offset) + " past the end (" + std::to_string(size_) + ")");
    pos_ = offset;
}

void Reader::skip(std::size_t count) {
    need(count);
    pos_ += count;
}

std::uint32_t Reader::u32be() {
    need(4);
    const std::uint8_t* p = data_ + pos_;
    pos_ += 4;
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

std::uint16_t Reader::u16be() {
    need(2);
    const std::uint8_t* p = data_ + pos_;
    pos_ += 2;
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::string Reader::text(std::size_t width) {
    need(width);
    // The cursor moves by the whole width whatever the text's length: "ab" in an 8-byte field
    // returns 2 characters and advances 8.
    const char* start = reinterpret_cast<const char*>(data_ + pos_);
    std::size_t length = 0;
    while (length < width && start[length]) ++length;
    pos_ += width;
    return std::string(start, length);
}

void Reader::bytes(void* out, std::size_t count) {
    need(count);
    // An empty reader may hold a null pointer, which memcpy must not get even for 0 bytes.
    if (count) std::memcpy(out, data_ + pos_, count);
    pos_ += count;
}

const std::uint8_t* Reader::take(std::size_t count) {
    need(count);
    const std::uint8_t* at = data_ + pos_;
    pos_ += count;
    return at;
}

Reader Reader::sub(std::int64_t offset, std::int64_t length) const {
    // Both checks stay in 64 bits and never add, so no sum can wrap.
    if (offset < 0 || length < 0 || static_cast<std::uint64_t>(offset) > size_ ||
        static_cast<std::uint64_t>(length) > size_ - static_cast<std::uint64_t>(offset))
        fail("range " + std::to_string(offset) + "+" + std::to_string(length) + " lies outside the data (" +
             std::to_string(size_) + " bytes)");
    // The offset counts from the start of the data, not from the cursor, and this reader's cursor
    // stays put. The new reader starts at 0, so offsets in its errors are relative to the range.
    return Reader(data_ + offset, static_cast<std::size_t>(length), name_);
}

Reader Reader::records(std::int64_t offset, std::int64_t length, std::size_t record_size, int& count) const {
    if (record_size == 0) fail("records of 0 bytes");
    // The sign is tested before the cast, which would turn a negative length into a huge one. With
    // 20-byte records, 40 bytes give a count of 2 and 50 bytes fail.
    if (length < 0 || static_cast<std::uint64_t>(length) % record_size != 0)
        fail("length " + std::to_string(length) + " is not a whole number of " + std::to_string(record_size) +
             "-byte records");
    Reader inside = sub(offset, length);
    std::uint64_t records = static_cast<std::uint64_t>(length) / record_size;
    if (records > static_cast<std::uint64_t>(INT_MAX)) fail("too many records");
    // `count` is written only after every check, so a throw leaves the caller's value as it was.
    count = static_cast<int>(records);
    return inside;
}
