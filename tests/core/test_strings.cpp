/*
 * Checks the string helpers: bounded copies, comparisons, path cutting and printf-style
 * formatting. Most tests run a table of inputs and expected results, with the edge cases as rows.
 * The copying routines write into a caller's buffer and cut to its size, whereas Com_Format
 * returns pointers into a small set of shared buffers that later calls reuse.
 */
#include "core/strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// With a count of 3, "ab" gets its terminator inside the count, "abc" gets none, and "abcd" is cut
// and terminated at index 3. A destination therefore needs count + 1 bytes, and a source of
// exactly count characters leaves it unterminated.
TEST(Strings, CopyNTerminatesOnlyWhenTheSourceIsNotExactlyCount) {
    const struct {
        const char* source;
        const char* expected;  // bytes 0..3 of the destination, '#' where nothing was written
    } cases[] = {
        {"ab", "ab\0#"},
        {"abc", "abc#"},
        {"abcd", "abc\0"},
    };
    for (const auto& c : cases) {
        char destination[5] = "####";
        Com_StrCopyN(destination, c.source, 3);
        // Both sides are built with an explicit length of 4, because a plain C string comparison
        // would stop at the first zero and miss the bytes after it.
        EXPECT_EQ(std::string(destination, 4), std::string(c.expected, 4)) << c.source;
    }
}

TEST(Strings, CopyBoundedCutsAndTerminates) {
    char small[4] = "xyz";
    Com_StrCopyTo(small, "abcdef");
    EXPECT_STREQ(small, "abc");
    Com_StrCopyTo(small, "ab");
    EXPECT_STREQ(small, "ab");
    Com_StrCopyTo(small, nullptr);
    EXPECT_STREQ(small, "");
    char untouched = 'q';
    // A size of 0 leaves no room even for the terminator, so nothing may be written.
    Com_StrCopyBounded(&untouched, "abc", 0);
    EXPECT_EQ(untouched, 'q');
}

TEST(Strings, Comparisons) {
    // Unequal strings give exactly -1 in these rows, not a byte difference. '[' and '{' are 32
    // apart, just like a letter's two cases, so folding must test for letters first. A count of 0
    // compares nothing and finds the strings equal.
    const struct {
        const char* a;
        const char* b;
        int count;  // for the counted forms
        int exact, exact_n, nocase, nocase_n;
    } cases[] = {
        {"abc", "abc", 3, 0, 0, 0, 0},    {"abc", "abd", 2, -1, 0, -1, 0},
        {"ab", "abc", 5, -1, -1, -1, -1}, {"ab", "ab", 10, 0, 0, 0, 0},   // stops at the common terminator
        {"MAP", "map", 3, -1, -1, 0, 0},  {"[", "{", 1, -1, -1, -1, -1},  // only a-z have a case
        {"x", "y", 0, -1, 0, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(Com_StrCompare(c.a, c.b), c.exact);
        EXPECT_EQ(Com_StrCompareN(c.a, c.b, c.count), c.exact_n);
        EXPECT_EQ(Com_StrCompareNoCase(c.a, c.b), c.nocase);
        EXPECT_EQ(Com_StrCompareNoCaseN(c.a, c.b, c.count), c.nocase_n);
    }
}

TEST(Strings, FindLastAndCopyBytes) {
    const char* text = "a/b/c";
    EXPECT_EQ(Com_StrFindLast(text, '/'), text + 3);
    EXPECT_EQ(Com_StrFindLast(text, 'z'), nullptr);
    char buffer[9] = "12345678";
    // A plain forward copy would read bytes it had already overwritten and give "12121278".
    Com_CopyBytes(buffer + 2, buffer, 4);  // overlapping
    EXPECT_STREQ(buffer, "12123478");
}

TEST(Strings, PathRoutines) {
    // The routines split differently. The tail starts after the last slash of either kind. The cut
    // is made at the first dot after the last '/', so "models/a.b.mdl" gives "models/a". The base
    // name runs from the last '/' to the last dot, giving "a.b", and becomes "?model?" when there
    // is no dot or nothing before it.
    const struct {
        const char* path;
        const char* tail;
        const char* cut;
        const char* base;
    } cases[] = {
        {"progs/player.mdl", "player.mdl", "progs/player", "player"},
        {"x.mdl", "x.mdl", "x", "x"},
        {"maps/start", "start", "maps/start", "?model?"},
        {"", "", "", "?model?"},
        {"maps/.mdl", ".mdl", "maps/", "?model?"},
        {"a\\b/c.d\\e.f", "e.f", "a\\b/c", "c.d\\e"},
        {"models/a.b.mdl", "a.b.mdl", "models/a", "a.b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(Com_PathTail(c.path), c.tail);
        char out[64];
        Com_CutExtension(c.path, out, sizeof out);
        EXPECT_STREQ(out, c.cut);
        Com_BaseName(c.path, out, sizeof out);
        EXPECT_STREQ(out, c.base);
    }
    // Four bytes hold three characters and the terminator.
    char small[4];
    Com_BaseName("progs/player.mdl", small, sizeof small);
    EXPECT_STREQ(small, "pla");
    Com_CutExtension("progs/player.mdl", small, sizeof small);
    EXPECT_STREQ(small, "pro");
}

TEST(Strings, EnsureExtension) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"demo1", "demo1.dem"}, {"demo1.dem", "demo1.dem"}, {"my.demos/demo1", "my.demos/demo1.dem"},
        {".dem", ".dem.dem"},  // the first character is never looked at
        {"", ".dem"},
    };
    for (const auto& c : cases) {
        char path[32];
        Com_StrCopyTo(path, c.path);
        Com_EnsureExtension(path, ".dem", sizeof path);
        EXPECT_STREQ(path, c.expected) << c.path;
    }
    // Six characters and the terminator leave room for one more, so just the dot is added.
    char tight[8] = "abcdef";
    Com_EnsureExtension(tight, ".dem", sizeof tight);
    EXPECT_STREQ(tight, "abcdef.");
}

TEST(Strings, FormatRingHoldsEightResults) {
    const char* results[9];
    for (int i = 0; i < 9; ++i) results[i] = Com_Format("call %d", i);
    // Starts at 1 because the ninth call has already overwritten the text that results[0] points
    // to. A caller must copy a result it needs beyond seven further calls.
    for (int i = 1; i < 9; ++i) EXPECT_EQ(std::string(results[i]), "call " + std::to_string(i));
    EXPECT_EQ(results[0], results[8]);  // the ninth call reuses the first buffer
    const std::string long_text(5000, 'z');
    EXPECT_EQ(std::strlen(Com_Format("%s", long_text.c_str())), 1023u);
}

TEST(Strings, FormatTextKeepsWhatItsBufferWouldHold) {
    const struct {
        std::size_t limit;
        // The limit counts the terminator, as a buffer size does: the text has 9 characters, so 10
        // keeps it whole and 9 keeps 8. A limit of 0 means no limit.
        const char* expected;
    } cases[] = {{0, "abc 12345"}, {10, "abc 12345"}, {9, "abc 1234"}, {4, "abc"}, {1, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(Com_FormatText(c.limit, "%s %d", "abc", 12345), c.expected) << c.limit;
    // Like a C string, the text ends at a NUL an argument puts in.
    EXPECT_EQ(Com_FormatText(0, "ab%cde", 0), "ab");
    const std::string long_text(70000, 'z');
    EXPECT_EQ(Com_FormatText(0, "%s!", long_text.c_str()), long_text + "!");
}

}  // namespace
