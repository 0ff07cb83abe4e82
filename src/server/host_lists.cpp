// The demo loop, the file listings, the settings files and the trigger commands.
#include "server/host_lists.h"

#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"
#include "os/files.h"
#include "os/terminal.h"
#include "server/host_commands.h"
#include "server/server.h"
#include "server/vm/edict.h"
#include "server/vm/extension_fields.h"
#include "server/vm/interpreter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

// Backs a group of console commands that control the demo loop, list files, save settings as
// config text and fire map triggers by name. The demo commands share the next-demo number in this
// object, where -1 means the loop is stopped, and they act on playback through optional hooks that
// are tested before each call. The file listings gather names into a vector and pass through one
// column printer. The save commands build their whole text in memory before handing it over in a
// single write. The trigger commands walk the server's entities and need a running server whose
// program has a targetname field.
demo_loop_t host_demoloop;

namespace {

constexpr int kListingCellWidth = 16;
constexpr int kListingColumns = 3;
constexpr int kExtraMapCellWidth = 18;
// Each slot number is written as a single digit, so this cannot exceed 10 without changing how the
// menu names are built.
constexpr int kMenuSlots = 10;

// The console's line-drawing characters: left end, middle, right end.
constexpr char kLineLeft = 29;
constexpr char kLineMiddle = 30;
constexpr char kLineRight = 31;

// The argument counts the middle characters alone: 26 gives a rule of 28 characters with its two
// ends.
std::string Rule(int middle) {
    std::string rule(1, kLineLeft);
    rule.append(static_cast<std::size_t>(middle), kLineMiddle);
    rule += kLineRight;
    return rule;
}

void PrintHeader(const char* title, int middle) {
    const std::string text = std::string("\n\n") + title + " " + Rule(middle) + "\n\n";
    Con_WriteText(text.c_str());
}

void PrintNames(const std::vector<std::string>& names) {
    std::vector<const char*> pointers;
    // The pointers borrow the strings' storage, so the vector of names must stay unchanged until
    // the listing is printed.
    for (const std::string& name : names) pointers.push_back(name.c_str());
    Host_PrintListing(pointers.data(), static_cast<int>(pointers.size()));
}

std::vector<std::string> GameMaps() {
    return Sys_ListFiles((std::string(com_gamedir) + "/maps").c_str(), "*.bsp");
}

// Settings lines of a map: each variable with the layout of its own line.
const struct {
    const char* name;
    const char* gap;
} kMapSettings[] = {
    {"gl_fogenable", "\t\t"},   {"gl_fogred", "\t\t\t"},    {"gl_foggreen", "\t\t"},
    {"gl_fogblue", "\t\t\t"},   {"gl_fogstart", "\t\t"},    {"gl_fogend", "\t\t\t"},
    {"r_wateralpha", "\t\t"},   {"sv_skyvalue", "\t\t"},    {"sv_skydim", "\t\t\t"},
    {"sv_skyspeedscale", "\t"}, {"sv_skyflattern", "\t\t"}, {"r_autolava", "\t\t"},
    {"r_autotele", "\t\t"},     {"r_autosnow", "\t\t"},     {"r_autorain", "\t\t"},
    {"r_autometeor", "\t"},     {"r_autofogwater", "\t"},   {"r_autobubbleglobal", "\t"},
    {"r_autolightday", "\t"},   {"r_autozing", "\t\t"},     {"r_autofluor", "\t"},
    {"r_autosteam", "  "},      {"gl_sun", "\t\t\t"},       {"gl_sun_x", "\t\t"},
    {"gl_sun_y", "\t\t"},       {"gl_sun_z", "\t\t"},
};

// A variable's text for a quoted value: a double quote inside would end the value early.
std::string QuotableText(const char* name) {
    std::string text = Cvar_TextOf(name);
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    return text;
}

// The entity's targetname, or null when it has none.
const char* TargetName(const edict* ent) {
    // A freed entity's fields may still hold old values, so it is ruled out before its name is
    // read.
    if (ent->free) return nullptr;
    // The stored offset counts bytes and fields are addressed as 4-byte words, so an offset of 420
    // reads field 105.
    const int value = ent->get_int(static_cast<EntityField>(pr_ext.targetname / 4));
    if (!value) return nullptr;
    const char* name = PR_StringOrNull(value);
    return name && name[0] ? name : nullptr;
}

// The offset check matters as much as the other two: an offset of 0 would make TargetName read
// field 0 as if it were a name.
bool TriggersAvailable() {
    return sv.active && pr_edicts.base && pr_ext.targetname > 0;
}

}  // namespace

