/*
 * Expands chat shorthand, runs aliases on game events and printed text, and names the place where
 * the player stands. Everything shares `tp`, which holds the triggers, the macros, the locations
 * and the last death. CL_ParseMacroString turns codes into text through PercentCode, DollarCode
 * and the macro list, which read the client state at the moment of the call. Location names go
 * from CL_LoadLocFile through ParseLocations into tp.locations, where NearestLocation searches
 * them for chat and for the place of death. CL_TeamplayStartup has to come first, because it
 * clears `tp` before it registers the macros.
 */
#include "client/teamplay.h"

#include "assets/collision.h"
#include "client/cl_main.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/host_clock.h"
#include "core/mathlib.h"
#include "core/memory.h"
#include "core/message.h"
#include "core/strings.h"
#include "net/protocol.h"
#include "os/error.h"
#include "render/render.h"
#include "server/server.h"

#include <cmath>
#include <cstdio>
#include <cstring>

teamplay_state_t tp;

namespace {

// The item masks the macros name; the active weapon is sent as its item's mask.
constexpr int kItemShotgun = ItemMask(ItemBit::Shotgun);
constexpr int kItemSuperShotgun = ItemMask(ItemBit::SuperShotgun);
constexpr int kItemNailgun = ItemMask(ItemBit::Nailgun);
constexpr int kItemSuperNailgun = ItemMask(ItemBit::SuperNailgun);
constexpr int kItemGrenadeLauncher = ItemMask(ItemBit::GrenadeLauncher);
constexpr int kItemRocketLauncher = ItemMask(ItemBit::RocketLauncher);
constexpr int kItemLightning = ItemMask(ItemBit::Lightning);
constexpr int kItemAxe = ItemMask(ItemBit::Axe);
constexpr int kItemGreenArmour = ItemMask(ItemBit::Armor1);
constexpr int kItemYellowArmour = ItemMask(ItemBit::Armor2);
constexpr int kItemRedArmour = ItemMask(ItemBit::Armor3);
constexpr int kItemRing = ItemMask(ItemBit::Invisibility);
constexpr int kItemPent = ItemMask(ItemBit::Invulnerability);
constexpr int kItemQuad = ItemMask(ItemBit::Quad);

// World units times this give the 1/8 units of the location table, so 100 becomes 800.
constexpr float kLocationScale = 8.0f;
constexpr float kLookDistance = 2000.0f;
constexpr const char* kNowhere = "somewhere";
constexpr const char* kNothing = "something";

// Not a valid index: test for it before using ammo_stat on cl.stats.
constexpr int kNoAmmo = -1;

// One weapon as WeaponRow and BestWeapon see it. The order of the rows in the table is itself
// data, since it ranks the weapons.
struct weapon_row {
    int item;
    const char* name;  // as the macros print it
    int ammo_stat;     // kNoAmmo: needs none
    int least_ammo;    // to count as the best weapon
};
// The weapons the macros name. The best weapon is the last row held with ammo enough, so the
// rocket launcher comes after the lightning gun.
constexpr weapon_row kWeapons[] = {
    {kItemAxe, "axe", kNoAmmo, 0},
    {kItemShotgun, "sg", Stat::Shells, 1},
    {kItemSuperShotgun, "ssg", Stat::Shells, 2},
    {kItemNailgun, "ng", Stat::Nails, 1},
    {kItemSuperNailgun, "sng", Stat::Nails, 2},
    {kItemGrenadeLauncher, "gl", Stat::Rockets, 1},
    {kItemLightning, "lg", Stat::Cells, 1},
    {kItemRocketLauncher, "rl", Stat::Rockets, 1},
};

// Compares whole masks rather than testing bits, so `item` must be exactly one weapon's mask. A
// mask of 0 or of several items finds no row, and callers must handle the null.
const weapon_row* WeaponRow(int item) {
    for (const weapon_row& row : kWeapons)
        if (row.item == item) return &row;
    return nullptr;
}

const char* WeaponName(int weapon) {
    const weapon_row* row = WeaponRow(weapon);
    return row ? row->name : kNothing;
}

// The item mask of the best weapon held, 0 for none.
int BestWeapon() {
    int best = 0;
    for (const weapon_row& row : kWeapons) {
        if (!(cl.items & row.item)) continue;
        // Later rows overwrite earlier ones. With both launchers of the last two rows held, 10
        // cells and no rockets, the result is the lightning gun; one rocket makes it the rocket
        // launcher.
        if (row.ammo_stat == kNoAmmo || cl.stats[row.ammo_stat] >= row.least_ammo) best = row.item;
    }
    return best;
}

const char* StatText(int stat) {
    return Com_Format("%i", cl.stats[stat]);
}

const char* MacroHealth() {
    return StatText(Stat::Health);
}
// The first armour bit found decides, in the order green, yellow, red. Without armour the text is
// empty, not null, so it can be appended as it is.
const char* MacroArmourType() {
    if (cl.items & kItemGreenArmour) return "ga";
    if (cl.items & kItemYellowArmour) return "ya";
    if (cl.items & kItemRedArmour) return "ra";
    return "";
}
const char* MacroArmour() {
    return StatText(Stat::Armor);
}
const char* MacroShells() {
    return StatText(Stat::Shells);
}
const char* MacroNails() {
    return StatText(Stat::Nails);
}
const char* MacroRockets() {
    return StatText(Stat::Rockets);
}
const char* MacroCells() {
    return StatText(Stat::Cells);
}
const char* MacroWeapon() {
    return WeaponName(cl.stats[Stat::ActiveWeapon]);
}
const char* MacroAmmo() {
    return StatText(Stat::Ammo);
}
const char* MacroBestWeapon() {
    return WeaponName(BestWeapon());
}
// Shows the ammo of the weapon BestWeapon picks, which need not be the one in hand. The answer is
// "0" both when no weapon qualifies and when the axe is best, as the axe has no stat to read.
const char* MacroBestAmmo() {
    const weapon_row* row = WeaponRow(BestWeapon());
    return row && row->ammo_stat != kNoAmmo ? StatText(row->ammo_stat) : "0";
}
const char* MacroPowerups() {
    // The longest result, "quad/pent/ring", takes 14 characters and the terminator, so a further
    // name needs a larger buffer. Being static, the text is overwritten by the next call.
    static char text[16];
    text[0] = 0;
    const struct {
        int bit;
        const char* name;
    } powerups[] = {{kItemQuad, "quad"}, {kItemPent, "pent"}, {kItemRing, "ring"}};
    for (const auto& powerup : powerups) {
        if (!(cl.items & powerup.bit)) continue;
        if (text[0]) Com_StrAppend(text, "/");
        Com_StrAppend(text, powerup.name);
    }
    return text;
}
const char* MacroLocation() {
    return CL_LocationText();
}

bool Connected() {
    return cl_link.state == ca_connected;
}

const Vec3& ViewOrigin() {
    // An entity number outside the table falls back to entity 0, so the reference returned is
    // always to a real element.
    const int entity = cl.viewentity >= 0 && cl.viewentity < MAX_EDICTS ? cl.viewentity : 0;
    return cl_entities[entity].origin;
}

// The nearest location to a point in world units; the earlier one on equal distances.
const char* NearestLocation(const Vec3& point) {
    // The returned name may point into tp.locations, and the next load overwrites it there. Copy
    // it to keep it, as CL_HealthTriggers does.
    if (tp.location_count == 0 || !Connected()) return kNowhere;
    // Scaling the one point saves converting every table entry: (100, -50, 24) becomes (800, -400,
    // 192) and compares directly with the numbers read from the file.
    const Vec3 scaled = point * kLocationScale;
    const location_t* best = nullptr;
    float best_distance = 0;
    for (int i = 0; i < tp.location_count; ++i) {
        const location_t& location = tp.locations[i];
        const Vec3 delta{location.x - scaled.x, location.y - scaled.y, location.z - scaled.z};
        const float distance = Math_Length(delta);
        if (!best || distance < best_distance) {
            best = &location;
            best_distance = distance;
        }
    }
    return best->name;
}

// The line the player looks along: from the eye, 2000 units in the view's pitch and yaw.
// With a local server the trace finds entities too; otherwise only the client's world.
struct look_result {
    // Where the line stopped, or its far end when nothing was traced. `hit` is set only by the
    // local server's trace, so null also means that entities could not be tested.
    Vec3 end;
    const edict* hit = nullptr;
};

look_result TraceLook() {
    Vec3 start = ViewOrigin();
    // The origin is raised by the default view height to start the line at eye level.
    start.z += static_cast<float>(kDefaultViewHeight);
    Vec3 forward;
    Math_AnglesToVectors(Vec3{cl.viewangles[PITCH], cl.viewangles[YAW], 0}, &forward, nullptr, nullptr);
    const Vec3 end = start + forward * kLookDistance;
    look_result result;
    result.end = end;
    if (sv.active) {
        // The player's own box is passed over: the line starts inside it.
        result.hit = SV_TraceLine(start, end, cl.viewentity, &result.end);
    } else if (cl.worldmodel) {
        View_TraceWorld(start, end, &result.end, nullptr);
    }
    return result;
}

// Names an entity only when the server runs in this process. A client of a remote server gets
// "something" whatever it looks at, because its trace covers the world alone.
const char* LookedAtName() {
    if (!Connected()) return kNothing;
    const look_result look = TraceLook();
    if (!look.hit) return kNothing;
    return SV_EntityClassName(look.hit);
}

const char* LookedAtLocation() {
    // Tested before TraceLook to avoid a trace whose result NearestLocation would discard anyway.
    if (tp.location_count == 0 || !Connected()) return kNowhere;
    return NearestLocation(TraceLook().end);
}

// Rounds down, so an event at 100.9 is stored as 100. Both the death and the respawn time use
// this.
double WholeSeconds() {
    return std::floor(host_realclock);
}

const char* DeathLocation() {
    return tp.death_location[0] ? tp.death_location : kNowhere;
}

// The text a %-code stands for, or null when the character is no code.
const char* PercentCode(char code) {
    switch (code) {
        case 'A':
            return MacroArmourType();
        case 'L':
            // Shortly after a death the message names the place of death rather than the current
            // one. As the stored time is rounded down, a death at 100.9 counts until 105.0, about
            // 4.1 seconds. The code 'd' gives the same place without a time limit.
            if (tp.death_location[0] && host_realclock - tp.death_time <= kRecentDeathSeconds)
                return tp.death_location;
            return CL_LocationText();
        case 'l':
            return CL_LocationText();
        case 'P':
        case 'p':
            return MacroPowerups();
        case 'W':
            return StatText(Stat::Ammo);
        case 'a':
            return StatText(Stat::Armor);
        case 'c':
            return StatText(Stat::Cells);
        case 'd':
            return DeathLocation();
        case 'h':
            return StatText(Stat::Health);
        case 'n':
            return StatText(Stat::Nails);
        case 'r':
            return StatText(Stat::Rockets);
        case 's':
            return StatText(Stat::Shells);
        case 'w':
            return MacroWeapon();
        case 'x':
            return LookedAtName();
        case 'y':
            return LookedAtLocation();
        default:
            return nullptr;
    }
}

// The one character a "$" code stands for, or -1.
int DollarCode(char c) {
    // Digits map to consecutive codes: '0' (48) gives 18 and '9' (57) gives 27.
    if (c >= '0' && c <= '9') return c - 30;
    switch (c) {
        case '$':
            return 36;
        case '(':
            return 128;
        case ')':
            return 130;
        case ',':
            return 28;
        case '-':
            return 30;
        case '.':
            return 156;
        case ':':
            return 10;
        case '<':
            return 29;
        case '=':
            return 129;
        case '>':
            return 31;
        case 'B':
            return 137;
        case 'G':
            return 134;
        case 'R':
            return 135;
        case 'W':
            return 132;
        case 'Y':
            return 136;
        case '[':
            return 16;
        case '\\':
            return 13;
        case ']':
            return 17;
        case 'a':
            return 131;
        case 'b':
            return 139;
        case 'c':
            return 140;
        case 'd':
            return 141;
        default:
            return -1;
    }
}

// Plain ASCII ranges do not depend on the locale, and a negative char simply counts as no letter.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The expansion buffer: appending past the limit cuts the text and stops the expansion.
struct expansion {
    char text[kMacroStringSize];
    int length = 0;
    bool full = false;

