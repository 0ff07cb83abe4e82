// The one heap: low and high hunk, the zone inside a low-hunk block, and the cache between the
// two hunk ends. Headers hold 32-bit offsets rather than pointers so that their sizes stay the
// engine's fixed ones on a 64-bit host.
#include "core/memory.h"

#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/token.h"
#include "os/error.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(BRIMVALE_POISON_HEAP)
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr int kHeapAlignment = 16;
constexpr int kZoneTrailerSize = 4;
constexpr int kZoneMinFragment = 64;  // a free rest this small stays with the block
constexpr int kZoneFreeTag = 0;
constexpr int kZoneMallocTag = 1;
constexpr int kCacheNameSize = 16;
constexpr int kCacheOwnerSlots = 16384;
constexpr int kNoOwnerSlot = -1;

struct hunk_header {
    std::uint32_t sentinel;
    std::int32_t size;  // including this header, a multiple of 16
    char name[8];       // not terminated when 8 long
};
static_assert(sizeof(hunk_header) == kHunkHeaderSize);

// Zone links are offsets from the zone's base (its header).
struct zblock {
    std::int32_t size;  // including this header and the trailer
    std::int32_t tag;   // 0 free, else in use
    std::int32_t marker;
    std::uint32_t next;
    std::uint32_t prev;
    std::int32_t reserved;
};
static_assert(sizeof(zblock) == kZoneHeaderSize);

struct zone_header {
    std::int32_t size;  // left 0
    zblock sentinel;    // size 0, tag 1: never merged
    std::uint32_t rover;
};
static_assert(sizeof(zone_header) == 32);
constexpr std::uint32_t kZoneSentinel = offsetof(zone_header, sentinel);

// Cache links are offsets from the heap base plus one, so that 0 means "not linked"; the
// head record lives outside the heap and has a link of its own.
constexpr std::uint32_t kCacheNoLink = 0;
constexpr std::uint32_t kCacheHead = 0xFFFFFFFF;

struct cache_header {
    std::int32_t size;   // including this header, a multiple of 16
    std::int32_t owner;  // slot in the owner table
    char name[kCacheNameSize];
    std::uint32_t prev, next;          // address order, through the head
    std::uint32_t lru_prev, lru_next;  // the head's lru_next is the most recently used
};
static_assert(sizeof(cache_header) == kCacheHeaderSize);

struct memory_state {
    std::uint8_t* base = nullptr;
    int total = 0;
    int low_used = 0;
    int high_used = 0;
    bool temp_active = false;
    int temp_mark = 0;

    std::uint8_t* zone = nullptr;
    int zone_size = 0;

    cache_header cache_head = {};
    cache_owner* owners[kCacheOwnerSlots] = {};
    int owner_next_free[kCacheOwnerSlots] = {};
    int owner_free = kNoOwnerSlot;
};

memory_state mem;

// The heap is one allocation, so AddressSanitizer sees no border inside it. Builds that ask for
// it (the fuzz targets) mark the bytes that no block holds as unaddressable: the gap between
// the hunks where no cache block lies, so that a read or write past the end of the last block
// is caught. The rounding after a block's data stays open, since loaders copy a whole run of
// hunk blocks, headers and all, into the cache.
#if defined(BRIMVALE_POISON_HEAP)
void poison(void* at, std::int64_t size) {
    if (size > 0) ASAN_POISON_MEMORY_REGION(at, static_cast<std::size_t>(size));
}
void unpoison(void* at, std::int64_t size) {
    if (size > 0) ASAN_UNPOISON_MEMORY_REGION(at, static_cast<std::size_t>(size));
}
#else
void poison(void*, std::int64_t) {}
void unpoison(void*, std::int64_t) {}
#endif

int free_bytes() {
    return mem.total - mem.high_used - mem.low_used;
}

// Characters of `text` up to its end or `limit`, whichever comes first.
std::size_t name_length(const char* text, std::size_t limit) {
    std::size_t length = 0;
    while (length < limit && text[length]) ++length;
    return length;
}

