/*
 * Turns picture files and WAD lumps into textured records and draws them, with plain rectangles,
 * through the shared vertex batch. Draw_Startup has to run first: it loads the console background,
 * disc and backtile into the shared `draw` state that later drawing reads, and hooks Draw_CachePic
 * and Draw_DiscIcon into other layers. Both picture caches are filled on first request and then
 * searched by name. Draw_Begin2D sets up the pixel coordinates that the drawing functions expect,
 * and the picture and rectangle functions flush their quads before returning.
 */
#include "ui/draw.h"

#include "assets/image.h"
#include "assets/palette.h"
#include "assets/scripts_model.h"
#include "assets/scripts_texture.h"
#include "assets/sprite.h"
#include "assets/texture_manager.h"
#include "assets/wad.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "core/reader.h"
#include "core/strings.h"
#include "os/error.h"
#include "render/render.h"
#include "ui/crosshair.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <vector>

cvar_rec gl_max_size("gl_max_size", "0");
cvar_rec pr_checkextension("pr_checkextension", "1");
cvar_rec gl_particle_limiter("gl_particle_limiter", "5");

draw_textures_t draw_textures;

namespace {

constexpr int kMaxWadPics = 256;
constexpr int kTileSize = 64;
constexpr float kDimAlpha = 0.75f;
constexpr const char* kPlayerPicPath = "gfx/menuplyr.lmp";

struct cachepic_t {
    char name[kCachedPicNameSize];
    picinfo_t pic;
};

struct wadpic_t {
    char name[kWadNameSize + 1];
    picinfo_t pic;
};

// The caches are fixed arrays and entries are not removed, so a picinfo_t pointer handed out stays
// valid while others are added.
struct draw_state_t {
    cachepic_t cache[kMaxCachedPics] = {};
    int cache_count = 0;
    // WAD pictures are kept beside the lumps rather than written over their pixels, since a
    // small picture has fewer pixel bytes than the record needs.
    wadpic_t wad[kMaxWadPics] = {};
    int wad_count = 0;
    picinfo_t conback = {};
    int conback_script = 0;  // texture-script entry "conback", 0 none
    picinfo_t* disc = nullptr;
    picinfo_t* backtile = nullptr;
    std::vector<std::uint8_t> player_pixels;  // the 8-bit pixels of the player picture
    int player_width = 0, player_height = 0;
    int player_texture = 0;
    std::uint8_t player_rgba[kPlayerPicSize * kPlayerPicSize * 4] = {};
};
draw_state_t draw;

// Only queues the quad: the caller binds the texture before and flushes after, while its state is
// still set.
void PutQuad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1) {
    Batch_Begin(BatchPrimitive::Quads, BATCH_TEXCOORD);
    Batch_Rect(x0, y0, x1, y1, s0, t0, s1, t1);
    Batch_End();
}

void PutSolidQuad(float x0, float y0, float x1, float y1) {
    Batch_Begin(BatchPrimitive::Quads, 0);
    Batch_Vertex2(x0, y0);
    Batch_Vertex2(x1, y0);
    Batch_Vertex2(x1, y1);
    Batch_Vertex2(x0, y1);
    Batch_End();
}

// True when the last character is 'p'; nothing before it is looked at, and an empty path gives
// false.
bool EndsInLmp(const char* path) {
    const std::size_t length = std::strlen(path);
    return length > 0 && path[length - 1] == 'p';
}

// The palette colour of index c as floats; the loaded palette when there is one.
void PaletteColour(int c, float out[3]) {
    // Wraps any number into the table: 256 becomes 0 and -1 becomes 255.
    c &= 255;
    for (int i = 0; i < 3; ++i) {
        const int byte = host_palette ? host_palette[3 * c + i] : vid_rgbapalette[c][i];
        out[i] = byte / 255.0f;
    }
}

void DrawPicQuad(int x, int y, const picinfo_t* pic) {
    GL_Bind(pic->texnum);
    PutQuad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + pic->width),
            static_cast<float>(y + pic->height), pic->s0, pic->t0, pic->s1, pic->t1);
    Batch_Flush();
}

// An ".lmp" picture from memory: header and pixels checked against the file's size.
bool ReadLmp(const std::uint8_t* data, int size, const char* path, int& width, int& height,
             const std::uint8_t*& pixels) {
    if (size < static_cast<int>(sizeof(qpic_t))) return false;
    Reader reader(data, static_cast<std::size_t>(size), path);
    width = reader.i32();
    height = reader.i32();
    // Multiplied as long long, since 65536 x 65536 would overflow an int and could slip past the
    // size test. A 64 x 64 picture needs 4096 bytes beyond the 8 of the two sizes.
    if (width < 0 || height < 0 || static_cast<long long>(width) * height > size - 8) return false;
    // Points into `data` without copying, so it lasts only as long as the loaded file does.
    pixels = data + sizeof(qpic_t);
    return true;
}