    void put(char c) {
        // With 1022 characters stored the next one is dropped and `full` set, which leaves index
        // 1022 free for the terminator. A value that does not fit is cut in the middle, not left
        // out.
        if (length >= kMacroStringLimit) {
            full = true;
            return;
        }
        text[length++] = c;
    }
    void append(const char* value) {
        for (; *value && !full; ++value) put(*value);
    }
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Reads one coordinate: blanks before it are skipped, a '-' before the first digit makes it
// negative and a blank or tab ends it. False for anything else.
bool ReadCoordinate(const char*& at, const char* end, int& value) {
    while (at < end && IsBlank(*at)) ++at;
    bool negative = false, digits = false;
    long number = 0;
    for (; at < end; ++at) {
        const char c = *at;
        if (c >= '0' && c <= '9') {
            // Stops taking digits once the number has nine, so the largest result is 999999999 and
            // fits an int. Further digits are read but ignored: 1234567890 becomes 123456789.
            if (number < 100000000) number = number * 10 + (c - '0');
            digits = true;
        } else if (c == '-' && !digits && !negative) {
            negative = true;
        } else if (IsBlank(c)) {
            break;
        } else {
            return false;
        }
    }
    // A coordinate must be followed by a blank. "10 20 30" is therefore malformed, while "10 20 30
    // " is accepted with an empty name.
    if (at >= end || !digits) return false;  // the line ended inside or right after a number
    value = static_cast<int>(negative ? -number : number);
    return true;
}

// One line of a location file into `location`; false when it is malformed.
bool ParseLocationLine(const char* at, const char* end, location_t& location) {
    // `at` moves forward through ReadCoordinate's reference. From "800 -400 192 quad room" come
    // the three numbers and the name "quad room", blanks inside the name included. Nothing is
    // written to `location` until all three numbers are read.
    int coordinates[3];
    for (int& coordinate : coordinates)
        if (!ReadCoordinate(at, end, coordinate)) return false;
    while (at < end && IsBlank(*at)) ++at;
    int length = 0;
    for (; at < end && length < kLocationNameSize - 1; ++at)
        if (*at != '\r') location.name[length++] = *at;
    location.name[length] = 0;
    location.x = static_cast<float>(coordinates[0]);
    location.y = static_cast<float>(coordinates[1]);
    location.z = static_cast<float>(coordinates[2]);
    return true;
}

// Replaces the whole table. `text` must end in a null, since the search for line ends relies on
// it. Lines beyond kMaxLocations are left unread without a message.
void ParseLocations(const char* text) {
    tp.location_count = 0;
    int line_number = 0;
    const char* at = text;
    while (*at && tp.location_count < kMaxLocations) {
        ++line_number;
        const char* end = std::strchr(at, '\n');
        if (!end) end = at + std::strlen(at);
        const char* line_end = end;
        while (line_end > at && line_end[-1] == '\r') --line_end;
        const bool empty = line_end == at;
        // Only a "//" in the first column makes a comment. An indented one, or a line of blanks
        // alone, goes to the parser and is reported as an error.
        const bool comment = line_end - at >= 2 && at[0] == '/' && at[1] == '/';
        if (!empty && !comment) {
            // Parses straight into the next free slot. The count rises only on success, so a bad
            // line leaves the slot for the next good one.
            location_t& location = tp.locations[tp.location_count];
            if (ParseLocationLine(at, line_end, location))
                ++tp.location_count;
            else
                Con_Write("Error in loc file on line #%i\n", line_number);
        }
        // Steps over the newline, or stays on the terminator so that the loop ends after a last
        // line without one.
        at = *end ? end + 1 : end;
    }
}

msg_trigger_t* FindTrigger(const char* name) {
    for (msg_trigger_t* trigger = tp.triggers; trigger; trigger = trigger->next)
        if (Com_StrCompare(trigger->name, name) == 0) return trigger;
    return nullptr;
}

void ListTriggers() {
    if (!tp.triggers) {
        Con_Write("no triggers defined\n");
        return;
    }
    // Each line printed here contains its own trigger's text and would match it. While the flag is
    // set, CL_TextTriggers returns at once.
    tp.listing = true;
    for (const msg_trigger_t* trigger = tp.triggers; trigger; trigger = trigger->next)
        Con_Write("%s : \"%s\"\n", trigger->name, trigger->text);
    tp.listing = false;
}

// Gates the event aliases, so that replaying a demo does not run "f_death" or "f_respawn" for
// deaths in the recording.
bool TriggersAllowed() {
    return cl_triggers.value != 0 && !cl_link.demoplayback;
}

}  // namespace

void CL_TeamplayStartup() {
    // Drops both lists without freeing their nodes, so this belongs before any macro or trigger is
    // added.
    tp = teamplay_state_t{};
    Cmd_AddCommand("msg_trigger", CL_MsgTriggerCmd);
    Cmd_AddCommand("loadloc", CL_LoadLocCmd);
    Cmd_AddCommand("sv2cl_settings", CL_ServerToClientSettingsCmd);
    Cmd_AddCommand("setcrono", CL_SetCronoCmd);
    // Added in reverse so that the list, newest first, reads in this order.
    Cmd_AddMacro("location", MacroLocation);
    Cmd_AddMacro("powerups", MacroPowerups);
    Cmd_AddMacro("bestammo", MacroBestAmmo);
    Cmd_AddMacro("bestweapon", MacroBestWeapon);
    Cmd_AddMacro("ammo", MacroAmmo);
    Cmd_AddMacro("weapon", MacroWeapon);
    Cmd_AddMacro("cells", MacroCells);
    Cmd_AddMacro("rockets", MacroRockets);
    Cmd_AddMacro("nails", MacroNails);
    Cmd_AddMacro("shells", MacroShells);
    Cmd_AddMacro("armor", MacroArmour);
    Cmd_AddMacro("armortype", MacroArmourType);
    Cmd_AddMacro("health", MacroHealth);
}

// The alias is queued in the command buffer, unlike the text triggers, which run theirs
// immediately. An event without an alias is passed over silently.
void CL_RunEventTrigger(const char* name) {
    if (!TriggersAllowed() || !Cmd_AliasExists(name)) return;
    Cbuf_AddText(Com_Format("%s\n", name));
}

void CL_HealthTriggers(int health) {
    // Only crossing the line between 0 and 1 counts. Going 100, -20, -30 runs "f_death" once, and
    // a later 100 runs "f_respawn". The time and place are stored before the alias is queued, so
    // its message can use %L and %d.
    const int previous = tp.previous_health;
    if (health < 1 && previous >= 1) {
        tp.death_time = WholeSeconds();
        if (cl_locfiles.value) Com_StrCopyTo(tp.death_location, CL_LocationText());
        CL_RunEventTrigger("f_death");
    } else if (health >= 1 && previous < 1) {
        tp.respawn_time = WholeSeconds();
        CL_RunEventTrigger("f_respawn");
    }
    tp.previous_health = health;
}

void CL_TextTriggers(const char* text) {
    if (!sv_triggers.value || !cl_triggers.value || tp.listing) return;
    for (const msg_trigger_t* trigger = tp.triggers; trigger; trigger = trigger->next) {
        // An empty text would be found in every line, so such a trigger never fires; setting ""
        // therefore silences a trigger.
        if (!trigger->text[0] || !std::strstr(text, trigger->text)) continue;
        Cmd_RunLine(Com_Format("%s\n", trigger->name), CmdSource::Command);
        return;
    }
}

void CL_ResetTriggers() {
    // Zero reads as dead, so the first positive health of a level counts as a respawn, while a
    // first health of 0 is not taken for a death.
    tp.previous_health = 0;
}

void Cmd_AddMacro(const char* name, const char* (*value)()) {
    if (cmd_registration_closed) Sys_Fatal("Cmd_AddMacro after host_initialized");
    if (Cvar_TextOf(name)[0] != 0) {
        Con_Write("Cmd_AddMacro: %s already defined as a var\n", name);
        return;
    }
    for (const text_macro_t* macro = tp.macros; macro; macro = macro->next) {
        if (Com_StrCompare(macro->name, name) == 0) {
            Con_Write("Cmd_AddMacro: %s already defined\n", name);
            return;
        }
    }
    auto* macro = static_cast<text_macro_t*>(Z_Malloc(sizeof(text_macro_t)));
    // Keeps the pointer, not a copy, so the name must live as long as the macro. String literals
    // do.
    macro->name = name;
    macro->value = value;
    macro->next = tp.macros;
    tp.macros = macro;
}

const char* CL_ParseMacroString(const char* text) {
    if (!cl_parsesay.value) return text;
    // Shared by all calls, so a result must not be passed back in as `text`: the expansion would
    // overwrite characters it has yet to read. With cl_parsesay off the caller gets its own
    // pointer back instead.
    static expansion out;
    out.length = 0;
    out.full = false;
    const char* at = text;
    while (*at && !out.full) {
        // A '%' that ends the text or precedes an unknown character is no code and is copied as it
        // stands by the last line of the loop.
        if (at[0] == '%' && at[1]) {
            if (const char* value = PercentCode(at[1])) {
                out.append(value);
                at += 2;
                continue;
            }
        } else if (at[0] == '$' && at[1]) {
            const int code = DollarCode(at[1]);
            if (code >= 0) {
                out.put(static_cast<char>(code));
                at += 2;
                continue;
            }
            // A macro matches when its whole name begins the text after the '$'; no word end is
            // needed. With health at 75, "$healthy" becomes "75y". When several names fit, the one
            // nearest the head of the list wins.
            const text_macro_t* macro = tp.macros;
            for (; macro; macro = macro->next)
                if (Com_StrCompareN(at + 1, macro->name, Com_StrLen(macro->name)) == 0) break;
            if (macro) {
                out.append(macro->value());
                at += 1 + Com_StrLen(macro->name);
                continue;
            }
            // An unknown name disappears together with its '$', so "$foo bar" leaves " bar".
            // Before other characters, as in "$!", the '$' is kept.
            if (IsLetter(at[1])) {
                ++at;
                while (IsLetter(*at)) ++at;
                continue;
            }
        }
        out.put(*at++);
    }
    out.text[out.length] = 0;
    return out.text;
}

void CL_LoadLocFile(const char* name, bool quiet) {
    if (!name || !name[0] || !cl_loadlocs.value) return;
    // A dot anywhere in the name, even in a folder part, stops the extension from being added.
    const bool has_dot = std::strchr(name, '.') != nullptr;
    char path[kMaxLocPath + 1];
    const int length = std::snprintf(path, sizeof path, "locs/%s%s", name, has_dot ? "" : ".loc");
    // snprintf returns the length the full path would have had, so this also catches a path that
    // was cut to fit the buffer.
    if (length < 0 || length > kMaxLocPath) {
        Con_Write("CL_LoadLocFile: path name > MAX_OSPATH\n");
        return;
    }
    // Temporary memory: the next temporary load takes it back.
    const auto* data = reinterpret_cast<const char*>(Com_LoadToTemp(path));
    // A missing file leaves the earlier locations in place; CL_ResetLocations is what clears them.
    if (!data) {
        if (!quiet) Con_Write("Could not load %s\n", path);
        return;
    }
    ParseLocations(data);
    Con_Write("Loaded %s (%i locations)\n", path, tp.location_count);
}

void CL_ResetLocations() {
    tp.location_count = 0;
}

const char* CL_LocationText() {
    return NearestLocation(ViewOrigin());
}

// The argument count selects the action: none lists all triggers, a name shows one, and a name
// with a text creates or changes one.
void CL_MsgTriggerCmd() {
    const int argc = Cmd_ArgCount();
    if (argc > 3) {
        Con_Write("msg_trigger <alias name> \"string\"\n");
        return;
    }
    if (argc == 1) {
        ListTriggers();
        return;
    }
    const char* name = Cmd_ArgAt(1);
    // Checked before the lookup and the copy, so a longer name is refused rather than cut to one
    // that might match another trigger.
    if (Com_StrLen(name) >= kTriggerNameSize) {
        Con_Write("trigger name too long\n");
        return;
    }
    msg_trigger_t* trigger = FindTrigger(name);
    if (argc == 2) {
        if (trigger)
            Con_Write("%s: \"%s\"\n", trigger->name, trigger->text);
        else
            Con_Write("trigger \"%s\" not found\n", name);
        return;
    }
    const char* text = Cmd_ArgAt(2);
    if (Com_StrLen(text) >= kTriggerTextSize) {
        Con_Write("trigger string too long\n");
        return;
    }
    // A new trigger goes to the head and is tried first by CL_TextTriggers. An existing one only
    // gets its new text and keeps its place in that order.
    if (!trigger) {
        trigger = static_cast<msg_trigger_t*>(Z_Malloc(sizeof(msg_trigger_t)));
        Com_StrCopyTo(trigger->name, name);
        trigger->next = tp.triggers;
        tp.triggers = trigger;
    }
    Com_StrCopyTo(trigger->text, text);
}

void CL_LoadLocCmd() {
    if (Cmd_ArgCount() != 2) {
        Con_Write("loadloc <filename> : load a loc file\n");
        return;
    }
    // CL_LoadLocFile returns without a word while this is 0, so an explicit command switches it
    // on. It stays on afterwards.
    if (!cl_loadlocs.value) Cvar_Set("cl_loadlocs", "1");
    CL_LoadLocFile(Cmd_ArgAt(1), false);
}

// Needs a server running in this process and does nothing otherwise. Clients that have not
// finished spawning are left out.
void CL_ServerToClientSettingsCmd() {
    if (!sv.active || !svs.clients) return;
    for (int i = 0; i < svs.maxclients; ++i) {
        svclient& client = svs.clients[i];
        if (!client.active || !client.spawned) continue;
        for (const cvar_rec* variable = cvar_vars; variable; variable = variable->next) {
            // Besides the variables flagged for the server, a name holding "sv_" anywhere
            // qualifies, not just at its start.
            if (!variable->server && !std::strstr(variable->name, "sv_")) continue;
            // Each setting travels as console text, a line of the form name "value", with an empty
            // value when the variable has no string.
            MSG_PutByte(client.message, Svc::StuffText);
            MSG_PutString(client.message, Com_Format("%s \"%s\"\n", variable->name,
                                                     variable->string ? variable->string : ""));
        }
    }
}

// Only stores the schedule in console variables. A command with blanks must be quoted to count as
// one argument; unquoted, it shifts the words after it or exceeds the count and brings up the
// usage text.
void CL_SetCronoCmd() {
    const int argc = Cmd_ArgCount();
    if (argc != 3 && argc != 4) {
        Con_Write("setcrono <delay> <command> <times>\n");
        Con_Write("times = -1, forever. %d\n", argc);
        return;
    }
    Cvar_Set("cronostep", Cmd_ArgAt(1));
    Cvar_Set("cronocmd", Cmd_ArgAt(2));
    Cvar_Set("crono", argc == 4 ? Cmd_ArgAt(3) : "");
    Cvar_Set("cronotime", "0");
    // Reads the variables back, so the line shows the numbers as they were understood, not as
    // typed.
    Con_Write("cmd:%s,times %f, step %f\n", cronocmd.string, crono.value, cronostep.value);
}
