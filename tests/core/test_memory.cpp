#include "core/memory.h"

#include "core/cmd.h"
#include "os/error.h"
#include "support/core_env.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kHeapSize = 4 * 1024 * 1024;
constexpr int kSmallZoneFree = 1024 - 32;  // "-zone 1": one free block behind the zone header

template <typename F>
std::string FatalMessage(F&& action) {
    try {
        action();
    } catch (const FatalError& error) {
        return error.what();
    }
    return "(no fatal error)";
}

class MemoryTest : public ::testing::Test {
protected:
    // Each start takes a fresh heap, and no heap is ever released: the command list keeps
    // pointing into the heap on which "flush" was first registered.
    void Start(const std::vector<std::string>& args = {}) {
        static std::vector<std::unique_ptr<unsigned char[]>> heaps;
        TestCore_SetArgs(args);
        heaps.emplace_back(new unsigned char[kHeapSize]);
        heap_ = heaps.back().get();
        Memory_Init(heap_, kHeapSize);
        Cbuf_Setup();
        Cmd_Setup();
    }
    // Fills the low hunk so that exactly `bytes` stay free between the hunk ends.
    void LeaveFree(int bytes) { Hunk_AllocName(Hunk_FreeBytes() - kHunkHeaderSize - bytes, "fill"); }

    unsigned char* heap_ = nullptr;
};

// ---- hunk ----

TEST_F(MemoryTest, HunkBlocksRoundUpBehindA16ByteHeader) {
    Start();
    struct Case {
        int request, taken;
    };
    for (Case c : {Case{0, 16}, {1, 32}, {15, 32}, {16, 32}, {17, 48}, {100, 128}}) {
        int before = Hunk_LowUsed();
        auto* data = static_cast<unsigned char*>(Hunk_AllocName(c.request, "case"));
        EXPECT_EQ(Hunk_LowUsed() - before, c.taken) << c.request;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 16, 0u);
        for (int i = 0; i < c.request; ++i) ASSERT_EQ(data[i], 0);
    }
    Hunk_Check();
}

TEST_F(MemoryTest, HunkHeaderKeepsEightCharactersOfTheName) {
    Start();
    auto* data = static_cast<unsigned char*>(Hunk_AllocName(4, "longername"));
    std::uint32_t sentinel;
    std::int32_t size;
    std::memcpy(&sentinel, data - 16, 4);
    std::memcpy(&size, data - 12, 4);
    EXPECT_EQ(sentinel, kHunkSentinel);
    EXPECT_EQ(size, 32);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data - 8), 8), "longerna");
    EXPECT_EQ(std::string(static_cast<char*>(Hunk_AllocUnnamed(0)) - 8), "unknown");
}

TEST_F(MemoryTest, LowMarkReleasesAndZeroes) {
    Start();
    int mark = Hunk_LowUsed();
    auto* data = static_cast<unsigned char*>(Hunk_AllocName(64, "level"));
    std::memset(data, 0xAB, 64);
    Hunk_FreeToLowMark(mark);
    EXPECT_EQ(Hunk_LowUsed(), mark);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[63], 0);
    EXPECT_EQ(Hunk_AllocName(64, "level"), data);  // and the space is reused

    EXPECT_EQ(FatalMessage([&] { Hunk_FreeToLowMark(-1); }), "Hunk_FreeToLowMark: bad mark -1");
    int above = Hunk_LowUsed() + 16;
    EXPECT_EQ(FatalMessage([&] { Hunk_FreeToLowMark(above); }),
              "Hunk_FreeToLowMark: bad mark " + std::to_string(above));
}

