/*
 * Keeps a fixed table of pictures and texts to be drawn over the screen. A position is turned into
 * screen pixels when a slot is filled or moved, by one of two anchor rules, and HUD_DrawSlots
 * later draws from the stored result. Slots from server messages are found again by tag, so a
 * repeated show reuses its slot, while the load functions and the one-frame adders take a free
 * slot. Setting the active flag claims a slot and clearing it releases it; the other fields then
 * keep old values, so a filler must write those that its kind reads.
 */
#include "ui/hud_slots.h"

#include "assets/model.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/files.h"
#include "core/strings.h"
#include "ui/draw.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <cstdio>

hudslot_t hud_slots[kMaxHudSlots];

namespace {

// The picture drawn for the placement of one-frame text: its size is the text's box.
constexpr const char* kTextMeasurePicture = "gfx/menudot1.lmp";
constexpr float kLoadedAlpha = 255.0f;

// The screen size is read at the moment of placement. Slots store the finished pixel position, so
// a later change of screen size does not move those already placed.
int ScreenWidth() {
    return static_cast<int>(scr.width);
}
int ScreenHeight() {
    return static_cast<int>(scr.height);
}

// Tags are compared as stored: cut to the field, so a long tag from a message still finds the
// slot it made.
bool TagMatches(const hudslot_t& slot, const char* tag) {
    char cut[kHudTagSize];
    Com_StrCopyTo(cut, tag);
    return Com_StrCompare(slot.tag, cut) == 0;
}

// Returns the first match in table order. The load functions can put one tag into several slots,
// and then hide, move and change reach just the first of them. One-frame slots carry an empty tag,
// so a lookup with a non-empty tag does not find them.
hudslot_t* FindActive(const char* tag) {
    for (hudslot_t& slot : hud_slots)
        if (slot.active && TagMatches(slot, tag)) return &slot;
    return nullptr;
}

hudslot_t* FindFree() {
    for (hudslot_t& slot : hud_slots)
        if (!slot.active) return &slot;
    return nullptr;
}

// The tag is looked up before a free slot is taken; the other order would leave two slots with the
// same tag. A reused slot also keeps its place in the drawing order. Null means that the tag is
// not in use and the table is full.
hudslot_t* FindForShow(const char* tag) {
    if (hudslot_t* slot = FindActive(tag)) return slot;
    return FindFree();
}

// Fills a free slot with a loaded picture and reports where it went (the command and the
// builtin share this).
void FillLoaded(hudslot_t& slot, const char* path, const char* tag, const picinfo_t& pic, int code, int x,
                int y) {
    int placed_x = 0, placed_y = 0;
    // The picture must be loaded by now, because its width and height decide where the right,
    // bottom and centre anchors put it.
    HUD_PlaceLocal(code, x, y, pic.width, pic.height, ScreenWidth(), ScreenHeight(), placed_x, placed_y);
    Con_Write("pic %s, hudx %d, hudy %d\n", path, placed_x, placed_y);
    slot.active = 1;
    slot.x = placed_x;
    slot.y = placed_y;
    Com_StrCopyTo(slot.picture, path);
    Com_StrCopyTo(slot.tag, tag);
    slot.kind = kHudPicture;
    slot.alpha = kLoadedAlpha;
    slot.one_frame = 0;
}

// The picture cache remembers a failed path as an entry without a texture, so that is a
// refusal too.
const picinfo_t* LoadPicture(const char* path) {
    const picinfo_t* pic = Draw_CachePic(path);
    return pic && pic->texnum != 0 ? pic : nullptr;
}

// Text without a leading number leaves the value at 0, and trailing characters are ignored: "12px"
// gives 12, "abc" gives 0. As an anchor code, 0 is the top left corner.
int ParseInt(const char* text) {
    int value = 0;
    std::sscanf(text, "%d", &value);
    return value;
}

}  // namespace

