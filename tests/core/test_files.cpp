/*
 * Checks how the engine finds, loads and writes game files, using real folders and archives built
 * for each test. A test first lays out files below a temporary base folder, then starts the core
 * on it, which builds the search path from the folders, the archives and the command line. Lookups
 * walk that path from its head and take the first match, so most checks compare either the order
 * of the path or the text that a name leads to. The lookups also leave results in globals such as
 * com_filesize, com_loadsize and com_memfile, which must be read before another lookup changes
 * them.
 */
#include "core/files.h"

#include "core/console.h"
#include "os/error.h"
#include "os/files.h"
#include "os/terminal.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fsys = std::filesystem;

// Returns the message of the fatal error that f raises. When f returns normally, the marker text
// comes back instead, so a missing error shows up in the comparison. Other exception types pass
// through.
template <typename F>
std::string FatalMessage(F&& f) {
    try {
        f();
    } catch (const FatalError& error) {
        return error.what();
    }
    return "<no fatal error>";
}

// What the engine prints while `f` runs (through the dedicated console).
template <typename F>
std::string Printed(F&& f) {
    // The dedicated flag is on just around the call and is switched off again once the text has
    // been fetched.
    sys_dedicated = true;
    testing::internal::CaptureStdout();
    f();
    std::string text = testing::internal::GetCapturedStdout();
    sys_dedicated = false;
    return text;
}

// Reads straight from disk, without the engine's search path, so it shows what was really written.
// A file that can't be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fixture that builds a game folder and starts the engine on it. Archives that should be on the
// search path have to be written before Start, since the path is set up there. Loose files can
// still be added or changed later.
class FileSystem : public testing::Test {
protected:
    void Put(const std::string& name, const std::string& text) {
        fsys::create_directories(fsys::path(base / name).parent_path());
        std::ofstream(base / name, std::ios::binary) << text;
    }
    void PutPack(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        PackWriter pack;
        for (const auto& [entry, text] : files) pack.add_text(entry, text);
        // ASSERT_TRUE needs a function that returns void, and on failure it leaves this helper but
        // not the calling test.
        ASSERT_TRUE(pack.write(base / name));
    }
    // Writes the bytes as given, which lets a test store an archive that PackWriter would not
    // produce.
    void PutBytes(const std::string& name, const Bytes& bytes) {
        fsys::create_directories(fsys::path(base / name).parent_path());
        std::ofstream(base / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void Start(const std::vector<std::string>& args = {}) { TestCore_Start(args, base.path().c_str()); }

    // The file's text as Com_LoadToHunk gives it, or "<missing>".
    static std::string Load(const char* name) {
        // The length is taken from com_loadsize, which this load has just set, and not from the
        // closing zero byte, so contents with zeros inside would come back whole.
        const std::uint8_t* data = Com_LoadToHunk(name);
        if (!data) return "<missing>";
        return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(com_loadsize));
    }

    // The search path from its head: archive paths and folder names, relative to the base.
    std::vector<std::string> SearchOrder() const {
        std::vector<std::string> order;
        // An archive node is named by its pack and a folder node by itself. The base folder is cut
        // off where it leads the name; other names, such as that of a memory archive, stay as they
        // are.
        for (const search_path* node = com_searchpaths; node; node = node->next) {
            std::string name = node->pack ? node->pack->filename : node->filename;
            if (name.rfind(base.path() + "/", 0) == 0) name = name.substr(base.path().size() + 1);
            order.push_back(name);
        }
        return order;
    }

    // gtest builds a new fixture for each test, so every test gets its own folder object. The
    // slash operator yields a string that can be joined with + directly.
    TempFolder base;
};

TEST_F(FileSystem, SearchOrderPutsLaterFoldersAndArchivesFirst) {
    PutPack("ov1/pak0.pak", {{"shared.txt", "ov1"}, {"inpack.txt", "ov1 pack"}});
    PutPack("ov1/x.bpak", {{"bpak.txt", "bpak"}});
    Put("ov1/inpack.txt", "ov1 loose");
    Put("ov1/only_ov1.txt", "ov1 only");
    PutPack("brimvale/pak0.pak", {{"shared.txt", "brimvale"}});
    fsys::create_directories(base / "extra1");
    fsys::create_directories(base / "extra2");
    PutPack("mymod/pak0.pak", {{"both.txt", "pak0"}});
    PutPack("mymod/PAK1.pak", {{"both.txt", "pak1"}});
    Start({"-data", "extra1", "-data", "extra2", "-game", "mymod"});

    // Read from the end, this is the order in which things were added: a folder first, then its
    // archives, each new node going to the head. The game folders ov1 and brimvale come first,
    // then the -data folders in their given order, and mymod last, which puts it on top.
    const std::vector<std::string> expected = {
        "mymod/PAK1.pak",    "mymod/pak0.pak", "mymod",      "extra2",       "extra1",
        "brimvale/pak0.pak", "brimvale",       "ov1/x.bpak", "ov1/pak0.pak", "ov1",
    };
    EXPECT_EQ(SearchOrder(), expected);
    EXPECT_EQ(std::string(com_gamedir), base / "mymod");
    EXPECT_STREQ(com_modname, "mymod");

    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"shared.txt", "brimvale"},    // brimvale overrides ov1
        {"both.txt", "pak1"},          // the archive listed last wins
        {"inpack.txt", "ov1 pack"},    // archives before the loose folder
        {"only_ov1.txt", "ov1 only"},  // still reached at the end
        {"bpak.txt", "bpak"},         {"nothere.txt", "<missing>"},
    };
    for (const auto& c : cases) EXPECT_EQ(Load(c.name), c.text) << c.name;
    // The last row above looks up a missing name, and a failed lookup leaves -1 here. A new row
    // therefore has to go before that one.
    EXPECT_EQ(com_filesize, -1);
}