TEST_F(MemoryTest, MarkGuardsFreeOnEveryWayOutUnlessKept) {
    Start();
    const int low = Hunk_LowUsed();
    EXPECT_THROW(
        {
            const HunkMark mark;
            Hunk_AllocName(64, "partial");
            Sys_Fatal("loader failed");
        },
        FatalError);
    EXPECT_EQ(Hunk_LowUsed(), low);
    {
        HunkMark mark;
        Hunk_AllocName(64, "kept");
        mark.keep();
    }
    EXPECT_EQ(Hunk_LowUsed(), low + 80);
    {
        const HunkMark mark;
        Hunk_AllocName(64, "level");
        Hunk_FreeToLowMark(low);  // someone freed below the mark first: left alone
    }
    EXPECT_EQ(Hunk_LowUsed(), low);

    const int high = Hunk_HighUsed();
    {
        const HunkHighMark mark;
        Hunk_HighAllocName(64, "scratch");
        Hunk_TempHigh(32);
    }
    EXPECT_EQ(Hunk_HighUsed(), high);
}

TEST_F(MemoryTest, LowHunkFailuresAreFatalAndNeverWrap) {
    Start();
    EXPECT_EQ(FatalMessage([] { Hunk_AllocName(-1, "x"); }), "Hunk_AllocName: bad size: -1");
    // The rounded size of INT_MAX does not fit an int: reported in full, not wrapped.
    EXPECT_EQ(FatalMessage([] { Hunk_AllocName(INT_MAX, "x"); }),
              "Hunk_AllocName: failed on 2147483664 bytes");
    int too_big = Hunk_FreeBytes();  // needs 16 more for the header
    EXPECT_EQ(FatalMessage([&] { Hunk_AllocName(too_big, "x"); }),
              "Hunk_AllocName: failed on " + std::to_string(too_big + 16) + " bytes");
    Hunk_AllocName(too_big - 16, "x");  // exactly fills the heap
    EXPECT_EQ(Hunk_FreeBytes(), 0);
}

TEST_F(MemoryTest, HighHunkAllocatesDownAndFailsSoftly) {
    Start();
    int free_before = Hunk_FreeBytes();
    auto* top = static_cast<unsigned char*>(Hunk_HighAllocName(1, "hi"));
    EXPECT_EQ(top + 16, heap_ + kHeapSize);  // the data ends at the top of the heap
    EXPECT_EQ(Hunk_HighUsed(), 32);
    int mark = Hunk_HighUsed();
    auto* below = static_cast<unsigned char*>(Hunk_HighAllocName(16, "hi2"));
    EXPECT_EQ(below + 32, top);
    std::memset(below, 0x5A, 16);
    Hunk_FreeToHighMark(mark);
    EXPECT_EQ(below[0], 0);
    EXPECT_EQ(Hunk_FreeBytes(), free_before - 32);

    EXPECT_EQ(Hunk_HighAllocName(Hunk_FreeBytes(), "big"), nullptr);  // no room for its header
    EXPECT_EQ(Hunk_HighAllocName(INT_MAX, "huge"), nullptr);
    EXPECT_EQ(FatalMessage([] { Hunk_HighAllocName(-5, "x"); }), "Hunk_HighAllocName: bad size: -5");
    EXPECT_EQ(FatalMessage([] { Hunk_FreeToHighMark(-1); }), "Hunk_FreeToHighMark: bad mark -1");
    EXPECT_EQ(FatalMessage([] { Hunk_FreeToHighMark(48); }), "Hunk_FreeToHighMark: bad mark 48");
}

TEST_F(MemoryTest, TempHighLivesUntilTheNextHighOperation) {
    Start();
    void* first = Hunk_TempHigh(100);
    ASSERT_NE(first, nullptr);
    void* second = Hunk_TempHigh(100);
    EXPECT_EQ(second, first);       // the first was released before the second was taken
    EXPECT_EQ(Hunk_HighUsed(), 0);  // ends the temporary allocation

    Hunk_TempHigh(50);
    void* kept = Hunk_HighAllocName(10, "kept");  // also releases the temporary block
    EXPECT_EQ(static_cast<unsigned char*>(kept) + 16, heap_ + kHeapSize);

    // A failed temporary allocation is still released harmlessly.
    EXPECT_EQ(Hunk_TempHigh(INT_MAX - 100), nullptr);
    EXPECT_EQ(Hunk_HighUsed(), 32);
}

