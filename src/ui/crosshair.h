// The crosshair and animated-sky scripts, read once at 2-D start-up. "scripts/crosshair.txt"
// gives up to ten crosshairs a picture, size, alpha and colour (without it a built-in plus is
// drawn); "scripts/skybox.txt" lists sky-box picture sets that replace each other after their
// delays and tint the sky. Main thread only.
//
// Both files are whitespace-separated tokens: outside a block "{" opens one and any other token
// selects the number given by its first character; inside, "file <name>", "delay <seconds>"
// (sky), "set <alpha|xsize|ysize|red|green|blue> <number>" and "}" closing it.
#pragma once

inline constexpr int kCrosshairCount = 10;
inline constexpr int kSkyScriptEntries = 100;
inline constexpr int kSkyFaces = 6;
inline constexpr int kSkyScriptNameSize = 64;

struct crosshair_def_t {
    int texture = 0;
    float xsize = 0, ysize = 0, alpha = 0, red = 0, green = 0, blue = 0;
};

struct sky_script_entry_t {
    float xsize = 0, ysize = 0, alpha = 0, red = 0, green = 0, blue = 0, delay = 0;
    char name[kSkyScriptNameSize] = {};
    int faces[kSkyFaces] = {};
};

struct crosshair_state_t {
    crosshair_def_t defs[kCrosshairCount];
    bool loaded = true;       // cleared when no script opened
    int builtin_texture = 0;  // "crosshair1"
};
struct sky_script_state_t {
    sky_script_entry_t entries[kSkyScriptEntries];
    int count = 0;  // entries that named a file
    bool loaded = false;
    int current = 0;
    float next_change = 0;  // client time
};
extern crosshair_state_t crosshair_script;
extern sky_script_state_t sky_script;

// Uploads the built-in crosshair and reads the crosshair script (a GL context must exist).
void Crosshair_LoadScript();
// Draws crosshair `index` (0..9, the value of `crosshair` minus 1) centred on the screen.
void Crosshair_Draw(int index);

// Reads the sky script (a GL context must exist for its pictures).
void Sky_LoadScript();
// Restarts the cycle at entry 0 (a new level).
void Sky_ResetScriptCycle();
// Advances the cycle at client time `time`; when the entry changes, writes its six face textures
// into `faces` (right, back, left, front, up, down) and returns true.
bool Sky_AdvanceScriptCycle(double time, int (&faces)[kSkyFaces]);
// Sets the GL colour to the current entry's tint.
void Sky_ApplyScriptColor();
