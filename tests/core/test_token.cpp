/*
 * Checks the text tokenizer and the number parsers. Com_NextToken writes a token to the global
 * com_token and returns where to go on, or null when no token is left. A caller passes that
 * pointer back in and must use or copy com_token before the next call overwrites it. The parsers
 * take whole strings and accept malformed ones, stopping or yielding 0 instead of failing.
 */
#include "core/token.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The returned pointer ends the loop, not the token's text, so an empty quoted token is still
// collected.
std::vector<std::string> AllTokens(const char* text) {
    std::vector<std::string> tokens;
    while ((text = Com_NextToken(text))) tokens.emplace_back(com_token);
    return tokens;
}

struct TokenCase {
    const char* text;
    std::vector<std::string> tokens;
};

TEST(Token, SplitsText) {
    // Quotes and "//" are special just at the start of a token: a"b and x// stay whole. Braces,
    // parentheses, colon and apostrophe are tokens by themselves, even without blanks around them.
    const TokenCase cases[] = {
        {"bind x \"+attack; wait\"", {"bind", "x", "+attack; wait"}},
        {"a{b", {"a", "{", "b"}},
        {"// comment words\nx", {"x"}},
        {"/ a/b", {"/", "a/b"}},
        {"{}():'", {"{", "}", "(", ")", ":", "'"}},
        {"say a\"b c", {"say", "a\"b", "c"}},
        {"\"open to the end", {"open to the end"}},
        {"\"\" x", {"", "x"}},
        {"x// y\nz", {"x//", "y", "z"}},
        {"  \t\r\n  ", {}},
        {"a\xe9z b", {"a", "z", "b"}},  // bytes from 128 up separate words
        {"\"caf\xe9 au lait\"", {"caf\xe9 au lait"}},
    };
    for (const TokenCase& c : cases) EXPECT_EQ(AllTokens(c.text), c.tokens) << c.text;
}

TEST(Token, EndOfTextAndNull) {
    EXPECT_EQ(Com_NextToken(nullptr), nullptr);
    EXPECT_STREQ(com_token, "");
    const char* rest = Com_NextToken("word   ");
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(com_token, "word");
    EXPECT_EQ(Com_NextToken(rest), nullptr);
    EXPECT_STREQ(com_token, "");
    // An unterminated quote leaves the rest at the end of the text, so the next call ends.
    const char* open = "\"abc";
    rest = Com_NextToken(open);
    // One quote and three characters lead to offset 4, the terminating zero.
    EXPECT_EQ(rest, open + 4);
    EXPECT_EQ(Com_NextToken(rest), nullptr);
}

TEST(Token, LongTokensAreCutAndSkipped) {
    for (const bool quoted : {false, true}) {
        const std::string word(3000, 'w');
        // An overlong token keeps kTokenSize - 1 characters, and the rest is skipped, not returned
        // as a second token; "next" coming directly after it proves that.
        const std::string text = (quoted ? "\"" + word + "\"" : word) + " next";
        const char* rest = Com_NextToken(text.c_str());
        EXPECT_EQ(std::string(com_token), std::string(kTokenSize - 1, 'w'));
        rest = Com_NextToken(rest);
        EXPECT_STREQ(com_token, "next");
        EXPECT_EQ(Com_NextToken(rest), nullptr);
    }
}

TEST(Token, ParseInt) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"0x1F", 31},
        {"0Xff", 255},
        {"-12abc", -12},
        {"'A", 65},
        {"-'A", -65},
        {" 5", 0},
        {"", 0},
        {"-", 0},
        {"0x", 0},
        {"0x1g", 1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& c : cases) EXPECT_EQ(Com_ParseInt(c.text), c.value) << c.text;
}

TEST(Token, ParseFloat) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {" 2.5", 2.5}, {"-0x10", -16}, {"3.", 3},       {".5", 0.5}, {"'A", 65},       {"-1.25x", -1.25},
        {"", 0},       {"\t\n7", 7},   {"1.2.3", 12.3}, {"abc", 0},  {"0.001", 0.001},
    };
    for (const auto& c : cases) EXPECT_NEAR(Com_ParseFloat(c.text), c.value, 1e-12) << c.text;
}

// The entity-text form is plain blanks; the program's string form may carry its apostrophes.
TEST(Token, ParseVec3) {
    const struct {
        const char* text;
        bool skip_quotes;
        Vec3 value;
    } cases[] = {
        {"1 -2.5 3", false, {1, -2.5f, 3}}, {"1  2 3", false, {1, 2, 3}},
        {"4 5", false, {4, 5, 0}},          {"", false, {}},
        {"'1 2 3'", false, {0, 2, 3}},      {"'1 2 3'", true, {1, 2, 3}},
        {"  ' 7 8 9", true, {7, 8, 9}},
    };
    for (const auto& c : cases) EXPECT_EQ(Com_ParseVec3(c.text, c.skip_quotes), c.value) << c.text;
}

}  // namespace