TEST_F(MemoryTest, HunkCheckFindsDamagedHeaders) {
    Start();
    auto* data = static_cast<unsigned char*>(Hunk_AllocName(32, "victim"));
    Hunk_AllocName(32, "after");
    Hunk_Check();
    struct Case {
        std::uint32_t sentinel;
        std::int32_t size;
        const char* message;
    };
    for (Case c : {Case{0xDEADBEEF, 48, "Hunk_Check: trahsed sentinal"},
                   {kHunkSentinel, 8, "Hunk_Check: bad size"},
                   {kHunkSentinel, 40, "Hunk_Check: bad size"},  // off the 16-byte steps
                   {kHunkSentinel, 1 << 30, "Hunk_Check: bad size"}}) {
        std::memcpy(data - 16, &c.sentinel, 4);
        std::memcpy(data - 12, &c.size, 4);
        EXPECT_EQ(FatalMessage([] { Hunk_Check(); }), c.message) << c.size;
    }
}

// ---- zone ----

TEST_F(MemoryTest, ZoneSizeComesFromTheCommandLine) {
    Start();
    EXPECT_EQ(Z_FreeBytes(), kDefaultZoneSize - 32);
}

TEST_F(MemoryTest, ZoneOption2048GivesTwoMegabytes) {
    Start({"-zone", "2048"});
    EXPECT_EQ(Z_FreeBytes(), 2 * 1024 * 1024 - 32);
}

TEST_F(MemoryTest, ZoneOptionErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    for (const Case& c : {Case{{"-zone"}, "Memory_Init: you must specify a size in KB after -zone"},
                          Case{{"-zone", "-4"}, "Hunk_AllocName: bad size: -4096"},
                          Case{{"-zone", "0"}, "Memory_Init: a zone of 0 bytes is too small"},
                          Case{{"-zone", "4194304"}, "Hunk_AllocName: failed on 4294967312 bytes"}}) {
        EXPECT_EQ(FatalMessage([&] { Start(c.args); }), c.message) << c.args.back();
    }
}

TEST_F(MemoryTest, ZoneBlocksTakeHeaderTrailerAndRounding) {
    Start();
    struct Case {
        int request, taken;
    };
    for (Case c : {Case{0, 32}, {1, 32}, {4, 32}, {5, 40}, {100, 128}}) {
        int before = Z_FreeBytes();
        auto* a = static_cast<unsigned char*>(Z_Malloc(c.request));
        auto* b = static_cast<unsigned char*>(Z_Malloc(0));
        EXPECT_EQ(before - Z_FreeBytes(), c.taken + 32) << c.request;
        EXPECT_EQ(b - a, c.taken) << c.request;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 8, 0u);
        std::int32_t trailer;
        std::memcpy(&trailer, a + c.taken - kZoneHeaderSize - 4, 4);
        EXPECT_EQ(trailer, kZoneId);
    }
}

TEST_F(MemoryTest, ZoneSplitsOnlyWhenTheRestExceeds64Bytes) {
    struct Case {
        int request, rest;
    };
    // One free block of 992 bytes: a request of 893 takes 928 and the 64-byte rest stays
    // with it; 885 takes 920 and leaves a free block of 72.
    for (Case c : {Case{893, 0}, {885, 72}}) {
        Start({"-zone", "1"});
        ASSERT_EQ(Z_FreeBytes(), kSmallZoneFree);
        void* data = Z_Malloc(c.request);
        EXPECT_EQ(Z_FreeBytes(), c.rest) << c.request;
        Z_Free(data);
        EXPECT_EQ(Z_FreeBytes(), kSmallZoneFree);
    }
}