TEST_F(FileSystem, ArchiveEntriesMatchExactlyWhileLooseFilesIgnoreCase) {
    PutPack("ov1/pak0.pak", {{"Maps/Start.bsp", "packed"}});
    Put("ov1/Maps/Other.bsp", "loose");
    Start();
    // The name differs from the packed entry in case alone and is not found, while the loose file
    // two lines down is found despite its different case.
    EXPECT_EQ(Load("maps/start.bsp"), "<missing>");
    EXPECT_EQ(Load("Maps/Start.bsp"), "packed");
    EXPECT_EQ(Load("maps/other.bsp"), "loose");
}

TEST_F(FileSystem, ArchiveOf2048EntriesLoadsAnd2049IsFatal) {
    auto make = [&](int count) {
        PackWriter pack;
        for (int i = 0; i < count; ++i) pack.add_text("f" + std::to_string(i), "x");
        ASSERT_TRUE(pack.write(base / "ov1/pak0.pak"));
    };
    make(kMaxPackFiles);
    Start();
    const pack_file* pack = com_searchpaths->next->pack;  // below the brimvale folder
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->numfiles, kMaxPackFiles);
    // Entries count from 0, so f2047 is the last of the 2048 and shows that the table was read to
    // its end.
    EXPECT_EQ(Load("f2047"), "x");

    make(kMaxPackFiles + 1);
    // The larger archive is opened directly instead of through a new start, so the error can come
    // from nothing but the entry count.
    EXPECT_EQ(FatalMessage([&] { Com_OpenPack((base / "ov1/pak0.pak").c_str()); }),
              base / "ov1/pak0.pak" + " has 2049 files");
}