void Host_StartdemosCmd() {
    if (sys_dedicated) {
        // A dedicated server plays no demos, so it queues the start map instead, unless a map is
        // already running.
        if (!sv.active) Cbuf_AddText("map start\n");
        return;
    }
    // Argument 0 is the command itself, so "startdemos a b" gives a count of 2.
    int count = Cmd_ArgCount() - 1;
    if (count > kMaxDemos) {
        Con_Write("Max %i demos in demoloop\n", kMaxDemos);
        count = kMaxDemos;
    }
    Con_Write("\n%i demo(s) in loop\n", count);
    // Slots past the new list are emptied, so that the loop wraps after the last new name.
    for (int i = 0; i < kMaxDemos; ++i)
        Com_StrCopyTo(host_demoloop.names[i], i < count ? Cmd_ArgAt(i + 1) : "");

    // Playback begins at once only when no server is active, the loop has not been stopped and no
    // demo is playing. Otherwise the names are still stored but the loop is marked stopped, and
    // Host_DemosCmd can restart it later.
    if (!sv.active && host_demoloop.next != -1 && !Host_DemoPlayback()) {
        host_demoloop.next = 0;
        if (hostcmd_hooks.play_next_demo) hostcmd_hooks.play_next_demo();
    } else {
        host_demoloop.next = -1;
    }
}

void Host_DemosCmd() {
    if (sys_dedicated) return;
    // A stopped loop resumes from slot 1; a loop that was not stopped keeps its position.
    if (host_demoloop.next == -1) host_demoloop.next = 1;
    Host_DisconnectLocal();
    if (hostcmd_hooks.play_next_demo) hostcmd_hooks.play_next_demo();
}

void Host_StopdemoCmd() {
    // Without this check the command would also drop a connection to a live game.
    if (sys_dedicated || !Host_DemoPlayback()) return;
    if (hostcmd_hooks.end_demo_playback) hostcmd_hooks.end_demo_playback();
    Host_DropClientConnection();
}

void Host_PrintListing(const char* const* names, int count) {
    for (int i = 0; i < count; ++i) {
        std::string cell = names[i];
        // Indexes 2, 5, 8 and so on end a row and need no padding. In the other columns a
        // 5-character name gets 11 blanks, while a name of 16 or more is written whole with none
        // added.
        if (i % kListingColumns == kListingColumns - 1)
            cell += '\n';
        else if (cell.size() < static_cast<std::size_t>(kListingCellWidth))
            cell.append(kListingCellWidth - cell.size(), ' ');
        Con_WriteText(cell.c_str());
    }
    // Closes a partly filled row; an empty list prints just this newline.
    Con_WriteText("\n");
}

void Host_MaplistCmd() {
    PrintHeader("Map List", 26);
    PrintNames(GameMaps());
}

void Host_ModlistCmd() {
    PrintHeader("Directories", 25);
    // The base folder is where the game folders live, wherever the program was started from.
    std::vector<std::string> names = Sys_ListFolders(com_basedir, "*.");
    for (const std::string& file : Sys_ListFiles(com_basedir, "*.")) names.push_back(file);
    // Folders and files arrive as two separate lists, and sorting merges them into one order that
    // ignores case. The casts are needed because tolower is undefined for negative char values.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    });
    PrintNames(names);
}

void Host_CfglistCmd() {
    PrintHeader("Cfg", 25);
    PrintNames(Sys_ListFiles(".", "*.cfg"));
}

void Host_DemlistCmd() {
    PrintHeader("Dem List", 26);
    PrintNames(Sys_ListFiles(com_gamedir, "*.dem"));
}

void Host_HrCmd() {
    Con_WriteText((Rule(26) + "\n").c_str());
}

void Host_MapsCmd() {
    const int count = hostcmd_hooks.extra_map_count ? hostcmd_hooks.extra_map_count() : 0;
    std::string previous;
    for (int i = 0; i < count; ++i) {
        const char* name = hostcmd_hooks.extra_map_name ? hostcmd_hooks.extra_map_name(i) : "";
        if (!name) name = "";
        if (i % kListingColumns == 0) {
            Con_Write("\n %s ", name);
        } else {
            std::string cell;
            // Names are written without trailing blanks, so the gap is made up here from the
            // length of the previous name: after a 5-character name, 13 blanks come first.
            if (previous.size() < static_cast<std::size_t>(kExtraMapCellWidth))
                cell.append(kExtraMapCellWidth - previous.size(), ' ');
            cell += name;
            Con_WriteText(cell.c_str());
        }
        previous = name;
    }
    Con_Write("\nFound %i extra maps\n", count);
    PrintNames(GameMaps());
    Con_Write("\nFound %i extra maps in %s\n", count, com_gamedir);
}