TEST_F(MemoryTest, ZoneFullAndBadTags) {
    Start({"-zone", "1"});
    void* all = Z_Malloc(kSmallZoneFree - 28);
    EXPECT_EQ(Z_FreeBytes(), 0);
    EXPECT_EQ(Z_TagMalloc(0, 2), nullptr);
    EXPECT_EQ(FatalMessage([] { Z_Malloc(0); }), "Z_Malloc: failed on allocation of 0 bytes");
    Z_Free(all);
    EXPECT_EQ(Z_TagMalloc(8, 0), nullptr);  // tag 0 would read as free
    EXPECT_EQ(Z_TagMalloc(-1, 1), nullptr);
    EXPECT_EQ(FatalMessage([] { Z_Malloc(INT_MAX); }),
              "Z_Malloc: failed on allocation of " + std::to_string(INT_MAX) + " bytes");
    EXPECT_EQ(Z_FreeBytes(), kSmallZoneFree);
}

TEST_F(MemoryTest, ZoneFreeMergesBothNeighboursAndMovesTheRover) {
    Start({"-zone", "1"});
    void* a = Z_Malloc(40);
    void* b = Z_Malloc(40);
    void* c = Z_Malloc(40);
    Z_Free(a);
    Z_Free(c);  // merges with the free rest, where the rover stood
    Z_Free(b);  // merges with both free neighbours into one block
    EXPECT_EQ(Z_FreeBytes(), kSmallZoneFree);
    // The rover moved with each merge, so the search starts at the one block that is left.
    EXPECT_EQ(Z_Malloc(0), a);
    EXPECT_EQ(Z_Malloc(0), static_cast<unsigned char*>(a) + 32);
}

TEST_F(MemoryTest, ZoneRoverFollowsAMergeIntoThePreviousBlock) {
    Start({"-zone", "1"});
    void* a = Z_Malloc(40);  // 72 bytes
    void* c = Z_Malloc(40);
    Z_Malloc(kSmallZoneFree - 144 - 28);  // the rest: the zone is full
    Z_Free(a);
    EXPECT_EQ(Z_Malloc(40), a);  // fills the hole exactly, so the rover now stands on c
    Z_Free(a);
    Z_Free(c);  // merges into a, taking the rover along
    EXPECT_EQ(Z_Malloc(0), a);
}

TEST_F(MemoryTest, ZoneFirstFitWrapsAroundFromTheRover) {
    Start({"-zone", "1"});
    void* a = Z_Malloc(100);  // 136 bytes
    void* rest = Z_Malloc(kSmallZoneFree - 136 - 28);
    EXPECT_EQ(Z_FreeBytes(), 0);
    Z_Free(a);
    EXPECT_EQ(Z_Malloc(50), a);  // found behind the rover, which stood past the last block
    Z_Free(rest);
}

TEST_F(MemoryTest, ZoneFreeOfForeignOrFreedPointers) {
    Start();
    developer.value = 1;
    Z_Free(nullptr);  // a message, nothing else
    auto* data = static_cast<unsigned char*>(Z_Malloc(64));
    int free_before = Z_FreeBytes();
    Z_Free(data + 8);                       // inside a block: no zone marker in front
    Z_Free(Hunk_AllocName(64, "notzone"));  // outside the zone altogether
    int local = 0;
    Z_Free(&local);
    EXPECT_EQ(Z_FreeBytes(), free_before);
    Z_Free(data);
    EXPECT_EQ(FatalMessage([&] { Z_Free(data); }), "Z_Free: freed a freed pointer");
}

// ---- cache ----

TEST_F(MemoryTest, CacheBlocksTakeHeaderAndRoundTo16) {
    Start();
    int low = Hunk_LowUsed();
    cache_owner a, b, c;
    auto* first = static_cast<unsigned char*>(Cache_Alloc(&a, 1, "a"));
    EXPECT_EQ(first, heap_ + low + kCacheHeaderSize);  // right above the low hunk
    auto* second = static_cast<unsigned char*>(Cache_Alloc(&b, 9, "b"));
    EXPECT_EQ(second - first, 48);
    auto* third = static_cast<unsigned char*>(Cache_Alloc(&c, 1, "c"));
    EXPECT_EQ(third - second, 64);                 // 9 bytes: 40 + 9 rounded up to 64
    EXPECT_EQ(Hunk_FreeBytes(), kHeapSize - low);  // the cache takes no hunk space
    EXPECT_EQ(Cache_Touch(&a), first);
}

