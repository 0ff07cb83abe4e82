// HUD slots: 256 pictures or texts placed on the screen by a tag. Server messages show, move,
// change and hide them; "loadhud" and the game logic's builtin load picture files; the view
// code adds one-frame text and the renderer one-frame pictures for picture-model entities.
// The screen draws every active slot once a frame. Main thread only.
#pragma once

#include "ui/screen.h"

#include <cstdint>

struct clentity_t;

inline constexpr int kMaxHudSlots = 256;
inline constexpr int kHudTagSize = 32;       // 31 characters and the terminator
inline constexpr int kHudPictureSize = 128;  // 127 characters and the terminator

// What a slot draws.
enum HudKind : std::int32_t {
    kHudPicture = 0,     // the picture once
    kHudRepeated = 1,    // the picture `count` times, each offset by (step_x, step_y)
    kHudText = 2,        // the picture field as text
    kHudAlphaCount = 3,  // the picture with alpha count / 100
    kHudAlphaField = 4,  // the picture with the alpha field
};

// Anchor codes: the screen edge or centre a position is measured from. Any other code is
// kHudTopLeft. A centred coordinate travels with an offset (8000 from the server, 2000 in
// files and from the game logic) so that a place left of or above the centre stays positive.
enum HudAnchor : int {
    kHudTopLeft = 0,
    kHudTopRight = 1,
    kHudBottomLeft = 2,
    kHudBottomRight = 3,
    kHudCentre = 4,
    kHudTopCentre = 5,
    kHudBottomCentre = 6,
    kHudLeftCentre = 7,
    kHudRightCentre = 8,
};
inline constexpr int kHudServerCentreOffset = 8000;
inline constexpr int kHudLocalCentreOffset = 2000;

struct hudslot_t {
    std::int32_t active;  // 0 free
    std::int32_t x, y;    // top-left corner on the screen
    char tag[kHudTagSize];
    char picture[kHudPictureSize];  // the picture path, or the text of a text slot
    std::int32_t kind;              // HudKind
    std::int32_t count;             // repeated: copies; alpha count: alpha in percent
    std::int32_t step_x, step_y;    // repeated: offset between copies
    float alpha;                    // alpha field
    std::int32_t one_frame;         // freed after it is drawn once
};
extern hudslot_t hud_slots[kMaxHudSlots];

// Placement of a position (x, y) by an anchor code on a screen of screen_w x screen_h: the
// server's rule places the point itself; the local rule places a picture of size w x h (0 x 0
// when there is none), so that its own edges meet the anchor.
void HUD_PlaceServer(int code, int x, int y, int screen_w, int screen_h, int& out_x, int& out_y);
// The local rule works on the fractional position and truncates the result.
void HUD_PlaceLocal(int code, double x, double y, int w, int h, int screen_w, int screen_h, int& out_x,
                    int& out_y);

// The server messages (payload already read): show a picture with anchor `code` (code 0 for
// the plain show message); the extended show, which answers the placed position; hide, move
// and change the picture of the first active slot with the tag. Tags and pictures are cut to
// their fields. A show with a tag in use replaces that slot; without a free slot it is ignored.
void HUD_Show(int code, const char* tag, const char* picture, int x, int y);
void HUD_ShowExtended(int code, const char* tag, const char* picture, int x, int y, int kind, int count,
                      int step_x, int step_y, int* placed_x, int* placed_y);
void HUD_Hide(const char* tag);
void HUD_Move(const char* tag, int code, int x, int y);
void HUD_ChangePicture(const char* tag, const char* picture);

// Draws every active slot in table order, then frees the one-frame slots (the screen, once a
// frame, in the 2-D projection).
void HUD_DrawSlots();

// "loadhud <hudfile> <org> <px> <py> [tag]", "unloadhud <tag>", "listhud": registered by the
// quick menu's start-up.
void HUD_LoadFileCmd();
void HUD_UnloadCmd();
void HUD_ListCmd();

// The game logic's "loadhud": pics/<file> into the first free slot under `tag` (cut to the tag
// size), placed by anchor `code` at (x, y); one retry when the picture does not load.
void HUD_LoadFile(const char* file, const char* tag, int code, int x, int y);

// A one-frame picture for an entity whose model is a picture: its model name, placed from its
// origin (x, y; z is the anchor code), drawn with its alpha (the renderer).
void HUD_AddEntitySlot(const clentity_t* entity);
// Frees all 256 slots (the renderer's reset for a new map).
void HUD_ClearSlots();
