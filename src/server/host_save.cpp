// Save games. A save is text: the version, a one-token comment, slot 0's spawn parameters, the
// skill, the map, the level time, the light styles, the program's saved globals as one block and
// one block per entity. A load reads and checks the whole file before it ends the running game.
#include "server/host_save.h"

#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/strings.h"
#include "core/token.h"
#include "net/protocol.h"
#include "os/files.h"
#include "os/terminal.h"
#include "server/host_commands.h"
#include "server/server.h"
#include "server/sv_clients.h"
#include "server/sv_main.h"
#include "server/vm/edict.h"
#include "server/vm/edict_text.h"
#include "server/world.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kCommentKillsAt = 22;   // the kill counts overwrite the title from here
constexpr int kMaxBlockSize = 32768;  // one block of the file, with its braces
constexpr float kSkillRounding = 0.1f;
constexpr const char* kEmptyLightStyle = "m";

// The save form of a string may itself hold a double quote, which would end the value early
// and throw the rest of the file out of step: each value keeps its quotes at its two ends only.
void KeepValueQuotes(std::string& block) {
    std::string out;
    out.reserve(block.size());
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find('\n', start);
        if (end == std::string::npos) end = block.size();
        std::string line = block.substr(start, end - start);
        // A pair line reads: quote, key, quote, blank, quote, value, quote.
        const std::size_t key_end = line.size() > 1 && line[0] == '"' ? line.find('"', 1) : std::string::npos;
        if (key_end != std::string::npos && key_end + 2 < line.size() && line.back() == '"') {
            for (std::size_t i = key_end + 3; i + 1 < line.size(); ++i)
                if (line[i] == '"') line[i] = '\'';
        }
        out += line;
        if (end < block.size()) out += '\n';
        start = end + 1;
    }
    block.swap(out);
}

// Reads the file as fscanf would: numbers and blank-separated words, blanks skipped before each.
struct SaveReader {
    const char* p;