TEST_F(MemoryTest, CacheNameKeeps15Characters) {
    Start();
    cache_owner owner;
    auto* data = static_cast<char*>(Cache_Alloc(&owner, 8, "a_very_long_cache_name"));
    EXPECT_EQ(std::string(data - kCacheHeaderSize + 8), "a_very_long_cac");
}

TEST_F(MemoryTest, CacheMisuseIsFatal) {
    Start();
    cache_owner owner;
    EXPECT_EQ(FatalMessage([&] { Cache_Alloc(&owner, 0, "x"); }), "Cache_Alloc: size 0");
    EXPECT_EQ(FatalMessage([&] { Cache_Alloc(&owner, INT_MAX, "x"); }),
              "Cache_Alloc: size " + std::to_string(INT_MAX));
    EXPECT_EQ(FatalMessage([&] { Cache_Free(&owner); }), "Cache_Free: not allocated");
    EXPECT_EQ(Cache_Touch(&owner), nullptr);
    Cache_Alloc(&owner, 8, "x");
    EXPECT_EQ(FatalMessage([&] { Cache_Alloc(&owner, 8, "x"); }), "Cache_Alloc: allready allocated");
    cache_owner stranger;
    stranger.data = owner.data;  // not the owner the block records
    EXPECT_EQ(FatalMessage([&] { Cache_Free(&stranger); }), "Cache: an owner's data is not a cache block");
    EXPECT_EQ(FatalMessage([&] { Cache_Alloc(&stranger, 1 << 30, "x"); }), "Cache_Alloc: allready allocated");
    Cache_Free(&owner);
    EXPECT_EQ(owner.data, nullptr);
    int free = Hunk_FreeBytes();
    EXPECT_EQ(FatalMessage([&] { Cache_Alloc(&owner, free, "x"); }),
              "Cache_TryAlloc: " + std::to_string((free + 55) & ~15) + " is greater then free hunk");
}

TEST_F(MemoryTest, CacheEvictsTheLeastRecentlyTouchedBlock) {
    Start();
    constexpr int kBlock = 352;  // 300 bytes of data
    LeaveFree(3 * kBlock);
    cache_owner a, b, c, d;
    auto* da = static_cast<unsigned char*>(Cache_Alloc(&a, 300, "a"));
    auto* db = static_cast<unsigned char*>(Cache_Alloc(&b, 300, "b"));
    auto* dc = static_cast<unsigned char*>(Cache_Alloc(&c, 300, "c"));
    std::memset(da, 'a', 300);
    std::memset(dc, 'c', 300);
    Cache_Touch(&a);  // b is now the least recently used
    EXPECT_EQ(Cache_Alloc(&d, 300, "d"), db);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(Cache_Touch(&a), da);
    EXPECT_EQ(Cache_Touch(&c), dc);
    EXPECT_EQ(da[299], 'a');
    EXPECT_EQ(dc[0], 'c');
    // Now d is the oldest; a block of twice the size needs two neighbours to go.
    cache_owner big;
    Cache_Alloc(&big, 2 * kBlock - 40, "big");
    EXPECT_EQ(d.data, nullptr);
    EXPECT_EQ(a.data, nullptr);  // a and d together make the room at the bottom
    EXPECT_EQ(Cache_Touch(&c), dc);
    EXPECT_EQ(FatalMessage([] {
                  cache_owner huge;
                  Cache_Alloc(&huge, 3 * kBlock, "huge");
              }),
              "Cache_TryAlloc: " + std::to_string(3 * kBlock + 48) + " is greater then free hunk");
}

