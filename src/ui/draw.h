// 2-D drawing over the 3-D view: the picture cache that turns a path into a drawable picture,
// the pictures of the WAD file, pictures (plain, with alpha, translated), tiled and filled
// rectangles, the dimmed screen, the console background, the disc icon and the switch into
// the 2-D projection. Coordinates are integer screen pixels, origin top-left, y down; the
// screen's size is scr.width x scr.height (src/ui/screen.h). Main thread only.
#pragma once

#include "core/cvar.h"
#include "ui/screen.h"

#include <cstdint>

inline constexpr int kMaxCachedPics = 512;
inline constexpr int kCachedPicNameSize = 256;  // 255 characters and the terminator
inline constexpr int kPlayerPicSize = 64;       // the translated player picture is 64 x 64

extern cvar_rec pr_checkextension;

// 2-D start-up, once, after video start-up: scripts, charsets, console background, the disc
// and backtile pictures and the map-shot textures. Fatal without "gfx/conback.lmp".
void Draw_Startup();
// The picture for a path, loaded and cached on first use. Null when it cannot be loaded (the
// entry is kept, so the failure prints once) or when the cache of 512 entries is full.
// A picture that is not an ".lmp" carries the found image's texture and size.
picinfo_t* Draw_CachePic(const char* path);
// The WAD picture `name`, turned into a picinfo_t in place (fatal when the lump is missing).
// Its texnum may be 0.
picinfo_t* Draw_WadPic(const char* name);
// The picture at its own size with its top-left at (x, y). A null picture draws nothing.
void Draw_PicAt(int x, int y, const picinfo_t* pic);
// The same with colour (1, 1, 1, alpha); the colour is opaque white afterwards.
void Draw_PicAlpha(int x, int y, const picinfo_t* pic, float alpha);
// The player picture ("gfx/menuplyr.lmp", which must have been cached) with its colours
// mapped through `translation` (256 bytes); colour 255 stays transparent.
void Draw_PlayerPicTranslated(int x, int y, const picinfo_t* pic, const std::uint8_t* translation);
// The "backtile" picture repeated every 64 screen pixels over the rectangle.
void Draw_TileRect(int x, int y, int w, int h);
// A rectangle of palette colour `colour` (0..255).
void Draw_FillRect(int x, int y, int w, int h, int colour);
// Black at alpha 0.75 over the whole screen.
void Draw_DimScreen();
// The console background with its bottom edge at `lines` pixels, and the version text.
void Draw_ConsoleBackdrop(int lines);
// The disc icon in the top-right corner, drawn into the front buffer (while files load).
void Draw_DiscIcon();
// The 2-D projection over the drawing area, depth test off, colour opaque white.
void Draw_Begin2D();
// The version text drawn on the console background ("Brimvale <build time and date>").
const char* Draw_VersionText();