// ---- hunk ----

void write_hunk_header(std::uint8_t* at, int size, const char* name) {
    auto* header = reinterpret_cast<hunk_header*>(at);
    header->sentinel = kHunkSentinel;
    header->size = size;
    if (!name) name = "";
    std::memcpy(header->name, name, name_length(name, sizeof(header->name)));
}

// ---- cache ----

cache_header* cache_at(std::uint32_t link) {
    if (link == kCacheHead) return &mem.cache_head;
    return reinterpret_cast<cache_header*>(mem.base + (link - 1));
}

std::uint32_t cache_link(const cache_header* block) {
    if (block == &mem.cache_head) return kCacheHead;
    return static_cast<std::uint32_t>(reinterpret_cast<const std::uint8_t*>(block) - mem.base) + 1;
}

std::int64_t cache_offset(const cache_header* block) {
    return reinterpret_cast<const std::uint8_t*>(block) - mem.base;
}

void cache_make_lru(cache_header* block) {
    if (block->lru_next != kCacheNoLink || block->lru_prev != kCacheNoLink)
        Sys_Fatal("Cache_MakeLRU: active link");
    cache_header& head = mem.cache_head;
    block->lru_next = head.lru_next;
    block->lru_prev = kCacheHead;
    cache_at(head.lru_next)->lru_prev = cache_link(block);
    head.lru_next = cache_link(block);
}

void cache_unlink_lru(cache_header* block) {
    if (block->lru_next == kCacheNoLink || block->lru_prev == kCacheNoLink)
        Sys_Fatal("Cache_UnlinkLRU: NULL link");
    cache_at(block->lru_next)->lru_prev = block->lru_prev;
    cache_at(block->lru_prev)->lru_next = block->lru_next;
    block->lru_next = block->lru_prev = kCacheNoLink;
}

// Takes a block out of both rings; its owner and owner slot are left alone.
void cache_unlink(cache_header* block) {
    cache_at(block->prev)->next = block->next;
    cache_at(block->next)->prev = block->prev;
    block->prev = block->next = kCacheNoLink;
    cache_unlink_lru(block);
    poison(block, block->size);
}

void* cache_data(cache_header* block) {
    return reinterpret_cast<std::uint8_t*>(block) + kCacheHeaderSize;
}

// The block behind an owner's data, checked against the owner table so that a stale or
// foreign pointer is caught instead of being written through.
cache_header* cache_block_of(const cache_owner* owner) {
    auto* data = static_cast<std::uint8_t*>(owner->data);
    std::uint8_t* heap_end = mem.base + mem.total;
    if (!mem.base || data < mem.base + kCacheHeaderSize || data >= heap_end)
        Sys_Fatal("Cache: an owner's data is not a cache block");
    auto* block = reinterpret_cast<cache_header*>(data - kCacheHeaderSize);
    if (block->owner < 0 || block->owner >= kCacheOwnerSlots || mem.owners[block->owner] != owner)
        Sys_Fatal("Cache: an owner's data is not a cache block");
    return block;
}

int cache_take_owner_slot(cache_owner* owner) {
    int slot = mem.owner_free;
    if (slot == kNoOwnerSlot) Sys_Fatal("Cache_Alloc: out of memory");
    mem.owner_free = mem.owner_next_free[slot];
    mem.owners[slot] = owner;
    return slot;
}

void cache_release_owner_slot(int slot) {
    mem.owners[slot] = nullptr;
    mem.owner_next_free[slot] = mem.owner_free;
    mem.owner_free = slot;
}

// A zeroed header of `size` bytes at heap offset `at`, linked in before `before` (the head
// for the end of the address ring) and made most recently used.
cache_header* cache_place(std::int64_t at, int size, cache_header* before) {
    auto* block = reinterpret_cast<cache_header*>(mem.base + at);
    unpoison(block, size);
    std::memset(block, 0, sizeof(cache_header));
    block->size = size;
    block->next = cache_link(before);
    block->prev = before->prev;
    cache_at(before->prev)->next = cache_link(block);
    before->prev = cache_link(block);
    cache_make_lru(block);
    return block;
}