void Host_SaveMapCfgCmd() {
    if (!sv.active) {
        Con_Write("No map loaded.\n");
        return;
    }
    const std::string path = std::string(com_gamedir) + "/maps/cfgs/" + sv.name + ".cfg";
    Con_Write("%s--\n", path.c_str());
    std::string text = "// Autogenerated\n";
    for (const auto& setting : kMapSettings) {
        text += setting.name;
        text += setting.gap;
        text += Cvar_TextOf(setting.name);
        text += '\n';
    }
    const char* sky = hostcmd_hooks.sky_name ? hostcmd_hooks.sky_name() : nullptr;
    // The line is left out when there is no renderer hook or no loaded sky.
    if (sky && sky[0]) text += std::string("loadsky ") + sky + "\n";
    // Comes last so that the user's own file runs after the saved values and can override them.
    text += std::string("exec  ") + sv.name + ".user.cfg\n";
    if (!Com_ReplaceFile(path.c_str(), text.data(), text.size())) {
        Con_Write("\nCouldn't save map settings.\n");
        return;
    }
    Con_Write("\nSaved map settings.\n");
}

void Host_SaveMenuCfgCmd() {
    const std::string path = std::string(com_gamedir) + "/" + sv.name + ".txt";
    Con_Write("%s--\n", path.c_str());
    std::string text = "// Autogenerated\n\n menu_mode 1\n menu_clear\n";
    for (int i = 0; i < kMenuSlots; ++i) {
        const std::string digit(1, static_cast<char>('0' + i));
        // Values are quoted because they may contain spaces; a value of a"b is saved as ab.
        text += "menu_" + digit + "\t\"" + QuotableText(("menu_" + digit).c_str()) + "\"\n";
        text += "xmenu_" + digit + "\t\"" + QuotableText(("xmenu_" + digit).c_str()) + "\"\n";
    }
    text += "menu_items\t\"" + QuotableText("menu_items") + "\"\n";
    text += "menu_select\t\"" + QuotableText("menu_select") + "\"\n";
    text += "menu_image\t\"" + QuotableText("menu_image") + "\"\n";
    if (!Com_ReplaceFile(path.c_str(), text.data(), text.size())) {
        Con_Write("\nCouldn't save menu settings.\n");
        return;
    }
    Con_Write("\nSaved menu settings.\n");
}

void Host_TriggerCmd() {
    if (!TriggersAvailable()) return;
    if (Cmd_ArgCount() != 2) {
        Con_Write("usage: trigger <trig> \n");
        return;
    }
    // Kept as a copy, so the comparison does not depend on the command's arguments while touch
    // functions run.
    const std::string wanted = Cmd_ArgAt(1);
    // Touch functions may free or spawn entities: the count is read again each time round.
    for (int n = svs.maxclients + 1; n < pr_edicts.count; ++n) {
        edict* ent = EDICT_NUM(n);
        const char* name = TargetName(ent);
        if (!name || std::strcmp(name, wanted.c_str()) != 0) continue;
        // Copied before the touch function runs, since that may free the entity or change its name
        // before the message is printed.
        const std::string shown = name;
        const bool serving = host_client && host_client->active && served_player;
        // The touch function sees the served player as self, or the world when no active client is
        // being served. It is set again for each match because program code can change it.
        PR_GlobalInt(GlobalWord::Self) = serving ? EDICT_TO_PROG(served_player) : 0;
        const int touch = ent->get_int(EntityField::Touch);
        if (touch) {
            PR_ExecuteProgram(touch);
            Con_Write("%d:%s Touch!\n", n, shown.c_str());
        } else {
            Con_Write("%d:%s\n", n, shown.c_str());
        }
    }
}

void Host_TriggerListCmd() {
    if (!TriggersAvailable()) return;
    // Starts at 0, so unlike Host_TriggerCmd it also covers the world and the client slots.
    for (int n = 0; n < pr_edicts.count; ++n) {
        const char* name = TargetName(EDICT_NUM(n));
        if (name) Con_Write("%d:%s\n", n, name);
    }
}
