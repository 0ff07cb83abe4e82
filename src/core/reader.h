// The one checked reader for bytes from outside. It knows the file's name, and every read
// that would leave the data throws HostError naming the file, so a loader reads like the format:
//
//     Reader planes = file.lump(header.planes);   // throws unless it lies inside the file
//     for (Plane& plane : out) { plane.normal = planes.vec3(); plane.dist = planes.f32(); }
#pragma once

#include "core/mathlib.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Reader {
public:
    Reader(const void* data, std::size_t size, std::string name);

    const std::string& name() const { return name_; }
    std::size_t size() const { return size_; }
    std::size_t pos() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }
    const std::uint8_t* data() const { return data_; }
    const std::uint8_t* here() const { return data_ + pos_; }
    bool at_end() const { return pos_ >= size_; }

    void seek(std::size_t offset);  // throws when past the end
    void skip(std::size_t count);

    // Little-endian unless named "be"; any alignment.
    std::uint8_t u8() {
        need(1);
        return data_[pos_++];
    }
    std::uint16_t u16() {
        need(2);
        const std::uint8_t* p = data_ + pos_;
        pos_ += 2;
        return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32() {
        need(4);
        const std::uint8_t* p = data_ + pos_;
        pos_ += 4;
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }
    Vec3 vec3() {
        need(12);
        float x = f32(), y = f32(), z = f32();
        return {x, y, z};
    }
    // Big-endian words, as network headers carry them.
    std::uint32_t u32be();
    std::int32_t i32be() { return static_cast<std::int32_t>(u32be()); }
    std::uint16_t u16be();
    // A fixed-width text field, cut at its first NUL.
    std::string text(std::size_t width);
    // Copies `count` bytes out.
    void bytes(void* out, std::size_t count);
    // A view of `count` bytes at the cursor, advancing past them.
    const std::uint8_t* take(std::size_t count);

    // A reader over [offset, offset + length) of this one's data; throws unless it lies inside.
    Reader sub(std::int64_t offset, std::int64_t length) const;
    // The same with a count of records of `record_size` bytes; throws unless the length is
    // a whole number of records and lies inside. Returns the count through `count`.
    Reader records(std::int64_t offset, std::int64_t length, std::size_t record_size, int& count) const;

    // Throws HostError "<name>: <what>" (fault names the file).
    [[noreturn]] void fail(std::string_view what) const;
    // Throws when `condition` is false.
    void check(bool condition, std::string_view what) const {
        if (!condition) fail(what);
    }

private:
    // Throws unless `count` bytes remain at the cursor.
    void need(std::size_t count) const {
        if (count > size_ - pos_) fail_short(count);
    }
    [[noreturn]] void fail_short(std::size_t count) const;
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::string name_;
};