// The uploaded texture no longer holds palette indices, so they are copied here for
// Draw_PlayerPicTranslated to recolour later.
void KeepPlayerPixels(int width, int height, const std::uint8_t* pixels) {
    draw.player_pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
    draw.player_width = width;
    draw.player_height = height;
}

}  // namespace

picinfo_t* Draw_CachePic(const char* path) {
    if (!path) return nullptr;
    for (int i = 0; i < draw.cache_count; ++i)
        if (std::strcmp(draw.cache[i].name, path) == 0) return &draw.cache[i].pic;

    // A server can name pictures, so a full cache refuses the new one instead of ending the game.
    if (draw.cache_count == kMaxCachedPics) {
        Con_Write("menu_numcachepics == MAX_CACHED_PICS\n");
        return nullptr;
    }
    cachepic_t& entry = draw.cache[draw.cache_count++];
    Com_StrCopyTo(entry.name, path);
    entry.pic = {};

    // The path itself must open even for a picture that is not an .lmp, although those bytes go
    // unused and GL_TextureFromImageFile does the lookup of the image.
    const std::uint8_t* data = Com_LoadToTemp(path);
    if (!data) {
        Con_Write("Draw_CachePic: failed to load '%s'", path);
        return nullptr;
    }
    // The size comes back through a global, so it is taken before another load can change it.
    const int size = com_filesize;

    const bool lmp = EndsInLmp(path);
    int width = 0, height = 0;
    const std::uint8_t* pixels = nullptr;
    if (lmp) {
        if (!ReadLmp(data, size, path, width, height, pixels)) {
            Con_Write("Draw_CachePic: failed to load '%s'", path);
            return nullptr;
        }
        if (std::strcmp(path, kPlayerPicPath) == 0) KeepPlayerPixels(width, height, pixels);
        entry.pic.width = width;
        entry.pic.height = height;
    }

    const bool under_pics = std::strncmp(path, "pics/", 5) == 0;
    int texnum = 0;
    if (lmp) {
        if (under_pics) {
            // Only the existence of an image counts here: it is freed at once, and the texture is
            // still made from the .lmp pixels.
            std::uint8_t* image = SearchIMAGE(path, false);
            const bool found = image != nullptr;
            Image_Free(image);
            if (!found) {
                Con_Write("Cant load the image you request...\n");
                return nullptr;
            }
        }
        char identifier[kTextureIdentifierSize];
        Com_StrCopyTo(identifier, path);
        texnum = GL_LoadTexture(identifier, width, height, pixels, false, true, 1);
    } else {
        // Cleared first, so a size left by an earlier picture is not taken for this one's.
        image_width = image_height = 0;
        texnum = GL_TextureFromImageFile(path, false, false);
        if (!texnum && under_pics) {
            Con_Write("Cant load the image you request...\n");
            return nullptr;
        }
        // The found image's texture and size, so that picture models and HUD pictures draw.
        if (texnum) {
            entry.pic.width = image_width;
            entry.pic.height = image_height;
        }
    }
    if (!texnum) return nullptr;
    entry.pic.texnum = texnum;
    entry.pic.s0 = 0;
    entry.pic.t0 = 0;
    entry.pic.s1 = 1;
    entry.pic.t1 = 1;
    return &entry.pic;
}

picinfo_t* Draw_WadPic(const char* name) {
    for (int i = 0; i < draw.wad_count; ++i)
        if (std::strcmp(draw.wad[i].name, name) == 0) return &draw.wad[i].pic;
    if (draw.wad_count == kMaxWadPics) Sys_Fatal("Draw_WadPic: too many pictures");

    // Needed even when an outside file replaces the pixels: the lump's width and height stay the
    // drawn size, so a replacement of another resolution covers the same area on screen.
    const wad_picture picture = W_GetPicture(name);
    const int width = picture.width, height = picture.height;
    const std::uint8_t* pixels = picture.pixels;

    char path[kCachedPicNameSize];
    int texnum = 0;
    std::snprintf(path, sizeof path, "gfx/wad/%s.tga", name);
    // A .tga or .pcx in gfx/wad wins; without one, gfx/ is tried, and the lump's own pixels come
    // last.
    bool external = Com_FileExists(path);
    if (!external) {
        std::snprintf(path, sizeof path, "gfx/wad/%s.pcx", name);
        external = Com_FileExists(path);
    }
    if (external) {
        std::snprintf(path, sizeof path, "gfx/wad/%s", name);
        texnum = GL_TextureFromImageFile(path, false, false);
    } else {
        std::snprintf(path, sizeof path, "gfx/%s", name);
        texnum = GL_TextureFromImageFile(path, false, false);
        if (!texnum && width > 0 && height > 0) {
            char identifier[kTextureIdentifierSize];
            Com_StrCopyTo(identifier, name);
            texnum = GL_LoadTexture(identifier, width, height, pixels, false, true, 1);
        }
    }

    wadpic_t& entry = draw.wad[draw.wad_count++];
    Com_StrCopyTo(entry.name, name);
    entry.pic = {width, height, texnum, 0, 0, 1, 1};
    return &entry.pic;
}

