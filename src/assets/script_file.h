// The reading that the texture and model script files share: tokens, keywords, numbers, the
// file itself and its "name { keyword values ... }" blocks.
#pragma once

#include "core/strings.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The tokens of a script text, one after another (the text must outlive the cursor).
struct scriptfile_cursor {
    const char* rest;
    std::string token;  // the last token read

    bool next();                // false at the end of the text
    const std::string& word();  // the next token, or "" at the end
    double number();            // the next token as a number, 0 at the end
};
// Keywords are compared without regard to case.
bool ScriptFile_Is(const std::string& token, const char* keyword);
// The integer part of a script number, kept inside the int32 range (0 for not-a-number).
std::int32_t ScriptFile_Truncate(double value);
// The whole text of a script file: "<game folder>/<name>" read directly, else `name` through
// the search path. False when neither opens or holds any text. Shared by both script readers.
bool ScriptFile_Load(const char* name, std::string& text);
// Reads the "name { keyword values ... }" blocks of a script text into entries 1.. of `table`
// (entry 0 stays the empty entry): a word outside a block names the entry, `open` sees the
// entry at its "{", and `keyword` reads each keyword inside the block with its values. Blocks
// past the table are read into a scratch entry and dropped; returns how many were.
template <typename Entry, std::size_t N, typename Open, typename Keyword>
int ScriptFile_ReadBlocks(const std::string& text, Entry (&table)[N], Open open, Keyword keyword) {
    static Entry overflow;  // static: entries may be too large for the stack
    overflow = Entry{};
    scriptfile_cursor in{text.c_str(), {}};
    std::size_t index = 1;
    int dropped = 0;
    bool in_block = false;
    auto current = [&]() -> Entry& { return index < N ? table[index] : overflow; };
    while (in.next()) {
        if (!in_block) {
            if (in.token == "{") {
                in_block = true;
                open(current());
            } else {
                Com_StrCopyTo(current().name, in.token.c_str());
            }
        } else if (in.token == "}") {
            in_block = false;
            if (index >= N) {
                ++dropped;
                overflow = Entry{};
            }
            ++index;
        } else {
            keyword(in, current());
        }
    }
    return dropped;
}