TEST_F(MemoryTest, LowHunkGrowingOverTheCacheMovesBlocksUp) {
    Start();
    cache_owner a, b;
    auto* da = static_cast<unsigned char*>(Cache_Alloc(&a, 100, "a"));  // 144 bytes
    auto* db = static_cast<unsigned char*>(Cache_Alloc(&b, 100, "b"));
    for (int i = 0; i < 100; ++i) da[i] = static_cast<unsigned char>(i);
    std::memset(db, 'b', 100);
    Hunk_AllocName(0, "grow");  // 16 bytes over a
    auto* moved = static_cast<unsigned char*>(Cache_Touch(&a));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved, db + 144);  // the first place behind b
    for (int i = 0; i < 100; ++i) ASSERT_EQ(moved[i], i);
    EXPECT_EQ(Cache_Touch(&b), db);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(moved) - kCacheHeaderSize + 8), "a");
    Cache_Free(&a);
    Cache_Free(&b);
}

TEST_F(MemoryTest, LowHunkGrowingOverTheCacheFreesWhatCannotMove) {
    Start();
    LeaveFree(2 * 144);
    cache_owner a, b;
    Cache_Alloc(&a, 100, "a");
    void* db = Cache_Alloc(&b, 100, "b");
    Hunk_AllocName(0, "grow");
    EXPECT_EQ(Cache_Touch(&a), nullptr);
    EXPECT_EQ(Cache_Touch(&b), db);
    Hunk_AllocName(144, "grow");  // now over b as well, with no room left above it
    EXPECT_EQ(Cache_Touch(&b), nullptr);
    cache_owner c;
    EXPECT_NE(Cache_Alloc(&c, 1, "c"), nullptr);  // the cache is empty and works again
}

TEST_F(MemoryTest, HighHunkGrowingOverTheCacheMovesTheLastBlockDown) {
    Start();
    LeaveFree(4 * 144);
    cache_owner a, b, c;
    Cache_Alloc(&a, 100, "a");
    void* db = Cache_Alloc(&b, 100, "b");
    auto* dc = static_cast<unsigned char*>(Cache_Alloc(&c, 100, "c"));
    std::memset(dc, 'c', 100);
    Cache_Free(&b);                   // a hole between a and c
    Hunk_HighAllocName(144, "high");  // 160 bytes, over c
    auto* moved = static_cast<unsigned char*>(Cache_Touch(&c));
    EXPECT_EQ(moved, db);
    EXPECT_EQ(moved[99], 'c');
    // Over a as well: nothing can move out of the way any more.
    Hunk_HighAllocName(2 * 144, "high");
    EXPECT_EQ(Cache_Touch(&c), nullptr);
    EXPECT_EQ(Cache_Touch(&a), nullptr);
}

TEST_F(MemoryTest, FlushEmptiesTheCache) {
    Start();
    cache_owner a, b;
    auto* first = Cache_Alloc(&a, 10, "a");
    Cache_Alloc(&b, 10, "b");
    Cmd_RunLine("flush", CmdSource::Command);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(Cache_Alloc(&b, 10, "b"), first);
}

TEST_F(MemoryTest, CacheOwnerTableFullIsFatal) {
    Start();
    std::vector<cache_owner> owners(16384);
    for (cache_owner& owner : owners) Cache_Alloc(&owner, 1, "o");
    cache_owner one_more;
    EXPECT_EQ(FatalMessage([&] { Cache_Alloc(&one_more, 1, "o"); }), "Cache_Alloc: out of memory");
    Cache_Free(&owners[5]);
    EXPECT_NE(Cache_Alloc(&one_more, 1, "o"), nullptr);  // a freed slot is reused
}

TEST(Memory, AllocOrDieGivesWritableMemory) {
    auto* data = static_cast<unsigned char*>(Mem_AllocOrDie(0));
    ASSERT_NE(data, nullptr);
    std::free(data);
}

}  // namespace