TEST_F(FileSystem, DamagedArchivesAreRefused) {
    PackWriter writer;
    writer.add_text("a.txt", "0123456789");
    const Bytes good = writer.bytes();
    // The archive has a single entry and its directory comes last, so the entry starts one entry
    // size before the end of the file.
    const std::size_t directory = good.size() - kPackEntrySize;
    // Returns a copy of the good archive with one 32-bit number replaced, lowest byte first.
    // Offsets 4 and 8 hold the directory's position and length; within the entry, 56 holds the
    // data position and 60 the data length. Each row thus breaks a single field.
    auto patched = [&](std::size_t at, std::int32_t value) {
        Bytes bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
        return bytes;
    };
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"wrong magic",
         [&] {
             Bytes b = good;
             b[0] = 'K';
             return b;
         }()},
        {"short header", Bytes(good.begin(), good.begin() + 8)},
        {"directory beyond the end", patched(4, static_cast<std::int32_t>(good.size()))},
        {"negative directory offset", patched(4, -64)},
        {"negative directory length", patched(8, -64)},
        {"entry beyond the end", patched(directory + 60, 1000)},
        {"negative entry length", patched(directory + 60, -1)},
        {"negative entry position", patched(directory + 56, -4)},
        {"entry position beyond the end", patched(directory + 56, 0x7FFFFFF0)},
    };
    // The base folder has no archives at this point, so no slot is open before the loop and the
    // count after it must be 0.
    Start();
    for (const auto& c : cases) {
        PutBytes("bad.pak", c.bytes);
        EXPECT_EQ(FatalMessage([&] { Com_OpenPack((base / "bad.pak").c_str()); }),
                  base / "bad.pak" + " is not a packfile")
            << c.what;
    }
    EXPECT_EQ(Sys_OpenSlotCount(), 0) << "a refused archive keeps no slot";
    // A missing archive is no error at this level: the call returns null, and the caller decides
    // what that means.
    EXPECT_EQ(Com_OpenPack((base / "missing.pak").c_str()), nullptr);
}

TEST_F(FileSystem, LoadFileEndsWithZeroByteInEveryKind) {
    const std::string hundred(100, 'a');
    Put("ov1/loose.bin", hundred);
    PutPack("ov1/pak0.pak", {{"packed.bin", hundred}});
    Start();
    // The archive in ov1 already holds a slot here, so the count is compared with this starting
    // value and not with 0.
    const int open_slots = Sys_OpenSlotCount();
    cache_owner owner;
    for (const char* name : {"loose.bin", "packed.bin"}) {
        const std::uint8_t* loaded[] = {
            COM_LoadFile(name, LoadKind::Zone),
            COM_LoadFile(name, LoadKind::Hunk),
            COM_LoadFile(name, LoadKind::Temp),
            COM_LoadFile(name, LoadKind::Cache, &owner),
        };
        Cache_Free(&owner);
        for (const std::uint8_t* data : loaded) {
            ASSERT_NE(data, nullptr) << name;
            // The reported size leaves out the extra zero byte, which sits at index 100, right
            // behind the file's 100 bytes.
            EXPECT_EQ(com_loadsize, 100);
            EXPECT_EQ(std::memcmp(data, hundred.data(), 100), 0) << name;
            EXPECT_EQ(data[100], 0) << name;
        }
    }
    EXPECT_EQ(Sys_OpenSlotCount(), open_slots) << "loose files are closed again, archives stay open";
    // The file exists, so the error is about the kind, a number cast to LoadKind for this check.
    EXPECT_EQ(FatalMessage([] { COM_LoadFile("loose.bin", static_cast<LoadKind>(7)); }),
              "COM_LoadFile: bad usehunk");
}

TEST_F(FileSystem, LoadToBufferUsesTheBufferOnlyWhenTheZeroByteFits) {
    Put("ov1/999.bin", std::string(999, 'b'));
    Put("ov1/1000.bin", std::string(1000, 'c'));
    Start();
    // Filled with 0xFF, so the zero found at index 999 must have been written by the load. 999
    // bytes and the zero byte fill the 1000 exactly; the second file would need 1001 and is placed
    // elsewhere.
    std::vector<std::uint8_t> buffer(1000, 0xFF);
    const std::uint8_t* fits = Com_LoadToBuffer("999.bin", buffer.data(), 1000);
    EXPECT_EQ(fits, buffer.data());
    EXPECT_EQ(buffer[999], 0);
    const std::uint8_t* elsewhere = Com_LoadToBuffer("1000.bin", buffer.data(), 1000);
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_NE(elsewhere, buffer.data());
    EXPECT_EQ(elsewhere[999], 'c');
    EXPECT_EQ(elsewhere[1000], 0);
    EXPECT_EQ(buffer[0], 'b') << "the buffer is left alone";
}

