// The client's records: the connection record that lives for the program (`cl_link`), the
// per-level state (`cl`, zeroed by every server info) and the fixed tables of entities,
// dynamic lights, light styles and entity fragments. Everything that draws or plays the
// client's world reads these; the connection, parser, demos and view write them.
// This is the one client header that the other parts of the program (server, sound, render,
// ui, platform) include: below the tables, it declares what they call of the client, the key
// routing first. The client's own headers hold the rest and include this one.
#pragma once

#include "core/mathlib.h"
#include "core/message.h"
#include "net/protocol.h"
#include "server/server.h"  // usercmd_t, the move command shared with the server

#include <cstdint>

struct modelslot_t;
struct mleaf_t;
struct mnode_t;
struct sfx_t;
struct ksocket;

inline constexpr int MAX_EDICTS = 2048;           // client entities, entity 0 is the world
inline constexpr int MAX_STATIC_ENTITIES = 8192;  // entities placed once by the server
inline constexpr int MAX_TEMP_ENTITIES = 1024;    // beams and other short-lived entities
inline constexpr int MAX_BEAMS = 240;
inline constexpr int MAX_DLIGHTS = 256;
inline constexpr int MAX_LIGHTSTYLES = 255;
inline constexpr int kLightStyleLength = 64;
inline constexpr int MAX_ENTFRAGS = 640;
inline constexpr int MAX_CL_STATS = 255;
inline constexpr int kMaxPrecache = 256;        // model and sound numbers 1..255
inline constexpr int kModelPrecacheRoom = 768;  // room of the model precache array
inline constexpr int kClientMessageSize = 1024;
inline constexpr int kMaxScoreboard = 16;
inline constexpr int kPlayerNameSize = 32;
inline constexpr int kTranslationSize = 64 * 256;  // 64 light levels of 256 colours
inline constexpr int kClientLevelNameSize = 40;
inline constexpr int kMapCommandSize = 255;
inline constexpr int kSpawnParmsSize = 2048;

// Connection state.
enum ClientState : int { ca_dedicated = 0, ca_disconnected = 1, ca_connected = 2 };

// Colour shifts of the view blend.
enum ColourShift : int {
    CSHIFT_CONTENTS = 0,
    CSHIFT_DAMAGE = 1,
    CSHIFT_BONUS = 2,
    CSHIFT_POWERUP = 3,
    NUM_CSHIFTS = 4
};

// Intermission kinds.
enum Intermission : int {
    INTERMISSION_NONE = 0,
    INTERMISSION_SCORES = 1,
    INTERMISSION_FINALE = 2,
    INTERMISSION_CUTSCENE = 3
};

// The state an entity starts from when an update leaves a field out.
struct entity_baseline_t {
    Vec3 origin;
    Vec3 angles;
    std::uint16_t modelindex = 0;
    std::uint16_t frame = 0;
    std::uint16_t effects = 0;
    std::int8_t colormap = 0;
    std::int8_t skin = 0;
    float alpha = 0;  // 0 = opaque; the extended updates carry it
    float scale = 0;  // 0 = unscaled
};

struct entfrag_t;

// One client entity: the world's entities, the static ones and the temporary ones alike.
struct clentity_t {
    int forcelink = 0;  // jump to the newest position instead of interpolating
    entity_baseline_t baseline;
    double msgtime = 0;
    Vec3 msg_origins[2];  // newest first
    Vec3 origin;          // interpolated
    Vec3 msg_angles[2];
    Vec3 angles;
    modelslot_t* model = nullptr;  // null = not drawn
    entfrag_t* efrag = nullptr;    // fragments of this entity in the leaves it touches
    int frame = 0;
    float syncbase = 0;
    const std::uint8_t* colormap = nullptr;  // the standard map or a player's translation
    int effects = 0;
    int skinnum = 0;

    // The renderer's words.
    int visframe = 0;            // visit stamp of the fragment store
    int drawn = 0;               // drawn in this scene pass
    int leaf_contents = 0;       // contents of the leaf holding the origin, per pass
    mnode_t* topnode = nullptr;  // highest node whose plane splits the entity's box
    int dlightframe = 0, dlightbits = 0;

    float alpha = 1.0f;
    float scale = 1.0f;
    float glow_size = 0;
    Vec3 glow_colour;

