/*
 * Exercises the file layer on real files: finding names whatever their case, listing by pattern,
 * numbered slots for open files, and replacing a file as a whole. The fixture gives its tests a
 * fresh temporary folder and fills it through the standard library, so the functions under test do
 * not prepare their own input. The slot table is shared by the whole process, so tests that open
 * slots close them again, and some count on finding none in use. Fatal errors arrive as FatalError
 * exceptions. The longest test forks writers and kills them partway through a replacement.
 */
#include "os/files.h"

#include "os/error.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A temporary folder laid out as content made on Windows arrives: mixed-case names.
class Files : public testing::Test {
protected:
    void SetUp() override {
        // This has to be a writable array, because mkdtemp puts the chosen name over the X's.
        char pattern[] = "/tmp/brimvale-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // A folder its owner may not write to cannot be emptied, so the permissions are added back
        // before the removal. The error code keeps a failed cleanup from throwing.
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
    }
    std::string Path(const std::string& relative) const { return root + "/" + relative; }
    void Write(const std::string& relative, const std::string& text) const {
        fs::create_directories(fs::path(Path(relative)).parent_path());
        std::ofstream(Path(relative), std::ios::binary) << text;
    }
    // Opens the exact spelling, so it also proves which name is on the disk; a missing file reads
    // as empty.
    std::string Read(const std::string& relative) const {
        std::ifstream in(Path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string root;
};

TEST_F(Files, LookupIgnoresCaseAndTakesBackslashes) {
    Write("Maps/START.BSP", "bsp");
    Write("Sound/Misc/Door.WAV", "wav");
    // The two spellings must be separate files, so the temporary folder has to be on a file system
    // that distinguishes case.
    Write("exact.txt", "lower");
    Write("EXACT.TXT", "upper");
    const struct {
        const char* asked;
        const char* found;
    } cases[] = {
        {"maps/start.bsp", "Maps/START.BSP"},
        {"MAPS\\Start.Bsp", "Maps/START.BSP"},
        {"sound\\misc/door.wav", "Sound/Misc/Door.WAV"},
        {"maps/new.bsp", "Maps/new.bsp"},      // a new file keeps its name in the real folder
        {"gone/Start.bsp", "gone/Start.bsp"},  // below a missing folder everything stays
        {"exact.txt", "exact.txt"},            // the exact spelling wins
        {"EXACT.TXT", "EXACT.TXT"},
        {"maps/", "Maps/"},
        {"./maps//start.bsp", "./Maps//START.BSP"},
    };
    for (const auto& c : cases) EXPECT_EQ(Sys_ResolvePath(Path(c.asked)), Path(c.found)) << c.asked;

    int slot = 0;
    // Opening returns the file's length and puts the slot into the second argument. The read asks
    // for more than is left and gets the three bytes there are.
    EXPECT_EQ(Sys_OpenForRead(Path("MAPS/start.bsp").c_str(), slot), 3);
    char text[4] = {};
    EXPECT_EQ(Sys_ReadFile(slot, text, 10), 3);
    EXPECT_STREQ(text, "bsp");
    Sys_CloseFile(slot);

    EXPECT_EQ(Sys_FileExists(Path("sound/MISC/door.wav").c_str()), 1);
    // The negative answer is -1, not 0, so the result has to be compared with 1: a plain truth
    // test would accept a missing file.
    EXPECT_EQ(Sys_FileExists(Path("sound/misc").c_str()), -1);  // a folder is not a file
    EXPECT_EQ(Sys_FileExists(Path("maps/end.bsp").c_str()), -1);
    // The old text shows that a successful read replaces the string and that a failed one empties
    // it.
    std::string whole = "stale";
    EXPECT_TRUE(Sys_ReadWholeFile(Path("MAPS/start.bsp").c_str(), whole));
    EXPECT_EQ(whole, "bsp");
    EXPECT_FALSE(Sys_ReadWholeFile(Path("sound/misc").c_str(), whole));
    EXPECT_EQ(whole, "");

    EXPECT_NE(Sys_OpenStream(Path("maps\\autoexec.cfg").c_str(), "wb"), nullptr);
    EXPECT_TRUE(fs::exists(Path("Maps/autoexec.cfg")));

    // The existing folders are found under their real names, and only the new last part keeps the
    // spelling asked for.
    Sys_MakeDirectory(Path("SOUND\\misc\\Extra").c_str());
    EXPECT_TRUE(fs::is_directory(Path("Sound/Misc/Extra")));
}

TEST_F(Files, ListingsMatchWithoutCaseAndSortByName) {
    for (const char* name : {"PAK1.PAK", "pak0.pak", "Pak10.pak", "readme.txt", ".hidden.pak", "README"})
        Write(std::string("Id1/") + name, "x");
    fs::create_directories(Path("Id1/maps.pak"));
    fs::create_directories(Path("Id1/Sound"));
    fs::create_directories(Path("Id1/.git"));

    // The order ignores case: sorting by bytes would put PAK1.PAK before pak0.pak. The dot file is
    // left out although it matches, and so is the folder maps.pak.
    EXPECT_EQ(Sys_ListFiles(Path("id1").c_str(), "*.pak"),
              (std::vector<std::string>{"pak0.pak", "PAK1.PAK", "Pak10.pak"}));
    EXPECT_EQ(Sys_ListFiles(Path("ID1").c_str(), "*.TXT"), (std::vector<std::string>{"readme.txt"}));
    // A pattern ending in a dot asks for names without an extension, so README matches and
    // readme.txt does not.
    EXPECT_EQ(Sys_ListFiles(Path("id1").c_str(), "*."), (std::vector<std::string>{"README"}));
    EXPECT_EQ(Sys_ListFolders(Path("id1").c_str(), "*"), (std::vector<std::string>{"maps.pak", "Sound"}));
    EXPECT_EQ(Sys_ListFolders(Path("id1").c_str(), "*."), (std::vector<std::string>{"Sound"}));
    EXPECT_TRUE(Sys_ListFiles(Path("missing").c_str(), "*").empty());
}

TEST(FilePatterns, MatchLikeTheContentsSystem) {
    // Two patterns depart from plain wildcards: "*.*" also takes names without a dot, and "*."
    // takes only those. For "*a" against "baaa" the star must give up its first guess and try
    // again, since stopping at the first a would leave "aa" unmatched.
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.pak", "PAK0.PAK", true},
        {"*.pak", "pak0.pak.bak", false},
        {"*.pak", "pak", false},
        {"pak?.pak", "pak1.pak", true},
        {"pak?.pak", "pak10.pak", false},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"*.*", "readme", true},
        {"*.*", "a.b", true},
        {"*.", "readme", true},
        {"*.", "a.txt", false},
        {"*.cfg", ".cfg", true},
        {"?", "", false},
        {"**x", "abx", true},
        {"*a", "baaa", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sys_MatchPattern(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

TEST_F(Files, SlotsRunOutAtTheTwoHundredFiftySixthOpen) {
    Write("a.dat", "0123456789");
    std::vector<int> open;
    // Slot 0 is never handed out, so kMaxFileSlots - 1 files can be open together.
    for (int i = 1; i < kMaxFileSlots; ++i) {
        int slot = 0;
        ASSERT_EQ(Sys_OpenForRead(Path("a.dat").c_str(), slot), 10);
        EXPECT_EQ(slot, i);  // the first free slot, counting from 1
        open.push_back(slot);
    }
    EXPECT_EQ(Sys_OpenSlotCount(), kMaxFileSlots - 1);
    // A missing file is just as fatal as an existing one here, because the slot is looked for
    // before the file.
    for (const std::string& path : {Path("a.dat"), Path("missing.dat")}) {
        int slot = 0;
        try {
            Sys_OpenForRead(path.c_str(), slot);
            FAIL() << "the open must be fatal";
        } catch (const FatalError& error) {
            EXPECT_STREQ(error.what(), "out of handles");
        }
    }
    EXPECT_THROW(Sys_OpenForWrite(Path("b.dat").c_str()), FatalError);
    EXPECT_FALSE(fs::exists(Path("b.dat")));  // the slot is looked for before the file is touched

    // Slots count from 1, so open[41] is slot 42, and the next open must fill that gap. The loop
    // below closes the reopened slot 42 with the others.
    Sys_CloseFile(open[41]);
    int slot = 0;
    EXPECT_EQ(Sys_OpenForRead(Path("a.dat").c_str(), slot), 10);
    EXPECT_EQ(slot, 42);
    for (int s : open) Sys_CloseFile(s);
    EXPECT_EQ(Sys_OpenSlotCount(), 0);
}

TEST_F(Files, MissingFilesTakeNoSlotAndFailedWritesAreFatal) {
    int slot = 0;
    EXPECT_EQ(Sys_OpenForRead(Path("none.dat").c_str(), slot), -1);
    // A missing file is an ordinary result: the length and the slot are both -1, and nothing needs
    // closing.
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(Sys_OpenSlotCount(), 0);

    const std::string bad = Path("no/such/folder/out.dat");
    // The Try form reports the same failure as -1 where Sys_OpenForWrite throws.
    EXPECT_EQ(Sys_TryOpenForWrite(bad.c_str()), -1);
    try {
        Sys_OpenForWrite(bad.c_str());
        FAIL() << "the open must be fatal";
    } catch (const FatalError& error) {
        // The message ends in the system's text for the failed open, so the error number must
        // survive until the message is built.
        EXPECT_EQ(std::string(error.what()), "Error opening " + bad + ": No such file or directory");
    }
    // Neither failed open may keep the slot it looked up, or repeated failures would use up the
    // table.
    EXPECT_EQ(Sys_OpenSlotCount(), 0);
}

TEST_F(Files, SlotsReadWriteAndSeek) {
    const int out = Sys_OpenForWrite(Path("data.bin").c_str());
    ASSERT_GT(out, 0);
    EXPECT_EQ(Sys_WriteFile(out, "abcdef", 6), 6);
    EXPECT_NE(Sys_SlotStream(out), nullptr);
    Sys_CloseFile(out);
    EXPECT_EQ(Sys_SlotStream(out), nullptr);

    int in = 0;
    ASSERT_EQ(Sys_OpenForRead(Path("DATA.BIN").c_str(), in), 6);
    // The position counts from the start of the file, so 4 leaves "ef".
    Sys_SeekFile(in, 4);
    char tail[3] = {};
    EXPECT_EQ(Sys_ReadFile(in, tail, 2), 2);
    EXPECT_STREQ(tail, "ef");
    EXPECT_EQ(Sys_ReadFile(in, tail, 2), 0);
    Sys_CloseFile(in);
    // Slots that are not open do nothing.
    EXPECT_EQ(Sys_ReadFile(in, tail, 2), 0);
    // Slots 0 and kMaxFileSlots lie just outside the usable range and must be ignored like closed
    // ones.
    EXPECT_EQ(Sys_WriteFile(0, "x", 1), 0);
    Sys_CloseFile(kMaxFileSlots);
}

TEST_F(Files, ReplaceFileSwapsInTheNewText) {
    Write("Config.cfg", "old");
    // The replacement is a new file renamed over the old one, so the old file's mode has to be
    // carried over to it.
    chmod(Path("Config.cfg").c_str(), 0640);
    ASSERT_TRUE(Sys_ReplaceFile(Path("config.cfg").c_str(), "new text", 8));
    EXPECT_EQ(Read("Config.cfg"), "new text");
    EXPECT_FALSE(fs::exists(Path("Config.cfg.tmp")));
    // The replacement went to the name on the disk; a second file in the asked spelling would mean
    // the lookup was skipped.
    EXPECT_FALSE(fs::exists(Path("config.cfg")));
    struct stat info;
    ASSERT_EQ(stat(Path("Config.cfg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // With no file there yet and a length of zero, an empty file is still created.
    ASSERT_TRUE(Sys_ReplaceFile(Path("fresh.cfg").c_str(), "", 0));
    EXPECT_TRUE(fs::exists(Path("fresh.cfg")));
}

TEST_F(Files, ReplaceFileKeepsTheOldFileOnFailure) {
    // The temporary name is taken by a folder: nothing can be written beside the file.
    Write("a.cfg", "old a");
    fs::create_directories(Path("a.cfg.tmp"));
    std::string error;
    EXPECT_FALSE(Sys_ReplaceFile(Path("a.cfg").c_str(), "new", 3, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Read("a.cfg"), "old a");
    // Cleaning up after the failure must not remove something at the temporary name that the call
    // did not create.
    EXPECT_TRUE(fs::is_directory(Path("a.cfg.tmp")));

    // The target is a folder that holds files: the rename fails and the temporary file goes.
    Write("b.cfg/inside", "old b");
    error.clear();
    EXPECT_FALSE(Sys_ReplaceFile(Path("b.cfg").c_str(), "new", 3, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Read("b.cfg/inside"), "old b");
    EXPECT_FALSE(fs::exists(Path("b.cfg.tmp")));

    // A missing folder.
    EXPECT_FALSE(Sys_ReplaceFile(Path("none/c.cfg").c_str(), "new", 3));
}

// A writer killed at any moment of a replacement leaves the file whole: old or new, never a
// part. The kills are spread over two replacements' time, so that they fall while the new text
// is being written, while it is flushed, and between the two.
TEST_F(Files, ReplaceFileKilledAnywhereLeavesOneWholeFile) {
    // The texts differ in every byte and in length, so a cut or mixed file equals neither. Six
    // megabytes make a replacement last long enough for kills to land inside it.
    const std::string first(6 << 20, 'o'), second((6 << 20) + 4093, 'n');
    const std::string path = Path("s0.sav");
    ASSERT_TRUE(Sys_ReplaceFile(path.c_str(), first.data(), first.size()));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Sys_ReplaceFile(path.c_str(), second.data(), second.size()));
    // One replacement is timed on this machine, so the kills can be spread to suit the speed of
    // its disk.
    const double one_write = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    constexpr int kKills = 40;
    int found_first = 0, found_second = 0, found_beside = 0;
    for (int kill_at = 0; kill_at < kKills; ++kill_at) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            const char go = 1;
            // The byte tells the parent that the child is running, so the time fork takes does not
            // count towards the delay. The child leaves with _exit, which skips the exit handlers
            // and buffered output inherited from the parent.
            if (write(ready[1], &go, 1) != 1) _exit(2);
            for (int n = 0;; ++n) {
                const std::string& text = n % 2 ? second : first;
                if (!Sys_ReplaceFile(path.c_str(), text.data(), text.size())) _exit(3);
            }
        }
        // With the parent's write end closed, a child that dies early makes the read return 0, and
        // the test fails instead of waiting forever.
        close(ready[1]);
        char go = 0;
        ASSERT_EQ(read(ready[0], &go, 1), 1);
        close(ready[0]);
        // The delays run from 0 to 39/20 of one replacement; kill 20 falls about where the first
        // ends and the second begins.
        std::this_thread::sleep_for(std::chrono::duration<double>(one_write * 2 * kill_at / kKills));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child loops until it is killed, so an ordinary exit means that the pipe write (2) or
        // a replacement (3) failed.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed with status " << WEXITSTATUS(status);

        const std::string now = Read("s0.sav");
        if (now == first) {
            ++found_first;
        } else if (now == second) {
            ++found_second;
        } else {
            ADD_FAILURE() << "after a kill at " << kill_at << " the file holds " << now.size()
                          << " bytes of neither";
        }
        // A temporary file left by a killed writer is not removed here, so the next child must be
        // able to replace the file in spite of it.
        if (fs::exists(path + ".tmp")) ++found_beside;
    }
    // Some kills caught the writer with the new text beside the file, and the replacements
    // went both ways between them.
    EXPECT_GT(found_beside, 0);
    // Each child writes the first text and then the second, so finding both shows that kills
    // landed on either side of a completed rename.
    EXPECT_GT(found_first, 0);
    EXPECT_GT(found_second, 0);
}

TEST(FileFolders, CurrentFolder) {
    const std::string here = Sys_CurrentFolder();
    EXPECT_FALSE(here.empty());
    EXPECT_EQ(fs::path(here), fs::current_path());
}

}  // namespace