TEST_F(FileSystem, PathSwitchReplacesTheSearchPath) {
    Put("ov1/ov1.txt", "ov1");
    Put("folder/both.txt", "folder");
    Put("folder/folder.txt", "folder only");
    PutPack("x.pak", {{"both.txt", "x.pak"}});
    const std::string folder = base / "folder";
    const std::string pack = base / "x.pak";
    // The list after -path ends at the next switch, so +map and start are not taken as folders.
    // The later entry goes in front, which is why x.pak wins over the folder for both.txt. The
    // usual ov1 and brimvale folders are not added.
    Start({"-path", folder, pack, "+map", "start"});

    EXPECT_EQ(SearchOrder(), (std::vector<std::string>{"x.pak", "folder"}));
    EXPECT_EQ(Load("both.txt"), "x.pak");
    EXPECT_EQ(Load("folder.txt"), "folder only");
    EXPECT_EQ(Load("ov1.txt"), "<missing>");
    EXPECT_EQ(Printed(Com_PathCmd), "Current search path:\n" + pack + " (1 files)\n" + folder + "\n");
}

TEST_F(FileSystem, PathSwitchFailsOnAMissingArchive) {
    const std::string missing = base / "missing.pak";
    // An archive named by -path has to exist: here the null from opening it becomes a fatal error.
    EXPECT_EQ(FatalMessage([&] { Start({"-path", missing}); }), "Couldn't load packfile: " + missing);
}

TEST_F(FileSystem, PathSwitchInLastPlaceEmptiesTheSearchPath) {
    Put("ov1/ov1.txt", "ov1");
    Start({"-path"});
    // With nothing after -path there is nothing to add, and the usual folders don't come back as a
    // fallback, so even the existing ov1.txt isn't found.
    EXPECT_EQ(com_searchpaths, nullptr);
    EXPECT_EQ(Load("ov1.txt"), "<missing>");
}

TEST_F(FileSystem, CacheFolderHoldsCopiesThatLaterLookupsRead) {
    Put("ov1/maps/a.txt", "first");
    const std::string cache = base / "cache";
    Start({"-cachedir", cache});
    EXPECT_STREQ(com_cachedir, cache.c_str());
    EXPECT_EQ(Load("maps/a.txt"), "first");
    // The copy's path is the cache folder followed by the full path of the source, base folder
    // included, so sources from different folders don't share a copy.
    const std::string copy = cache + base / "ov1/maps/a.txt";
    EXPECT_EQ(ReadAll(copy), "first");
    // The source changes after the copy was made. The next load still gives the first text, which
    // proves that it read the copy.
    Put("ov1/maps/a.txt", "second");
    EXPECT_EQ(Load("maps/a.txt"), "first");
}

TEST_F(FileSystem, BaseAndCacheSwitches) {
    const std::string other = base / "other";
    Put("other/ov1/here.txt", "other base");
    // -basedir takes the place of the folder passed as the second argument, which doesn't exist,
    // and loses its trailing slash. -cachedir is followed by another switch and so gets no folder.
    TestCore_Start({"-basedir", other + "/", "-cachedir", "-nosound"}, "/nonexistent");
    EXPECT_EQ(std::string(com_basedir), other);
    EXPECT_STREQ(com_cachedir, "") << "a switch is not a cache folder";
    EXPECT_EQ(Load("here.txt"), "other base");
}