void Draw_PicAt(int x, int y, const picinfo_t* pic) {
    if (!pic) return;
    DrawPicQuad(x, y, pic);
}

void Draw_PicAlpha(int x, int y, const picinfo_t* pic, float alpha) {
    if (!pic) return;
    GlState state;
    // Modulate multiplies the texture's alpha by the colour's: 0.5 on an opaque texel gives 0.5.
    state.TexEnv(GL_MODULATE);
    glColor4f(1, 1, 1, alpha);
    DrawPicQuad(x, y, pic);
    glColor4f(1, 1, 1, 1);
}

void Draw_PlayerPicTranslated(int x, int y, const picinfo_t* pic, const std::uint8_t* translation) {
    // Nothing is drawn until Draw_CachePic has read the player picture; non-empty pixels also mean
    // both sides are above 0.
    if (!pic || !translation || draw.player_pixels.empty()) return;
    const int width = draw.player_width, height = draw.player_height;
    std::uint8_t* out = draw.player_rgba;
    for (int v = 0; v < kPlayerPicSize; ++v) {
        // Nearest-row scaling to 64: with height 56, v = 63 gives 3528 >> 6 = 55, the last row, so
        // the index stays inside the picture.
        const std::uint8_t* row = &draw.player_pixels[static_cast<std::size_t>((v * height) >> 6) * width];
        for (int u = 0; u < kPlayerPicSize; ++u, out += 4) {
            const int c = row[(u * width) >> 6];
            // Tested before the translation, so the table cannot turn the transparent index into a
            // colour.
            if (c == kTransparentPaletteIndex) {
                out[0] = out[1] = out[2] = out[3] = 0;
            } else {
                std::memcpy(out, vid_rgbapalette[translation[c]], 4);
            }
        }
    }
    GL_Bind(draw.player_texture);
    // Uploaded anew on each call, since one texture number serves every translation.
    glTexImage2D(GL_TEXTURE_2D, 0, 4, kPlayerPicSize, kPlayerPicSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 draw.player_rgba);
    // GL's default minifying filter wants mipmaps; with level 0 alone the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    PutQuad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + pic->width),
            static_cast<float>(y + pic->height), 0, 0, 1, 1);
    Batch_Flush();
}

void Draw_TileRect(int x, int y, int w, int h) {
    if (!draw.backtile) return;
    GL_Bind(draw.backtile->texnum);
    const float tile = kTileSize;
    // Coordinates come from the screen position, so the pattern lines up across neighbouring
    // rectangles: x = 32 and w = 128 run from 0.5 to 2.5.
    PutQuad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
            static_cast<float>(y + h), x / tile, y / tile, (x + w) / tile, (y + h) / tile);
    Batch_Flush();
}

void Draw_FillRect(int x, int y, int w, int h, int colour) {
    float rgb[3];
    PaletteColour(colour, rgb);
    GlState state;
    state.Disable(GL_TEXTURE_2D);
    glColor4f(rgb[0], rgb[1], rgb[2], 1);
    PutSolidQuad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
                 static_cast<float>(y + h));
    // Flushed while the colour is set and texturing is off; the white after it is for the next
    // drawer.
    Batch_Flush();
    glColor4f(1, 1, 1, 1);
}

void Draw_DimScreen() {
    GlState state;
    state.Disable(GL_TEXTURE_2D);
    glColor4f(0, 0, 0, kDimAlpha);
    PutSolidQuad(0, 0, static_cast<float>(scr.width), static_cast<float>(scr.height));
    Batch_Flush();
    glColor4f(1, 1, 1, 1);
}

const char* Draw_VersionText() {
    static char text[64];
    // __TIME__ and __DATE__ are those of compiling this source, so a build that skips it keeps the
    // old text.
    std::snprintf(text, sizeof text, "Brimvale %s", __TIME__ " " __DATE__);
    return text;
}