// Both axes start as the plain x and y, and each case replaces just the axis its anchor changes.
// An unknown code therefore acts as top left. On a 640-wide screen, x = 50 from the right gives
// 590, and a centred x = 8010 gives 8010 - 8000 + 320 = 330. The picture's size plays no part, so
// the point is its top-left corner for every anchor.
void HUD_PlaceServer(int code, int x, int y, int screen_w, int screen_h, int& out_x, int& out_y) {
    const int centre_x = x - kHudServerCentreOffset + screen_w / 2;
    const int centre_y = y - kHudServerCentreOffset + screen_h / 2;
    out_x = x;
    out_y = y;
    switch (code) {
        case kHudTopRight:
            out_x = screen_w - x;
            break;
        case kHudBottomLeft:
            out_y = screen_h - y;
            break;
        case kHudBottomRight:
            out_x = screen_w - x;
            out_y = screen_h - y;
            break;
        case kHudCentre:
            out_x = centre_x;
            out_y = centre_y;
            break;
        case kHudTopCentre:
            out_x = centre_x;
            break;
        case kHudBottomCentre:
            out_x = centre_x;
            out_y = screen_h - y;
            break;
        case kHudLeftCentre:
            out_y = centre_y;
            break;
        case kHudRightCentre:
            out_x = screen_w - x;
            out_y = centre_y;
            break;
        default:
            break;
    }
}

void HUD_PlaceLocal(int code, double x, double y, int w, int h, int screen_w, int screen_h, int& out_x,
                    int& out_y) {
    // Right and bottom subtract the picture's size as well, so x = 0 with a right anchor puts the
    // picture's right edge on the screen's edge: 640 - (0 + 64) = 576.
    const double right = screen_w - (x + w);
    const double bottom = screen_h - (y + h);
    // The halves are integer divisions, so an odd size loses half a pixel. A 64-wide picture at x
    // = 2000 on a 640-wide screen gets 2000 - 32 - 2000 + 320 = 288 and covers 288 to 352, the
    // exact middle.
    const double centre_x = x - w / 2 - kHudLocalCentreOffset + screen_w / 2;
    const double centre_y = y - h / 2 - kHudLocalCentreOffset + screen_h / 2;
    double px = x, py = y;
    switch (code) {
        case kHudTopRight:
            px = right;
            break;
        case kHudBottomLeft:
            py = bottom;
            break;
        case kHudBottomRight:
            px = right;
            py = bottom;
            break;
        case kHudCentre:
            px = centre_x;
            py = centre_y;
            break;
        case kHudTopCentre:
            px = centre_x;
            break;
        case kHudBottomCentre:
            px = centre_x;
            py = bottom;
            break;
        case kHudLeftCentre:
            py = centre_y;
            break;
        case kHudRightCentre:
            px = right;
            py = centre_y;
            break;
        default:
            break;
    }
    out_x = static_cast<int>(px);
    out_y = static_cast<int>(py);
}

void HUD_Show(int code, const char* tag, const char* picture, int x, int y) {
    int placed_x = 0, placed_y = 0;
    HUD_PlaceServer(code, x, y, ScreenWidth(), ScreenHeight(), placed_x, placed_y);
    hudslot_t* slot = FindForShow(tag);
    if (!slot) return;
    slot->active = 1;
    Com_StrCopyTo(slot->tag, tag);
    Com_StrCopyTo(slot->picture, picture);
    slot->x = placed_x;
    slot->y = placed_y;
    slot->kind = kHudPicture;
    // A free slot may have last held a one-frame entry. Without this reset the new picture would
    // vanish after a single draw.
    slot->one_frame = 0;
}