// Finds room for `size` bytes between the hunk ends. With skip_first the gap in front of the
// first block is not used: that is the space a growing low hunk is clearing.
cache_header* cache_try_alloc(int size, bool skip_first) {
    cache_header& head = mem.cache_head;
    if (!skip_first && head.prev == kCacheHead) {
        if (free_bytes() < size) Sys_Fatal("Cache_TryAlloc: %i is greater then free hunk", size);
        return cache_place(mem.low_used, size, &head);
    }

    std::int64_t candidate = mem.low_used;
    for (std::uint32_t link = head.next; link != kCacheHead;) {
        cache_header* block = cache_at(link);
        if (!skip_first || link != head.next) {
            if (cache_offset(block) - candidate >= size) return cache_place(candidate, size, block);
        }
        candidate = cache_offset(block) + block->size;
        link = block->next;
    }
    if (static_cast<std::int64_t>(mem.total) - mem.high_used - candidate >= size)
        return cache_place(candidate, size, &head);
    return nullptr;
}

void cache_free_block(cache_header* block) {
    int slot = block->owner;
    cache_unlink(block);
    mem.owners[slot]->data = nullptr;
    cache_release_owner_slot(slot);
}

// Moves a block that a hunk end is growing over; frees it when there is no other place.
void cache_move(cache_header* block) {
    cache_header* moved = cache_try_alloc(block->size, true);
    if (!moved) {
        cache_free_block(block);
        return;
    }
    std::memcpy(cache_data(moved), cache_data(block), block->size - kCacheHeaderSize);
    moved->owner = block->owner;
    std::memcpy(moved->name, block->name, sizeof(moved->name));
    cache_unlink(block);
    mem.owners[moved->owner]->data = cache_data(moved);
}

// Clears the cache below a low hunk that now ends at `low_used`.
void cache_free_low(int low_used) {
    for (;;) {
        cache_header& head = mem.cache_head;
        if (head.next == kCacheHead) return;
        cache_header* first = cache_at(head.next);
        if (cache_offset(first) >= low_used) return;
        cache_move(first);
    }
}

// Clears the cache above a high hunk that now takes `high_used` bytes.
void cache_free_high(int high_used) {
    const cache_header* previous = nullptr;
    for (;;) {
        cache_header& head = mem.cache_head;
        if (head.prev == kCacheHead) return;
        cache_header* last = cache_at(head.prev);
        if (cache_offset(last) + last->size <= static_cast<std::int64_t>(mem.total) - high_used) return;
        if (last == previous) {
            cache_free_block(last);  // it could not move out of the way
        } else {
            cache_move(last);
            previous = last;
        }
    }
}

// ---- hunk allocation, sized in 64 bits so that no request wraps ----

void* hunk_alloc_low(std::int64_t size, const char* name) {
    if (size < 0) Sys_Fatal("Hunk_AllocName: bad size: %lld", static_cast<long long>(size));
    std::int64_t n = ((size + 15) & ~std::int64_t{15}) + kHunkHeaderSize;
    if (free_bytes() < n) Sys_Fatal("Hunk_AllocName: failed on %lld bytes", static_cast<long long>(n));
    std::uint8_t* at = mem.base + mem.low_used;
    mem.low_used += static_cast<int>(n);
    cache_free_low(mem.low_used);
    unpoison(at, n);
    std::memset(at, 0, static_cast<std::size_t>(n));
    write_hunk_header(at, static_cast<int>(n), name);
    return at + kHunkHeaderSize;
}

void release_temp() {
    if (!mem.temp_active) return;
    mem.temp_active = false;
    Hunk_FreeToHighMark(mem.temp_mark);
}