    void skip_blanks() {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    }
    bool integer(int& out) {
        skip_blanks();
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(p, &end, 0);
        if (end == p || errno) return false;
        out = static_cast<int>(value);
        p = end;
        return true;
    }
    bool number(float& out) {
        skip_blanks();
        char* end = nullptr;
        const float value = std::strtof(p, &end);
        if (end == p) return false;
        out = value;
        p = end;
        return true;
    }
    bool word(std::string& out) {
        skip_blanks();
        const char* start = p;
        while (*p && !(*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')) ++p;
        if (p == start) return false;
        out.assign(start, p);
        return true;
    }
};

struct LoadedSave {
    float spawn_parms[kNumSpawnParms];
    float skill = 0;
    std::string map;
    float time = 0;
    std::string lightstyles[kMaxLightStyleSlots];
    std::vector<std::string> blocks;  // each from its opening brace to its closing one
};

// Splits the text after the header into brace blocks. A closing brace inside a quoted value or a
// comment does not end a block. Returns an empty text, or what is wrong.
std::string SplitBlocks(const char* p, std::vector<std::string>& blocks) {
    for (;;) {
        // Blanks and comments between blocks.
        for (;;) {
            while (*p && static_cast<unsigned char>(*p) <= ' ') ++p;
            if (p[0] == '/' && p[1] == '/') {
                while (*p && *p != '\n') ++p;
                continue;
            }
            break;
        }
        if (!*p) return "";
        if (*p != '{') return "First token isn't a brace";
        const char* start = p++;
        bool quoted = false;
        for (;; ++p) {
            if (!*p) return "the file ends inside a block";
            if (quoted) {
                if (*p == '"') quoted = false;
            } else if (*p == '"') {
                quoted = true;
            } else if (p[0] == '/' && p[1] == '/') {
                while (p[1] && p[1] != '\n') ++p;
            } else if (*p == '}') {
                break;
            }
        }
        ++p;
        if (p - start >= kMaxBlockSize) return "Loadgame buffer overflow";
        blocks.emplace_back(start, p);
        // The saved globals come first, then at most one block per entity.
        if (static_cast<int>(blocks.size()) > kMaxEdicts + 1) return "too many entities";
    }
}

// Whether every key of a block has a value, read with the tokenizer of the entity text parser,
// which ends the program on a key that runs into the closing brace: a save is checked whole
// before the running game ends.
bool KeysHaveValues(const std::string& block) {
    const char* text = block.c_str() + 1;  // after the opening brace
    for (;;) {
        text = Com_NextToken(text);
        if (com_token[0] == '}' && !com_token_quoted) return true;
        if (!text) return false;
        text = Com_NextToken(text);
        if (!text || (com_token[0] == '}' && !com_token_quoted)) return false;
    }
}

// Reads and checks the whole save. Returns an empty text, or what is wrong.
std::string ParseSave(const std::string& file, LoadedSave& save, int& version) {
    // A zero byte ends the file.
    SaveReader in{file.c_str()};
    if (!in.integer(version)) return "no version";
    if (version != kSaveVersion) return "";
    std::string comment;
    if (!in.word(comment)) return "the header is cut short";
    for (float& parm : save.spawn_parms)
        if (!in.number(parm)) return "the header is cut short";
    if (!in.number(save.skill) || !in.word(save.map) || !in.number(save.time))
        return "the header is cut short";
    if (save.map.size() >= static_cast<std::size_t>(kLevelNameSize)) return "the map name is too long";
    for (std::string& style : save.lightstyles)
        if (!in.word(style)) return "the light styles are cut short";
    const std::string fault = SplitBlocks(in.p, save.blocks);
    if (!fault.empty()) return fault;
    if (save.blocks.size() < 2) return "no entities";
    for (const std::string& block : save.blocks)
        if (!KeysHaveValues(block)) return "a key without a value";
    return "";
}

// The save's text: a file read whole, up to its first 0 byte.
bool ReadSaveText(const std::string& path, std::string& out) {
    if (!Sys_ReadWholeFile(path.c_str(), out)) return false;
    const std::size_t zero = out.find('\0');
    if (zero != std::string::npos) out.resize(zero);
    return true;
}

// Ends the local client's game and the server, as the client's "disconnect" does.
void EndRunningGame() {
    Host_DisconnectLocal();
}

void RestoreLevel(const LoadedSave& save) {
    sv.paused = 1;
    sv.loadgame = 1;
    for (int i = 0; i < kMaxLightStyleSlots; ++i) {
        const std::string& style = save.lightstyles[i];
        char* copy = static_cast<char*>(Hunk_AllocName(static_cast<int>(style.size()) + 1, "lightstyles"));
        std::memcpy(copy, style.c_str(), style.size() + 1);
        sv.lightstyles[i] = copy;
    }
    // The fresh spawn's entities leave the world; only those the save holds come back into it.
    for (int n = 0; n < pr_edicts.count; ++n) SV_UnlinkEntity(EDICT_NUM(n));

    ProgsetScope main_program(&pr_progs);
    ED_ParseGlobals(save.blocks[0].c_str() + 1);
    const int entities = static_cast<int>(save.blocks.size()) - 1;
    for (int n = 0; n < entities; ++n) {
        edict* ent = EDICT_NUM(n);
        if (pr_edicts.count <= n) pr_edicts.count = n + 1;
        ent->clear_fields();
        ent->free = 0;
        ED_ParseEdictAt(save.blocks[static_cast<std::size_t>(n) + 1].c_str() + 1, ent);
        if (!ent->free) SV_LinkEntity(ent, false);
    }
    pr_edicts.count = entities;
    sv.num_edicts = entities;
    sv.time = save.time;
}

}  // namespace

std::string Host_SaveComment(const char* title, int killed, int total) {
    char comment[kSaveCommentSize + 1];
    std::memset(comment, ' ', kSaveCommentSize);
    comment[kSaveCommentSize] = '\0';
    const std::size_t title_length = title ? std::strlen(title) : 0;
    std::memcpy(comment, title ? title : "",
                title_length < kSaveCommentSize ? title_length : kSaveCommentSize);
    char kills[32];
    const int length = std::snprintf(kills, sizeof kills, "kills:%3i/%3i", killed, total);
    const int room = kSaveCommentSize - kCommentKillsAt;
    std::memcpy(comment + kCommentKillsAt, kills, static_cast<std::size_t>(length < room ? length : room));
    for (char& c : comment)
        if (c == ' ') c = '_';
    comment[kSaveCommentSize] = '\0';
    // A title may hold other blanks (tabs, line ends) that would split the token.
    for (int i = 0; i < kSaveCommentSize; ++i)
        if (static_cast<unsigned char>(comment[i]) < ' ') comment[i] = '_';
    return comment;
}

std::string Host_SavePath(const char* name) {
    char path[1024];
    std::snprintf(path, sizeof path, "%s/%s", com_gamedir, name);
    Com_EnsureExtension(path, ".sav", sizeof path);
    return path;
}

void Host_SavegameCmd() {
    if (Cmd_Source() != CmdSource::Command) return;
    if (!sv.active) {
        Con_Write("Not playing a local game.\n");
        return;
    }
    if (hostcmd_hooks.intermission && hostcmd_hooks.intermission()) {
        Con_Write("Can't save in intermission.\n");
        return;
    }
    if (svs.maxclients != 1) {
        Con_Write("Can't save multiplayer games.\n");
        return;
    }
    if (Cmd_ArgCount() != 2) {
        Con_Write("save <savename> : save a game\n");
        return;
    }
    if (std::strstr(Cmd_ArgAt(1), "..")) {
        Con_Write("Relative pathnames are not allowed.\n");
        return;
    }
    for (int slot = 0; slot < svs.maxclients; ++slot) {
        const svclient& client = svs.clients[slot];
        if (client.active && client.player && client.player->get_float(EntityField::Health) <= 0) {
            Con_Write("Can't savegame with a dead player\n");
            return;
        }
    }
    ProgsetScope main_program(&pr_progs);

    const std::string path = Host_SavePath(Cmd_ArgAt(1));
    Con_Write("Saving game to %s...\n", path.c_str());

    const char* title = hostcmd_hooks.level_title ? hostcmd_hooks.level_title() : "";
    const int killed = hostcmd_hooks.stat ? hostcmd_hooks.stat(Stat::Monsters) : 0;
    const int total = hostcmd_hooks.stat ? hostcmd_hooks.stat(Stat::TotalMonsters) : 0;

    std::string text;
    char line[256];
    std::snprintf(line, sizeof line, "%i\n", kSaveVersion);
    text += line;
    text += Host_SaveComment(title, killed, total) + "\n";
    for (float parm : svs.clients[0].spawn_parms) {
        std::snprintf(line, sizeof line, "%f\n", parm);
        text += line;
    }
    std::snprintf(line, sizeof line, "%d\n", static_cast<int>(skill.value));
    text += line;
    text += std::string(sv.name) + "\n";
    std::snprintf(line, sizeof line, "%f\n", sv.time);
    text += line;
    for (const char* style : sv.lightstyles) {
        text += style && style[0] ? style : kEmptyLightStyle;
        text += '\n';
    }
    std::string block;
    ED_WriteGlobalsText(block);
    KeepValueQuotes(block);
    text += block;
    Con_Write("Num edicts %d\n", pr_edicts.count);
    for (int n = 0; n < pr_edicts.count; ++n) {
        block.clear();
        ED_WriteText(block, EDICT_NUM(n));
        KeepValueQuotes(block);
        text += block;
    }
    // The old save stays whole unless the new one is written completely.
    bool created = false;
    if (!Com_ReplaceFile(path.c_str(), text.data(), text.size(), &created)) {
        Con_Write(created ? "Cant close save file!\n" : "ERROR: couldn't open.\n");
        return;
    }
    Con_Write("done.\n");
}

void Host_LoadgameCmd() {
    if (Cmd_Source() != CmdSource::Command) return;
    if (Cmd_ArgCount() != 2) {
        Con_Write("load <savename> : load a game\n");
        return;
    }
    Host_StopDemoLoop();
    if (std::strstr(Cmd_ArgAt(1), "..")) {
        Con_Write("Relative pathnames are not allowed.\n");
        return;
    }
    const std::string path = Host_SavePath(Cmd_ArgAt(1));
    Con_Write("Loading game from %s...\n", path.c_str());

    std::string file;
    if (!ReadSaveText(path, file)) {
        Con_Write("ERROR: couldn't open.\n");
        return;
    }
    // Every check comes before the running game ends.
    LoadedSave save;
    int version = 0;
    const std::string fault = ParseSave(file, save, version);
    if (!fault.empty()) {
        Con_Write("Savegame %s is damaged: %s\n", path.c_str(), fault.c_str());
        return;
    }
    if (version != kSaveVersion) {
        Con_Write("Savegame is version %i, not %i\n", version, kSaveVersion);
        return;
    }

    const int current_skill = static_cast<int>(save.skill + kSkillRounding);
    Cvar_SetNumber("skill", static_cast<float>(current_skill));

    EndRunningGame();
    SpawnServer(save.map.c_str());
    if (!sv.active) {
        Con_Write("Couldn't load map\n");
        return;
    }
    RestoreLevel(save);
    for (int i = 0; i < kNumSpawnParms; ++i) svs.clients[0].spawn_parms[i] = save.spawn_parms[i];

    if (!sys_dedicated) {
        if (hostcmd_hooks.establish_connection) hostcmd_hooks.establish_connection("local");
        Host_ShowLoadingPlaque();
        Host_ResetSignon();
    }
    PR_CallNamedFunction("RestoreGame", &pr_progs);
}
