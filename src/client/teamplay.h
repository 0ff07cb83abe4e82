// Conveniences for team games: message triggers that run an alias when a printed server line
// holds a chosen text or a game event happens (death, respawn, end of map); text macros and
// %-codes expanded in chat; location files that name the places of a map; "sv2cl_settings",
// which pushes the server's settings to every client; and "setcrono", a repeating timed
// command. Single-threaded.
#pragma once

inline constexpr int kTriggerNameSize = 32;  // names of 32 characters or more are refused
inline constexpr int kTriggerTextSize = 64;  // texts of 64 characters or more are refused
inline constexpr int kMaxLocations = 1024;
inline constexpr int kLocationNameSize = 32;  // 31 characters kept
inline constexpr int kMacroStringSize = 1024;
inline constexpr int kMacroStringLimit = 1022;  // characters an expansion keeps; the rest is cut
inline constexpr double kRecentDeathSeconds = 5.0;
inline constexpr int kMaxLocPath = 512;

// A message trigger: runs alias `name` when a printed line contains `text`.
struct msg_trigger_t {
    char name[kTriggerNameSize];
    char text[kTriggerTextSize];
    msg_trigger_t* next;
};

// A text macro: "$name" in chat becomes value().
struct text_macro_t {
    const char* name;
    const char* (*value)();
    text_macro_t* next;
};

// A named place of a map, in 1/8 units as the file stores it.
struct location_t {
    float x, y, z;
    char name[kLocationNameSize];
};

struct teamplay_state_t {
    msg_trigger_t* triggers = nullptr;  // newest first
    text_macro_t* macros = nullptr;     // newest first
    location_t locations[kMaxLocations] = {};
    int location_count = 0;
    int previous_health = 0;
    double death_time = 0, respawn_time = 0;  // whole seconds of real time; 0 none yet
    char death_location[kLocationNameSize] = {};
    bool listing = false;  // triggers stay quiet while "msg_trigger" lists them
};
extern teamplay_state_t tp;

// Registers "msg_trigger", "loadloc", "sv2cl_settings", "setcrono" and the macros (once, at
// the client start-up, after the command system starts).
void CL_TeamplayStartup();

// Runs alias `name` (exact name) when cl_triggers is set, no demo plays and the alias exists.
void CL_RunEventTrigger(const char* name);
// The health stat changed: death and respawn times, the death location, "f_death" and
// "f_respawn".
void CL_HealthTriggers(int health);
// A printed server line: the newest trigger whose text it contains runs its alias at once
// (sv_triggers and cl_triggers both set, no listing in progress).
void CL_TextTriggers(const char* text);
// The per-level reset: the previous health starts at 0.
void CL_ResetTriggers();

// Adds a macro at the head of the list. Start-up only (later is fatal); a name that is already
// a variable or a macro is refused with a console line.
void Cmd_AddMacro(const char* name, const char* (*value)());
// The text with %-codes, $-codes and $macros expanded when cl_parsesay is set (else the text
// itself). The result is a static buffer, valid until the next call; it keeps at most
// kMacroStringLimit characters.
const char* CL_ParseMacroString(const char* text);

// Loads "locs/<name>" (".loc" added when the name has no '.') when cl_loadlocs is set;
// `quiet` leaves out the message for a missing file.
void CL_LoadLocFile(const char* name, bool quiet);
// Forgets the loaded locations.
void CL_ResetLocations();
// The name of the location nearest the view entity, or "somewhere".
const char* CL_LocationText();

// Console commands.
void CL_MsgTriggerCmd();
void CL_LoadLocCmd();
void CL_ServerToClientSettingsCmd();
void CL_SetCronoCmd();