void* hunk_alloc_high(std::int64_t size, const char* name) {
    if (size < 0) Sys_Fatal("Hunk_HighAllocName: bad size: %lld", static_cast<long long>(size));
    release_temp();
    std::int64_t n = ((size + 15) & ~std::int64_t{15}) + kHunkHeaderSize;
    if (free_bytes() < n) {
        Con_Write("Hunk_HighAlloc: failed on %lld bytes\n", static_cast<long long>(n));
        return nullptr;
    }
    mem.high_used += static_cast<int>(n);
    cache_free_high(mem.high_used);
    std::uint8_t* at = mem.base + mem.total - mem.high_used;
    unpoison(at, n);
    std::memset(at, 0, static_cast<std::size_t>(n));
    write_hunk_header(at, static_cast<int>(n), name);
    return at + kHunkHeaderSize;
}

// ---- zone ----

zblock* zone_at(std::uint32_t offset) {
    return reinterpret_cast<zblock*>(mem.zone + offset);
}

void zone_clear(std::uint8_t* zone, int size) {
    mem.zone = zone;
    mem.zone_size = size;
    auto* header = reinterpret_cast<zone_header*>(zone);
    constexpr std::uint32_t first = sizeof(zone_header);
    header->size = 0;
    header->sentinel = {0, kZoneMallocTag, 0, first, first, 0};
    header->rover = first;
    *zone_at(first) = {
        size - static_cast<int>(sizeof(zone_header)), kZoneFreeTag, kZoneId, kZoneSentinel, kZoneSentinel, 0};
}

zone_header& zone_head() {
    return *reinterpret_cast<zone_header*>(mem.zone);
}

// The zone block that `data` would be the data of, or null when it cannot be one.
zblock* zone_block_of(void* data) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    if (!mem.zone) return nullptr;
    std::uint8_t* first_data = mem.zone + sizeof(zone_header) + kZoneHeaderSize;
    if (bytes < first_data || bytes >= mem.zone + mem.zone_size) return nullptr;
    std::size_t offset = static_cast<std::size_t>(bytes - mem.zone) - kZoneHeaderSize;
    if (offset % 8 != 0) return nullptr;  // blocks start on 8-byte steps from the first one
    return zone_at(static_cast<std::uint32_t>(offset));
}

std::uint32_t zone_offset(const zblock* block) {
    return static_cast<std::uint32_t>(reinterpret_cast<const std::uint8_t*>(block) - mem.zone);
}

}  // namespace

void Memory_Init(void* base, int size) {
    // Headers are read in place, so the heap starts on a 16-byte boundary.
    auto* bytes = static_cast<std::uint8_t*>(base);
    int skip = static_cast<int>((kHeapAlignment - reinterpret_cast<std::uintptr_t>(bytes) % kHeapAlignment) %
                                kHeapAlignment);
    if (size < skip) skip = size < 0 ? 0 : size;

    mem.~memory_state();
    new (&mem) memory_state();
    mem.base = bytes + skip;
    mem.total = size < 0 ? 0 : size - skip;
    poison(mem.base, mem.total);

    cache_header& head = mem.cache_head;
    head.prev = head.next = head.lru_prev = head.lru_next = kCacheHead;
    for (int slot = kCacheOwnerSlots - 1; slot >= 0; --slot) cache_release_owner_slot(slot);
    Cmd_AddCommand("flush", Cache_FlushAll);

    std::int64_t zone_size = kDefaultZoneSize;
    int arg = Com_FindArg("-zone");
    if (arg) {
        if (arg >= com_argc - 1) Sys_Fatal("Memory_Init: you must specify a size in KB after -zone");
        zone_size = static_cast<std::int64_t>(Com_ParseInt(com_argv[arg + 1])) * 1024;
    }
    auto* zone = static_cast<std::uint8_t*>(hunk_alloc_low(zone_size, "zone"));
    // A zone needs room for its header and one smallest block.
    if (zone_size < static_cast<std::int64_t>(sizeof(zone_header)) + 32)
        Sys_Fatal("Memory_Init: a zone of %lld bytes is too small", static_cast<long long>(zone_size));
    zone_clear(zone, static_cast<int>(zone_size));
}