TEST_F(FileSystem, UnsafeNamesFindNothingAndWritesAreRefused) {
    // These files give the refused names something to reach: ../outside.txt seen from ov1 is this
    // first file, c:/x is a real path below ov1, and the folder a lets a/../../outside.txt
    // resolve. Without them the lookups would fail anyway and prove nothing.
    Put("outside.txt", "outside");
    Put("ov1/c:/x", "drive");
    Put("ov1/a/keep", "");
    Start();
    const char* unsafe[] = {"../outside.txt",         "/etc/passwd",   "c:/x", "C:x",  "a/../../outside.txt",
                            "a\\..\\..\\outside.txt", "\\etc\\passwd", "..",   "x/..", ""};
    for (const char* name : unsafe) {
        EXPECT_FALSE(FS_NameIsSafe(name)) << name;
        // Starts at 0, so the -1 checked below must have been written by the failed lookup.
        int slot = 0;
        EXPECT_EQ(COM_FindFile(name, &slot, nullptr), -1) << name;
        EXPECT_EQ(slot, -1);
        FileHandle stream;
        EXPECT_EQ(Com_OpenStream(name, stream), -1) << name;
        EXPECT_EQ(stream, nullptr);
        EXPECT_FALSE(Com_FileExists(name)) << name;
        EXPECT_EQ(Com_LoadToHunk(name), nullptr) << name;
        // Starts with a marker, so the empty string must come from FS_GamePath, which also prints
        // an error when it refuses a name.
        std::string path = "<unset>";
        const std::string printed = Printed([&] { path = FS_GamePath(name); });
        EXPECT_EQ(path, "") << name;
        EXPECT_NE(printed.find("ERROR"), std::string::npos) << name;
    }
    // Two dots count only when they fill a whole part of the path: a..b and ..y are ordinary
    // names, while x/.. is refused above.
    for (const char* name : {"maps/start.bsp", "a..b/c", "...", "a//b", "x/..y", "./a"})
        EXPECT_TRUE(FS_NameIsSafe(name)) << name;
    // The name is appended to the game folder unchanged, double slash included.
    EXPECT_EQ(FS_GamePath("maps//start.bsp"), base / "brimvale/maps//start.bsp");
}

TEST_F(FileSystem, ReplaceFileCreatesFoldersAndReportsFailure) {
    Start();
    const std::string path = base / "ov1/new/folder/config.cfg";
    // Neither new nor folder exists yet, so the first call has to create both. The second shows
    // that an existing file is replaced by the longer text.
    ASSERT_TRUE(Com_ReplaceFile(path.c_str(), "old", 3));
    ASSERT_TRUE(Com_ReplaceFile(path.c_str(), "newer", 5));
    EXPECT_EQ(ReadAll(path), "newer");

    // A folder in the file's place cannot be replaced: the call fails and leaves it.
    const std::string blocked = base / "ov1/blocked";
    // Putting a file below it turns the target path into a folder that is not empty.
    Put("ov1/blocked/keep", "kept");
    bool result = true;
    const std::string printed = Printed([&] { result = Com_ReplaceFile(blocked.c_str(), "x", 1); });
    EXPECT_FALSE(result);
    // The message is checked up to the opening bracket; what follows in it is left open.
    EXPECT_EQ(printed.rfind("ERROR: couldn't write " + blocked + " (", 0), 0u) << printed;
    EXPECT_EQ(ReadAll(blocked + "/keep"), "kept");
}

TEST_F(FileSystem, WriteFullPathCreatesFolders) {
    Start();
    const std::string path = base / "ov1/a/b/c.dat";
    Com_WriteFullPath(path.c_str(), "12345", 5);
    EXPECT_EQ(ReadAll(path), "12345");
    // This base holds no archives, so a count of 0 means that the written file was closed again.
    EXPECT_EQ(Sys_OpenSlotCount(), 0);
}