    // Interpolation of alias drawing.
    float frame_start_time = 0;
    int pose1 = 0, pose2 = 0;
    modelslot_t* pose_model = nullptr;  // the model that pose1 and pose2 belong to
    float translate_start_time = 0;
    Vec3 origin1, origin2;
    float rotate_start_time = 0;
    Vec3 angles1, angles2;
    Vec3 last_shadelight;

    // Effect words of the entity emitters.
    float fx_time = 0;           // particle effect timer
    float trail_strength = 0;    // trail strength, 9.0 for a re-appearing entity
    float effect_state[5] = {};  // zeroed whenever updates stop or the entity jumps
    float next_hit_time = 0;     // client time of the next random hit effect of its model
    int last_step_frame = 0;     // the frame that last made a footstep

    int extra_effects = 0;                         // extra effect flags
    EngineClass engine_class = EngineClass::None;  // picks an extended effect
    Vec3 previous_origin;                          // the origin before this frame's update
    Vec3 trail_start;                              // the one before that: trails run from here to the origin
    Vec3 trail_extra;                              // a point kept for model flag 0x80
};

struct dynlight_t {
    Vec3 origin;
    float radius = 0;  // 0 = dead
    float die = 0;     // client time after which the light is dead
    float decay = 0;   // radius lost per second
    float minlight = 0;
    int key = 0;  // owner, usually an entity number
    Vec3 colour{1, 1, 1};
};

struct lightstylerec_t {
    int length = 0;
    char map[kLightStyleLength] = {};
};

struct entfrag_t {
    clentity_t* entity;
    mleaf_t* leaf;
    entfrag_t* leafnext;    // next fragment in the leaf
    entfrag_t* entitynext;  // next fragment of the entity
};

struct colourshift_t {
    int destcolor[3];
    int percent;  // 0..255
};

struct scoreboard_t {
    char name[kPlayerNameSize];
    int frags;
    int colors;  // top colour in the high nibble, bottom in the low
    std::uint8_t translations[kTranslationSize];
};

// The connection record, kept across levels.
struct client_link_t {
    int state = ca_dedicated;
    char mapstring[kMapCommandSize];   // the map and options of the last "map" command
    char spawnparms[kSpawnParmsSize];  // sent with the "spawn" sign-on reply
    // The start-up demos and the next one to play are the host's demo loop (host_demoloop).
    int demorecording = 0, demoplayback = 0, timedemo = 0;
    int forcetrack = -1;  // CD track forced by a recording, -1 none
    int demofile = -1;    // file slot of the recording or playback, -1 none
    int td_lastframe = 0, td_startframe = 0;
    float td_starttime = 0;
    int signon = Signon::None;  // a Signon stage
    ksocket* netcon = nullptr;
    sizebuf message;  // reliable text and bytes for the server
    int capturedemo = 0;
};

// The per-level state, zeroed whole by CL_ResetLevelState.
struct client_state_t {
    int movemessages;
    usercmd_t cmd;            // the last movement command
    int stats[MAX_CL_STATS];  // indexed by Stat:: numbers (net/protocol.h)
    int items;
    float item_gettime[32];
    float faceanimtime;
    colourshift_t cshifts[NUM_CSHIFTS];
    colourshift_t prev_cshifts[NUM_CSHIFTS];
    Vec3 mviewangles[2];  // newest first
    Vec3 viewangles;
    Vec3 mvelocity[2];
    Vec3 velocity;
    Vec3 punchangle;
    float idealpitch;
    float pitchvel;
    int nodrift;
    float driftmove;
    double laststop;
    float viewheight;
    int paused;
    int onground;
    int inwater;
    int intermission;
    int completed_time;
    double mtime[2];  // time stamps of the last two server frames, newest first
    double time;
    double oldtime;
    double frametime;  // newest message time (or the one before when clamped) minus old time
    float last_received_message;
    modelslot_t* model_precache[kModelPrecacheRoom];
    sfx_t* sound_precache[kMaxPrecache];
    char levelname[kClientLevelNameSize];
    int viewentity;
    int maxclients;
    GameType gametype;
    modelslot_t* worldmodel;
    entfrag_t* free_efrags;
    int num_entities;
    int num_statics;
    float bob2_phase, bob2_amplitude;
    clentity_t viewent;  // the weapon model in front of the view
    int cdtrack, looptrack;
    scoreboard_t* scores;    // maxclients records on the hunk
    int protocol;            // 15, or 16 after the server's confirmation
    int camera_points_kept;  // the camera-point table holds this level's points (chase.h)
};