void HUD_ShowExtended(int code, const char* tag, const char* picture, int x, int y, int kind, int count,
                      int step_x, int step_y, int* placed_x, int* placed_y) {
    int px = 0, py = 0;
    HUD_PlaceServer(code, x, y, ScreenWidth(), ScreenHeight(), px, py);
    // The position is answered before the slot search, so the caller gets it even when the table
    // is full. Either pointer may be null.
    if (placed_x) *placed_x = px;
    if (placed_y) *placed_y = py;
    hudslot_t* slot = FindForShow(tag);
    if (!slot) return;
    slot->active = 1;
    Com_StrCopyTo(slot->tag, tag);
    Com_StrCopyTo(slot->picture, picture);
    slot->x = px;
    slot->y = py;
    // The kind is stored as given; a value without a case of its own is drawn once as a plain
    // picture.
    slot->kind = kind;
    slot->count = count;
    slot->step_x = step_x;
    slot->step_y = step_y;
    slot->one_frame = 0;
}

void HUD_Hide(const char* tag) {
    if (hudslot_t* slot = FindActive(tag)) slot->active = 0;
}

// Just the position changes; kind, count and steps stay. A tag that is not in use is ignored.
void HUD_Move(const char* tag, int code, int x, int y) {
    int px = 0, py = 0;
    HUD_PlaceServer(code, x, y, ScreenWidth(), ScreenHeight(), px, py);
    if (hudslot_t* slot = FindActive(tag)) {
        slot->x = px;
        slot->y = py;
    }
}

// The position is not worked out again, so a picture of another size keeps the old top-left
// corner. In a tagged slot of kind kHudText this replaces the text.
void HUD_ChangePicture(const char* tag, const char* picture) {
    if (hudslot_t* slot = FindActive(tag)) Com_StrCopyTo(slot->picture, picture);
}

void HUD_DrawSlots() {
    for (hudslot_t& slot : hud_slots) {
        if (!slot.active) continue;
        // Text is handled before the cache lookup, since the picture field then holds words and
        // not a path.
        if (slot.kind == kHudText) {
            Draw_TextString(slot.x, slot.y, slot.picture, 0);
        } else if (const picinfo_t* pic = Draw_CachePic(slot.picture)) {
            switch (slot.kind) {
                // With x = 10, step_x = 8 and count = 3 the copies land at 10, 18 and 26. A count
                // of zero or less draws nothing, but the slot stays active.
                case kHudRepeated:
                    for (int i = 0; i < slot.count; ++i)
                        Draw_PicAt(slot.x + slot.step_x * i, slot.y + slot.step_y * i, pic);
                    break;
                case kHudAlphaCount:
                    Draw_PicAlpha(slot.x, slot.y, pic, static_cast<float>(slot.count) * 0.01f);
                    break;
                case kHudAlphaField:
                    Draw_PicAlpha(slot.x, slot.y, pic, slot.alpha);
                    break;
                default:
                    Draw_PicAt(slot.x, slot.y, pic);
                    break;
            }
        }
        // Runs even when the picture was not found, so a one-frame slot with a bad path does not
        // stay in the table.
        if (slot.one_frame) slot.active = 0;
    }
}

void HUD_LoadFileCmd() {
    const int argc = Cmd_ArgCount();
    // The count includes the command's own name: 5 is the form without a tag, 6 the form with one.
    if (argc != 5 && argc != 6) {
        Con_Write("usage: loadhud <hudfile> <org> <px> <py> <tag>\n");
        Con_Write("       loadhud <hudfile> <org> <px> <py>\n");
        Con_Write(" Default tag is 'hud'\n");
        return;
    }
    // Takes a free slot without looking for the tag, so loading twice under one tag gives two
    // slots. The slot becomes active in FillLoaded, and the error returns before that leave it
    // free.
    hudslot_t* slot = FindFree();
    if (!slot) return;
    const char* tag = argc == 6 ? Cmd_ArgAt(5) : "hud";
    const int code = ParseInt(Cmd_ArgAt(2));
    const int x = ParseInt(Cmd_ArgAt(3));
    const int y = ParseInt(Cmd_ArgAt(4));
    // Built in a field-sized buffer: the path loaded is the path the slot keeps.
    char path[kHudPictureSize];
    std::snprintf(path, sizeof path, "pics/%s", Cmd_ArgAt(1));
    if (!Com_LoadToTemp(path)) {
        Con_Write("Pic not found\n");
        return;
    }
    const picinfo_t* pic = LoadPicture(path);
    if (!pic) {
        Con_Write("Pic not load\n");
        return;
    }
    FillLoaded(*slot, path, tag, *pic, code, x, y);
}

