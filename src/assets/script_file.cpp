/*
 * Steps through script text by token and loads that text from disk or the search path; the
 * cursor's word and number both go through next, so each uses up one token.
 */
#include "assets/script_file.h"

#include "core/files.h"
#include "core/memory.h"
#include "core/token.h"
#include "os/files.h"

#include <limits>

bool scriptfile_cursor::next() {
    if (!rest) return false;
    rest = Com_NextToken(rest);
    // A null rest with text in com_token is the last token, which still counts; the call after it
    // returns false.
    if (!rest && !com_token[0]) return false;
    token = com_token;
    return true;
}

const std::string& scriptfile_cursor::word() {
    if (!next()) token.clear();
    return token;
}

double scriptfile_cursor::number() {
    return Com_ParseFloat(word().c_str());
}

bool ScriptFile_Is(const std::string& token, const char* keyword) {
    return Com_StrCompareNoCase(token.c_str(), keyword) == 0;
}

std::int32_t ScriptFile_Truncate(double value) {
    // Not-a-number fails both range tests below and would reach the cast, which is undefined for
    // it.
    if (!(value == value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

bool ScriptFile_Load(const char* name, std::string& text) {
    text.clear();
    const std::string path = FS_GamePath(name);
    if (!path.empty() && Sys_ReadWholeFile(path.c_str(), text) && !text.empty()) return true;
    {
        const HunkHighMark mark;
        const std::uint8_t* data = Com_LoadToTemp(name);
        // Copied while the mark is still in scope, as the string must outlast the temporary data.
        if (data) text.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(com_loadsize));
    }
    return !text.empty();
}