extern client_link_t cl_link;
extern client_state_t cl;

extern clentity_t cl_entities[MAX_EDICTS];
extern clentity_t cl_static_entities[MAX_STATIC_ENTITIES];
extern clentity_t cl_temp_entities[MAX_TEMP_ENTITIES];
extern dynlight_t cl_dlights[MAX_DLIGHTS];
extern lightstylerec_t cl_lightstyle[MAX_LIGHTSTYLES];
extern entfrag_t cl_entfrags[MAX_ENTFRAGS];

// ---- Keys (the key routing, the key numbers and the bindings; client/keys.h has the rest) ----

// Where keys go.
enum class KeyDest : int { Game = 0, Console = 1, Message = 2, Menu = 3, ConsoleChat = 4, QuickMenu = 5 };
extern KeyDest key_dest;

inline constexpr int kNumKeys = 256;

// Key numbers. Printable characters are their own lower-case character codes.
namespace Key {
enum : int {
    Tab = 9,
    Enter = 13,
    Escape = 27,
    Space = 32,
    Semicolon = 59,
    Backspace = 127,
    UpArrow = 128,
    DownArrow = 129,
    LeftArrow = 130,
    RightArrow = 131,
    Alt = 132,
    Ctrl = 133,
    Shift = 134,
    F1 = 135,  // F2 .. F12 follow
    F12 = 146,
    Ins = 147,
    Del = 148,
    PgDn = 149,
    PgUp = 150,
    Home = 151,
    End = 152,
    NumLock = 153,
    KpSlash = 154,
    KpStar = 155,
    KpMinus = 156,
    KpHome = 157,
    KpUpArrow = 158,
    KpPgUp = 159,
    KpPlus = 160,
    KpLeftArrow = 161,
    Kp5 = 162,
    KpRightArrow = 163,
    KpEnd = 164,
    KpDownArrow = 165,
    KpPgDn = 166,
    KpEnter = 167,
    KpIns = 168,
    KpDel = 169,
    Mouse1 = 200,  // MOUSE2, MOUSE3 follow
    Mouse3 = 202,
    Joy1 = 203,  // JOY2 .. JOY4 follow
    Aux1 = 207,  // AUX2 .. AUX32 follow
    MWheelUp = 239,
    MWheelDown = 240,
    Mouse4 = 244,  // MOUSE5 .. MOUSE10 follow
    Mouse10 = 250,
    PrintScr = 253,
    Pause = 255,
};
}  // namespace Key

// Bindings by key number: an owned copy, or null for a key that was never bound. "unbind"
// leaves an empty text.
extern char* key_bind_table[kNumKeys];
// One key going down or up. Keys outside 0..255 are ignored.
void Key_HandleEvent(int key, bool down);
// Clears every down flag and repeat count (the window lost the focus).
void Key_ResetStates();
// "<KEY NOT FOUND>" for -1, "<UNKNOWN KEYNUM>" for a number without a name.
const char* Key_NumberToName(int key);
// Replaces the key's binding with a copy of the text (nothing for a key outside 0..255).
void Key_Bind(int key, const char* text);
// The key last pressed or released, and the count of events seen. A count set below zero
// swallows the events until it is positive again (the binding menu captures a key so).
int Key_LastPressed();
extern int key_count;
// The chat line (key_dest Message or ConsoleChat); its team flag is con.chat_team.
const char* Key_ChatText();

// ---- The console's edit line, which the console drawing shows ----

inline constexpr int kEditLines = 32;
inline constexpr int kEditLineSize = 256;  // each line holds at most 255 characters
inline constexpr int kEditLineMax = kEditLineSize - 1;
inline constexpr char kPrompt = ']';

struct edit_line_state {
    char lines[kEditLines][kEditLineSize] = {};  // each starts with the prompt
    int edit_line = 0;
    int history_line = 0;
    int cursor = 1;  // 1 is just after the prompt
    bool insert_mode = false;
};
extern edit_line_state key_edit;
// The line being typed, prompt included (for drawing).
const char* Key_EditLineText();

// ---- Movement input, which the mouse and joystick add to ----

// Bits of a button's state.
enum InputState : int { IN_DOWN = 1, IN_IMPULSE_DOWN = 2, IN_IMPULSE_UP = 4 };