void HUD_LoadFile(const char* file, const char* tag_text, int code, int x, int y) {
    Con_Write("hello from loadhud\n");
    hudslot_t* slot = FindFree();
    if (!slot) return;
    char path[kHudPictureSize];
    std::snprintf(path, sizeof path, "pics/%s", file);
    char tag[kHudTagSize];
    Com_StrCopyTo(tag, tag_text);
    const picinfo_t* pic = LoadPicture(path);
    if (!pic) {
        // Second and last attempt; the slot is still free if this one fails too.
        pic = LoadPicture(path);
        if (!pic) {
            Con_Write("Pic not load\n");
            return;
        }
        Con_Write("Retry loading sucesfull..\n");
    }
    FillLoaded(*slot, path, tag, *pic, code, x, y);
}

void HUD_UnloadCmd() {
    if (Cmd_ArgCount() != 2) {
        Con_Write("usage: unloadhud <tag>\n");
        return;
    }
    const char* tag = Cmd_ArgAt(1);
    // Goes through the whole table, unlike HUD_Hide, because several loads may share one tag.
    for (hudslot_t& slot : hud_slots)
        if (slot.active && TagMatches(slot, tag)) slot.active = 0;
}

void HUD_ListCmd() {
    for (const hudslot_t& slot : hud_slots)
        if (slot.active) Con_Write("hudfile:'%s', x:'%d' y:'%d'\n", slot.tag, slot.x, slot.y);
}

void HUD_AddTextSlot(float x, float y, float code, float value, const char* text) {
    hudslot_t* slot = FindFree();
    if (!slot) return;
    const picinfo_t* measure = Draw_CachePic(kTextMeasurePicture);
    const int w = measure ? measure->width : 0;
    const int h = measure ? measure->height : 0;
    // The anchor code arrives as a float and is cut to an integer, so 4.0 selects the centre.
    // Without the measuring picture the box is 0 x 0 and the point itself is placed.
    HUD_PlaceLocal(static_cast<int>(code), x, y, w, h, ScreenWidth(), ScreenHeight(), slot->x, slot->y);
    slot->active = 1;
    slot->tag[0] = 0;
    Com_StrCopyTo(slot->picture, text);
    slot->kind = kHudText;
    slot->alpha = value;
    slot->one_frame = 1;
}

void HUD_AddEntitySlot(const clentity_t* entity) {
    if (!entity || !entity->model) return;
    hudslot_t* slot = FindFree();
    if (!slot) return;
    Com_StrCopyTo(slot->picture, entity->model->name);
    // Looks up the stored copy, so the size measured here belongs to the same, possibly cut, path
    // that HUD_DrawSlots will ask for.
    const picinfo_t* pic = Draw_CachePic(slot->picture);
    const int w = pic ? pic->width : 0;
    const int h = pic ? pic->height : 0;
    // An origin of (2000, 10, 5) means top centre: the picture is centred across the screen, 10
    // pixels down.
    HUD_PlaceLocal(static_cast<int>(entity->origin[2]), entity->origin[0], entity->origin[1], w, h,
                   ScreenWidth(), ScreenHeight(), slot->x, slot->y);
    slot->active = 1;
    slot->tag[0] = 0;
    slot->kind = kHudAlphaField;
    slot->alpha = entity->alpha;
    slot->one_frame = 1;
}

void HUD_ClearSlots() {
    for (hudslot_t& slot : hud_slots) slot.active = 0;
}