TEST_F(FileSystem, FindFileServesSlotsAndStreamsAtTheData) {
    // second.txt is deliberately not the first entry: its data starts behind AAAA, so a handle
    // left at the wrong place would read other bytes.
    PutPack("ov1/pak0.pak", {{"first.txt", "AAAA"}, {"second.txt", "hello"}});
    Put("ov1/loose.txt", "loose");
    Start();
    // A caller asks for a slot or for a stream. Passing both is a fatal error, and so is passing
    // neither.
    EXPECT_EQ(FatalMessage([] {
                  int slot;
                  FileHandle stream;
                  COM_FindFile("second.txt", &slot, &stream);
              }),
              "COM_FindFile: both handle and file set");
    EXPECT_EQ(FatalMessage([] { COM_FindFile("second.txt", nullptr, nullptr); }),
              "COM_FindFile: neither handle or file set");

    for (const char* name : {"second.txt", "loose.txt"}) {
        EXPECT_TRUE(Com_FileExists(name)) << name;
        std::string text;
        ASSERT_TRUE(Com_ReadWhole(name, text)) << name;
        EXPECT_EQ(text, std::string(name) == "loose.txt" ? "loose" : "hello");
        // The third argument limits how much is read, so a longer file gives its first three bytes
        // and the call still succeeds.
        ASSERT_TRUE(Com_ReadWhole(name, text, 3)) << name;
        EXPECT_EQ(text, std::string(name) == "loose.txt" ? "loo" : "hel");
    }
    int slot = -1;
    EXPECT_EQ(COM_FindFile("second.txt", &slot, nullptr), 5);
    // The slot is the archive's own handle and not a new one. Closing it after reading one entry
    // would close the archive for later lookups too. The archive is the second node because the
    // brimvale folder is at the head.
    EXPECT_EQ(slot, com_searchpaths->next->pack->handle);
    EXPECT_EQ(com_filesize, 5);
    const std::string printed = Printed([&] { COM_FindFile("second.txt", &slot, nullptr); });
    EXPECT_EQ(printed, "PackFile: " + base / "ov1/pak0.pak" + " : second.txt\n");
}

TEST_F(FileSystem, MemoryArchivesServeSlotsUntilDropped) {
    Put("ov1/inmap.txt", "disk");
    Start();
    static const char map[] = "....map data";
    pack_entry* entry = Hunk_AllocArray<pack_entry>(1, "packfile");
    std::strcpy(entry->name, "inmap.txt");
    // The position counts from membase: four dots are skipped and the next three bytes read "map".
    entry->filepos = 4;
    entry->filelen = 3;
    pack_file* pack = Hunk_AllocArray<pack_file>(1, "packfile");
    std::strcpy(pack->filename, "maps/x.bsp");
    pack->numfiles = 1;
    pack->files = entry;
    pack->membase = reinterpret_cast<const std::uint8_t*>(map);
    // The archive goes in front of the folders and therefore hides the loose file of the same
    // name. The map bytes are not copied, as com_memfile points into them below, so they must last
    // as long as the archive is on the path.
    Com_AddMemoryPack(pack);

    int slot = -1;
    EXPECT_EQ(COM_FindFile("inmap.txt", &slot, nullptr), 3);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(com_memfile, reinterpret_cast<const std::uint8_t*>(map) + 4);
    EXPECT_EQ(Load("inmap.txt"), "map");
    FileHandle stream;
    // A stream needs a real file, so the search goes on to the loose one, whose text "disk" has 4
    // bytes where the packed entry has 3.
    EXPECT_EQ(Com_OpenStream("inmap.txt", stream), 4) << "a stream skips the memory archive";
    EXPECT_NE(stream, nullptr);

    // Takes just the memory archive off the path; the folders stay, and the loose file becomes
    // visible again.
    Com_DropMemoryPacks();
    EXPECT_EQ(SearchOrder(), (std::vector<std::string>{"brimvale", "ov1"}));
    EXPECT_EQ(Load("inmap.txt"), "disk");
}

TEST_F(FileSystem, ProghackSkipsTheFirstNodeForTheProgramOnly) {
    Put("ov1/progs.dat", "ov1 progs");
    Put("brimvale/progs.dat", "brimvale progs");
    Put("brimvale/other.dat", "other");
    // The first node is the brimvale folder. With the switch on, the lookup of progs.dat passes
    // over it and finds the ov1 file, while other.dat is still read from brimvale.
    Start({"-proghack"});
    EXPECT_TRUE(com_proghack);
    EXPECT_EQ(Load("progs.dat"), "ov1 progs");
    EXPECT_EQ(Load("other.dat"), "other");
}

}  // namespace
