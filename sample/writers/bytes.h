// A little-endian byte builder shared by the format writers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

class ByteWriter {
public:
    Bytes& bytes() { return out_; }
    const Bytes& bytes() const { return out_; }
    std::size_t size() const { return out_.size(); }

    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    // A text in a fixed-width field, NUL-padded (cut to the width).
    void text(std::string_view s, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    }
    void append(const Bytes& b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void append(const void* data, std::size_t n) {
        auto p = static_cast<const std::uint8_t*>(data);
        out_.insert(out_.end(), p, p + n);
    }
    void pad_to(std::size_t alignment) {
        while (out_.size() % alignment) u8(0);
    }
    // Overwrites a 32-bit value written earlier (for offsets known only later).
    void patch_i32(std::size_t at, std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            out_[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    }

private:
    Bytes out_;
};

// Overwrites a little-endian 32-bit value inside finished bytes (tests damage files this way).
inline void PutI32(Bytes& bytes, std::size_t at, std::int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

// Writes bytes to a file, creating its folders. Returns false on failure.
bool WriteFileBytes(const std::string& path, const Bytes& bytes);
Bytes TextBytes(std::string_view text);