struct inputbutton {
    int key1 = 0;  // the key numbers holding it down; 0 none
    int key2 = 0;
    int state = 0;  // InputState bits
};

enum class Button : int {
    KLook,
    MoveUp,
    MoveDown,
    Left,
    Right,
    Forward,
    Back,
    LookUp,
    LookDown,
    MoveLeft,
    MoveRight,
    Speed,
    Strafe,
    Attack,
    Use,
    Jump,
    Button3,
    Button4,
    Button5,
    Button6,
    Button7,
    Button8,
    Count
};
inputbutton& CL_Button(Button which);  // the state record of one button

// ---- The connection ----

// Ends a demo playback or the connection (telling the server), and a running local server.
void CL_DropConnection();
// The attract loop's next demo: queued as "playdemo" in front of the command buffer.
void CL_PlayNextDemo();
// A light for `key`: the one with that key (non-zero keys), else the first dead one, else
// light 0; zeroed, keyed, white.
dynlight_t* CL_NewDlight(int key);
// Starts a sound as the client's own events do (nothing without sound); the arguments are
// those of the sound core's S_PlaySoundAt.
void CL_StartSound(int entity, int channel, sfx_t* sound, const Vec3& origin, float volume,
                   float attenuation);

// ---- Entity effects the renderer's model drawing starts ----

// The per-entity effects (lights, flares, spins, bobbing), `key` the light key. Nothing while
// the game is paused or keys go anywhere but the game.
void CL_EntityEffects(int effects, int extra, EngineClass engine_class, int model_flags, clentity_t* entity,
                      int key);
// A hit-spark sound of a random slot (a quarter of the time none) and a spark spray at the point.
void CL_RandomHitEffect(const Vec3& point);
// The footstep sounds of the model effects (null without sound).
extern sfx_t* cl_sfx_autofoot;
extern sfx_t* cl_sfx_autofot2;

// ---- The view ----

// Fills r_refdef (and the weapon model cl.viewent) for this frame and draws the view; nothing
// while the console covers the whole screen (no level to show).
void View_RenderView();
// Contents shift from the contents at the view.
void View_SetContentsShift(int contents);
// Recomputes the view blend (r_view_blend, render/render.h) from the four shifts.
void View_BlendShifts();
// Once a frame: powerups, fading of damage and bonus, v_gamma; recomputes the blend on a change.
void View_UpdatePalette();
// A point line through the world and every listed brush entity. Returns the fraction (1 without
// a world model); endpos and normal may be null.
float View_TraceAll(const Vec3& start, const Vec3& end, Vec3* endpos, Vec3* normal);
// Pitch drift, stopped by mouse look and keyboard look (the input of client/ and platform/).
void View_StopDrift();

// ---- Temporary entities and client programs ----

// The next temporary entity (zeroed, standard colour map, on the visible list), or null when
// either table is full; the renderer's surface layers take the grass tufts from it.
clentity_t* CL_AllocTempEntity();
// Calls the named "conproc.dat" function when the console program is loaded and has it (the
// screen's per-frame "FrameSounds").
void CL_CallConsoleProgram(const char* name);

// ---- Console variables other parts of the program read ----

struct cvar_rec;
// The client's mode switches that the server, the status bar and the centre print follow.
extern cvar_rec mod_prydon, mod_cityofangels, mod_showlight, mod_handicap, mod_hdigits, mod_kiu;
// The centre print's look, and the effects program's name (the screen loads it).
extern cvar_rec centerprint_blend, center_newfont, cl_fxprog;
// The view's crosshair and the models' fading (the screen and the renderer draw them).
extern cvar_rec crosshair, gl_fademodels;
// The player's name and colours ("_cl_name", "_cl_color"; the setup menu edits them).
extern cvar_rec cl_name, cl_color;

// The mouse and the movement speeds (the input devices read them), the cameras, the clouds
// and the model effects (the renderer).
extern cvar_rec lookspring, lookstrafe, sensitivity, in_mlook, m_pitch, m_yaw, m_forward, m_side,
    cl_forwardspeed, cl_sidespeed, cl_movespeedkey, cl_yawspeed, cl_pitchspeed;
extern cvar_rec chase_back, chase_up, chase_active, firstperson, r_cloudz, r_cloudscale, cl_grenclassic,
    mod_extendedparticle, r_autofluor;