void* Hunk_AllocName(int size, const char* name) {
    return hunk_alloc_low(size, name);
}

void* Hunk_AllocUnnamed(int size) {
    return hunk_alloc_low(size, "unknown");
}

int Hunk_LowUsed() {
    return mem.low_used;
}

void Hunk_FreeToLowMark(int mark) {
    if (mark < 0 || mark > mem.low_used) Sys_Fatal("Hunk_FreeToLowMark: bad mark %i", mark);
    unpoison(mem.base + mark, mem.low_used - mark);
    std::memset(mem.base + mark, 0, static_cast<std::size_t>(mem.low_used - mark));
    poison(mem.base + mark, mem.low_used - mark);
    mem.low_used = mark;
}

void* Hunk_HighAllocName(int size, const char* name) {
    return hunk_alloc_high(size, name);
}

int Hunk_HighUsed() {
    release_temp();
    return mem.high_used;
}

void Hunk_FreeToHighMark(int mark) {
    release_temp();
    if (mark < 0 || mark > mem.high_used) Sys_Fatal("Hunk_FreeToHighMark: bad mark %i", mark);
    unpoison(mem.base + mem.total - mem.high_used, mem.high_used - mark);
    std::memset(mem.base + mem.total - mem.high_used, 0, static_cast<std::size_t>(mem.high_used - mark));
    poison(mem.base + mem.total - mem.high_used, mem.high_used - mark);
    mem.high_used = mark;
}

void* Hunk_TempHigh(int size) {
    release_temp();
    mem.temp_mark = mem.high_used;
    void* data = hunk_alloc_high((static_cast<std::int64_t>(size) + 15) & ~std::int64_t{15}, "temp");
    // Also after a failure: releasing then frees nothing, as the mark equals high used.
    mem.temp_active = true;
    return data;
}

void Hunk_Check() {
    for (int offset = 0; offset < mem.low_used;) {
        const auto* header = reinterpret_cast<const hunk_header*>(mem.base + offset);
        if (header->sentinel != kHunkSentinel) Sys_Fatal("Hunk_Check: trahsed sentinal");
        // Sizes stay on 16-byte steps inside the low hunk, or the walk would leave it.
        if (header->size < kHunkHeaderSize || header->size % kHunkHeaderSize != 0 ||
            header->size > mem.low_used - offset)
            Sys_Fatal("Hunk_Check: bad size");
        offset += header->size;
    }
}

int Hunk_FreeBytes() {
    return free_bytes();
}

void* Z_TagMalloc(int size, int tag) {
    if (tag == kZoneFreeTag) {
        Con_Write("Z_TagMalloc: tried to use a 0 tag\n");
        return nullptr;
    }
    if (size < 0 || size > INT_MAX - 35 || !mem.zone) return nullptr;
    int n = (size + 35) & ~7;

    zone_header& head = zone_head();
    std::uint32_t base = head.rover;
    std::uint32_t rover = base;
    std::uint32_t start = zone_at(base)->prev;
    do {
        if (rover == start) return nullptr;  // the whole ring was scanned
        if (zone_at(rover)->tag != kZoneFreeTag)
            base = rover = zone_at(rover)->next;
        else
            rover = zone_at(rover)->next;
    } while (zone_at(base)->tag != kZoneFreeTag || zone_at(base)->size < n);

    zblock* block = zone_at(base);
    int extra = block->size - n;
    if (extra > kZoneMinFragment) {
        std::uint32_t rest_offset = base + static_cast<std::uint32_t>(n);
        zblock* rest = zone_at(rest_offset);
        *rest = {extra, kZoneFreeTag, kZoneId, block->next, base, 0};
        zone_at(block->next)->prev = rest_offset;
        block->next = rest_offset;
        block->size = n;
    }
    block->tag = tag;
    block->marker = kZoneId;
    head.rover = block->next;
    std::memcpy(reinterpret_cast<std::uint8_t*>(block) + block->size - kZoneTrailerSize, &kZoneId,
                kZoneTrailerSize);
    return reinterpret_cast<std::uint8_t*>(block) + kZoneHeaderSize;
}

