// The one heap: the low hunk grows up from the start, the high hunk down from the end, the
// cache lives in the gap between them, and the zone is a block of the low hunk for small
// long-lived strings. Block sizes follow the engine's fixed header sizes (hunk 16, zone 24
// plus a 4-byte trailer, cache 40); links inside headers are 32-bit offsets (from the heap base,
// zone links from the zone's base), and a cache header names its owner by a slot number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

inline constexpr std::uint32_t kHunkSentinel = 0x1DF001ED;
inline constexpr std::int32_t kZoneId = 1919505;
inline constexpr int kDefaultZoneSize = 1024 * 1024;
inline constexpr int kHunkHeaderSize = 16;
inline constexpr int kZoneHeaderSize = 24;
inline constexpr int kCacheHeaderSize = 40;

// A subsystem's handle on a cache block: the block's data, or null once it was freed or
// evicted. Test it with Cache_Touch before every use.
struct cache_owner {
    void* data = nullptr;
};

// Divides the heap block into hunk, cache and zone; reads "-zone"; registers "flush".
// A base off a 16-byte boundary loses its first bytes, so that every block is aligned.
void Memory_Init(void* base, int size);

// Low hunk: zero-filled block of ((size + 15) & ~15) + 16 bytes. Fatal when it does not fit.
void* Hunk_AllocName(int size, const char* name);
void* Hunk_AllocUnnamed(int size);  // the name "unknown"
int Hunk_LowUsed();
void Hunk_FreeToLowMark(int mark);  // fatal for a mark below 0 or above low used
// High hunk: null (with a message) when there is no room.
void* Hunk_HighAllocName(int size, const char* name);
int Hunk_HighUsed();  // ends a temporary allocation first
void Hunk_FreeToHighMark(int mark);
// One temporary high block named "temp"; each call frees the previous one.
void* Hunk_TempHigh(int size);
void Hunk_Check();     // verifies every low-hunk header; fatal on damage
int Hunk_FreeBytes();  // total - high used - low used

// Holds a low-hunk mark for a scope: leaving the scope (also by a throw) frees the low hunk back
// to the mark, unless keep() was called, so a loader that fails leaves no half-built blocks.
// A hunk that some other code already freed below the mark is left alone.
class HunkMark {
public:
    HunkMark() : mark_(Hunk_LowUsed()) {}
    ~HunkMark() {
        if (!kept_ && mark_ <= Hunk_LowUsed()) Hunk_FreeToLowMark(mark_);
    }
    HunkMark(const HunkMark&) = delete;
    HunkMark& operator=(const HunkMark&) = delete;
    int mark() const { return mark_; }
    void keep() { kept_ = true; }  // the blocks above the mark stay when the scope ends

private:
    int mark_;
    bool kept_ = false;
};

// The same for the high hunk: leaving the scope frees it back to the mark (and ends any
// temporary allocation made inside).
class HunkHighMark {
public:
    HunkHighMark() : mark_(Hunk_HighUsed()) {}
    ~HunkHighMark() {
        if (mark_ <= Hunk_HighUsed()) Hunk_FreeToHighMark(mark_);
    }
    HunkHighMark(const HunkHighMark&) = delete;
    HunkHighMark& operator=(const HunkHighMark&) = delete;

private:
    int mark_;
};

// Typed form for plain records: zero-filled memory is their starting state, so only types that
// are trivially copyable and destructible (default member initializers of zero are fine).
template <typename T>
T* Hunk_AllocArray(int count, const char* name) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    return static_cast<T*>(Hunk_AllocName(static_cast<int>(sizeof(T)) * count, name));
}

// Zone: Z_Malloc is zero-filled and fatal when the zone is full.
void* Z_Malloc(int size);
void* Z_TagMalloc(int size, int tag);  // null when full or when the tag is 0
void Z_Free(void* data);
int Z_FreeBytes();  // for leak checks and tests

// Cache: blocks may vanish whenever the hunk grows or another block needs room.
// Fatal "Cache_Alloc: out of memory" also when 16384 blocks exist at once.
void* Cache_Alloc(cache_owner* owner, int size, const char* name);
void* Cache_Touch(cache_owner* owner);
void Cache_Free(cache_owner* owner);
void Cache_FlushAll();  // the "flush" command
// Prints (with developer set) how much of the heap the cache may still take, as a level is entered.
void Cache_Report();

// Run-time allocation outside the heap; fatal "Not enough memory free; check disk space".
void* Mem_AllocOrDie(std::size_t size);