void Draw_ConsoleBackdrop(int lines) {
    // Negative while the console is partly down: 300 lines on a 600-pixel screen put the top at
    // -300 and the bottom edge at 300.
    const int y = lines - static_cast<int>(scr.height);
    draw.conback.width = static_cast<int>(scr.width);
    draw.conback.height = static_cast<int>(scr.height);
    const float alpha = con_alpha.value;
    if (alpha != 0 && cl_link.state == ca_connected) {
        Draw_PicAlpha(0, y, &draw.conback, alpha);
    } else if (draw.conback_script) {
        // The script drawer finds its first stage in s0.
        picinfo_t scripted = draw.conback;
        scripted.s0 = static_cast<float>(draw.conback_script);
        R_RscriptDrawPic(0, y, &scripted);
    } else {
        Draw_PicAt(0, y, &draw.conback);
    }

    char version[64];
    const char* text = Draw_VersionText();
    int length = 0;
    // The high bit selects characters 128 to 255 of the charset; the copy leaves the shared text
    // alone.
    for (; text[length] && length < static_cast<int>(sizeof version) - 1; ++length)
        version[length] = static_cast<char>(text[length] | 0x80);
    version[length] = 0;
    // 29 characters on an 800-pixel screen start at 800 - 232 - 8 = 560, leaving 8 pixels at the
    // right.
    Draw_TextString(static_cast<int>(scr.width) - 8 * length - 8, lines - 8, version, 0);
}

void Draw_DiscIcon() {
    if (!draw.disc) return;
    // Quads still queued belong in the back buffer, so they go out before the switch; Draw_PicAt
    // flushes the icon before the switch back.
    Batch_Flush();
    glDrawBuffer(GL_FRONT);
    Draw_PicAt(static_cast<int>(scr.width) - 24, 0, draw.disc);
    glDrawBuffer(GL_BACK);
}

void Draw_Begin2D() {
    // Queued vertices must be drawn under the old viewport and matrices.
    Batch_Flush();
    glViewport(scr.area_x, scr.area_y, scr.area_width, scr.area_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is the height and top is 0, which makes y grow downwards.
    glOrtho(0, scr.width, scr.height, 0, -99999, 99999);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // Pictures keep their transparent pixels out through the default blending.
    GL_SetDefaultState();
}

void Draw_Startup() {
    Cvar_RegisterVariable(&gl_max_size);
    Cvar_RegisterVariable(&pr_checkextension);
    Cvar_RegisterVariable(&gl_particle_limiter);
    Con_Write("Loading Scripts\n");
    R_LoadRscripts();
    Mod_LoadMscripts();

    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    Cvar_SetNumber("gl_max_size", static_cast<float>(max_size));

    Cmd_AddCommand("gl_texturemode", GL_SetTextureMode_f);
    Cmd_AddCommand("resetTextures", GL_ResetTextures_f);

    Draw_LoadCharsets();
    Crosshair_LoadScript();
    Sky_LoadScript();

    int texnum = 0;
    {
        const HunkMark mark;
        // The .lmp must exist and be well formed even when a gfx/conback image replaces its
        // pixels.
        const std::uint8_t* data = Com_LoadToTemp("gfx/conback.lmp");
        if (!data) Sys_Fatal("Couldn't load gfx/conback.lmp");
        int width = 0, height = 0;
        const std::uint8_t* pixels = nullptr;
        if (!ReadLmp(data, com_filesize, "gfx/conback.lmp", width, height, pixels))
            Sys_Fatal("Couldn't load gfx/conback.lmp");
        texnum = GL_TextureFromImageFile("gfx/conback", false, false);
        if (!texnum) {
            char identifier[kTextureIdentifierSize] = "conback";
            texnum = GL_LoadTexture(identifier, width, height, pixels, false, false, 1);
        }
    }
    draw.conback = {static_cast<int>(scr.width), static_cast<int>(scr.height), texnum, 0, 0, 1, 1};
    draw.conback_script = R_RscriptFind("conback");

    // Only reserves a number; the pixels arrive in Draw_PlayerPicTranslated.
    draw.player_texture = textures.extension_number++;

    draw.disc = Draw_WadPic("disc");
    draw.backtile = Draw_WadPic("backtile");

    draw_textures.mapshot = GL_TextureFromImageFile("gfx/mapshots/blankpic", false, false);
    draw_textures.mapshot_name = GL_TextureFromImageFile("gfx/mapshots/blankname", false, false);
    draw_textures.shiny = GL_TextureFromImageFile("textures/shiny", false, true);

    sprite_hooks.cache_pic = Draw_CachePic;
    core_hooks.disc_icon = Draw_DiscIcon;
}