void* Z_Malloc(int size) {
    void* data = Z_TagMalloc(size, kZoneMallocTag);
    if (!data) Sys_Fatal("Z_Malloc: failed on allocation of %i bytes", size);
    std::memset(data, 0, static_cast<std::size_t>(size));
    return data;
}

void Z_Free(void* data) {
    if (!data) {
        Con_Write("Z_Free: Null pointer error\n");
        return;
    }
    zblock* block = zone_block_of(data);
    if (!block || block->marker != kZoneId) {
        Con_DevWrite("Z_Free: freed a pointer without ZONEID\n");
        return;
    }
    if (block->tag == kZoneFreeTag) Sys_Fatal("Z_Free: freed a freed pointer");
    block->tag = kZoneFreeTag;

    zone_header& head = zone_head();
    zblock* previous = zone_at(block->prev);
    if (previous->tag == kZoneFreeTag) {
        previous->size += block->size;
        previous->next = block->next;
        zone_at(previous->next)->prev = block->prev;
        if (head.rover == zone_offset(block)) head.rover = zone_offset(previous);
        block = previous;
    }
    zblock* next = zone_at(block->next);
    if (next->tag == kZoneFreeTag) {
        block->size += next->size;
        if (head.rover == block->next) head.rover = zone_offset(block);
        block->next = next->next;
        zone_at(block->next)->prev = zone_offset(block);
    }
}

int Z_FreeBytes() {
    if (!mem.zone) return 0;
    int total = 0;
    for (std::uint32_t link = zone_head().sentinel.next; link != kZoneSentinel; link = zone_at(link)->next)
        if (zone_at(link)->tag == kZoneFreeTag) total += zone_at(link)->size;
    return total;
}

void* Cache_Alloc(cache_owner* owner, int size, const char* name) {
    if (owner->data) Sys_Fatal("Cache_Alloc: allready allocated");
    if (size <= 0 || size > INT_MAX - 55) Sys_Fatal("Cache_Alloc: size %i", size);
    if (mem.owner_free == kNoOwnerSlot) Sys_Fatal("Cache_Alloc: out of memory");
    int block_size = (size + kCacheHeaderSize + 15) & ~15;

    cache_header* block;
    while (!(block = cache_try_alloc(block_size, false))) {
        cache_header& head = mem.cache_head;
        if (head.lru_prev == kCacheHead) Sys_Fatal("Cache_Alloc: out of memory");
        cache_free_block(cache_at(head.lru_prev));  // the least recently used
    }
    if (name) std::memcpy(block->name, name, name_length(name, kCacheNameSize - 1));
    block->owner = cache_take_owner_slot(owner);
    owner->data = cache_data(block);
    return Cache_Touch(owner);
}

void* Cache_Touch(cache_owner* owner) {
    if (!owner->data) return nullptr;
    cache_header* block = cache_block_of(owner);
    cache_unlink_lru(block);
    cache_make_lru(block);
    return owner->data;
}

void Cache_Free(cache_owner* owner) {
    if (!owner->data) Sys_Fatal("Cache_Free: not allocated");
    cache_free_block(cache_block_of(owner));
}

void Cache_FlushAll() {
    while (mem.cache_head.next != kCacheHead) cache_free_block(cache_at(mem.cache_head.next));
}

void Cache_Report() {
    Con_DevWrite("%4.1f megabytes free for the data cache\n", Hunk_FreeBytes() / (1024.0 * 1024.0));
}

void* Mem_AllocOrDie(std::size_t size) {
    void* data = std::malloc(size ? size : 1);
    if (!data) Sys_Fatal("Not enough memory free; check disk space");
    return data;
}
