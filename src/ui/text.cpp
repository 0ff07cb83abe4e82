/*
 * Draws text as textured quads cut from a 16 x 16 character sheet, and keeps and places the centre
 * print. Draw_LoadCharsets has to run before anything is drawn, since it fills the charset
 * textures that the drawers bind. Callers pass colour and alpha through the current GL colour,
 * which the glyph and string drawers read back. SCR_SetCenterText stores a message and its times;
 * SCR_DrawCenterPrintIfDue then runs the timer down and hands over to SCR_DrawCenterPrint, which
 * walks the lines and lets the style letter after a leading '/' choose each character's place.
 */
#include "ui/text.h"

#include "assets/image.h"
#include "assets/texture_manager.h"
#include "assets/wad.h"
#include "client/client.h"
#include "core/console.h"
#include "core/host_clock.h"
#include "core/strings.h"
#include "render/render.h"
#include "ui/screen.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

cvar_rec scr_centertime("scr_centertime", "2");
cvar_rec scr_printspeed("scr_printspeed", "8");

centerprint_state_t scr_center;
charset_state_t charsets;

namespace {

constexpr int kCell = 8;
constexpr float kCellSize = 1.0f / 16;  // one character cell of the 16 x 16 charset
constexpr int kConcharsSide = 128;
constexpr int kTypewriterAll = 9999;

std::uint8_t concharsrgb[kConcharsSide * kConcharsSide];

// Maps '0' to '9' onto 0 to 1, so '3' gives about 0.33; the clamp turns lower characters into 0
// and higher ones, letters included, into 1.
float CodeDigit(char c) {
    return std::clamp((c - '0') / 9.0f, 0.0f, 1.0f);
}

enum class CharsetHalf { AsWritten, Alternate };

// The shared body of the string drawers: colour codes, cells of `w` x `h` pixels.
void DrawString(int x, int y, const char* text, int length, int w, int h, CharsetHalf half) {
    if (y < -7 || !text) return;
    std::size_t end = std::strlen(text);
    // A length of 0 or less means the whole string, and a longer one than the text is cut to it.
    if (length > 0) end = std::min(end, static_cast<std::size_t>(length));

    float colour[4];
    GlState state;
    glGetFloatv(GL_CURRENT_COLOR, colour);
    state.TexEnv(GL_MODULATE);
    GL_Bind(charsets.main);
    const int start_x = x;
    // On a 320-pixel screen this is 304: a cell may still start at 304, but after it x is 312 and
    // the text wraps.
    const int wrap_at = static_cast<int>(scr.width) - 16;
    bool after_code = false;
    for (std::size_t i = 0; i < end; ++i) {
        char c = text[i];
        // An '&' directly after a colour code is drawn as a character, so "&r&" can show one.
        if (c == '&' && !after_code) {
            const char code = i + 1 < end ? text[i + 1] : 0;
            if (code == 'f') {
                if (i + 7 >= end) break;  // five code characters and one to draw
                colour[0] = CodeDigit(text[i + 2]);
                colour[1] = CodeDigit(text[i + 3]);
                colour[2] = CodeDigit(text[i + 4]);
                // With the loop's own step this resumes at i + 7: two characters after the three
                // digits are passed over unread.
                i += 6;
                after_code = true;
                continue;
            }
            if (code == 'r') {
                if (i + 3 >= end) break;
                // Resets to white, not to the caller's colour; alpha stays the caller's in both
                // codes.
                colour[0] = colour[1] = colour[2] = 1;
                i += 1;
                after_code = true;
                continue;
            }
        }
        after_code = false;
        int glyph = static_cast<unsigned char>(c);
        // Moves the glyph to the lower half of the sheet: 'A' is 65, row 4, and becomes row 12,
        // 193. Glyphs already there stay as they are.
        if (half == CharsetHalf::Alternate) glyph = ((((glyph >> 4) & 7) + 8) << 4) | (glyph & 15);
        // The mask catches the blanks of both halves, 32 and 160; they draw nothing but still
        // advance x.
        if ((glyph & 127) != ' ') {
            Batch_Begin(BatchPrimitive::Quads, BATCH_TEXCOORD | BATCH_COLOUR);
            Batch_Colour(colour[0], colour[1], colour[2], colour[3]);
            Draw_GlyphQuad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                           static_cast<float>(h), glyph);
            Batch_End();
        }
        x += w;
        // Text that would run off the right edge goes on one row lower.
        if (x > wrap_at) {
            x = start_x;
            y += h;
        }
    }
    Batch_Flush();
    // The caller's colour is not restored here, unlike in Draw_Glyph, so it must be set again
    // before each coloured string.
    glColor4f(1, 1, 1, 1);
}

int TruncatedPart(double fraction, double of) {
    return static_cast<int>(fraction * of);
}

// How a centre print's style places its characters.
struct center_layout_t {
    const char* text;  // the whole print, its style prefix included
    bool slash;        // the print begins with '/'
    char style;        // the letter after that '/', or 0
    int scale;         // 2 with the large charset
    float width, height;
};

// Characters of every line that the style's prefix takes.
int StylePrefixLength(char style) {
    // For 'N' these are the slash, the letter and two position digits. An unlisted letter takes
    // nothing, so its slash and letter are drawn as text.
    if (style == 'N') return 4;
    return style == 'A' || style == 'D' || style == 'H' || style == 'O' || style == 'T' || style == 'Y' ? 2
                                                                                                        : 0;
}

// Character `c`, the `j`th of its line, at the style's place; (x, y) is where the plain style
// puts it.
void DrawCenterGlyph(const center_layout_t& l, int j, int x, int y, int c) {
    // `j` still counts the skipped prefix, so style 'A' puts its first visible character, j = 2,
    // at x = 36.
    const float w = l.width, h = l.height;
    switch (l.style) {
        case 'A':
            Draw_Glyph(20 + 8 * j, TruncatedPart(0.4, h) + y, c);
            break;
        case 'D':
            // Draw_GlyphScaled doubles x for a width of 16: j = 2 gives 52, which lands at pixel
            // 104.
            Draw_GlyphScaled(20 + 16 * j, static_cast<int>(0.4 * h + y), c, 8, 16);
            break;
        case 'H':
            Draw_GlyphScaled(20 + 8 * j, static_cast<int>(0.4 * h + y), c, 16, 8);
            break;
        case 'N': {
            // The digits are tenths of the screen: "/N35" on 640 x 480 starts from x = 192 and y =
            // 240. The line's own y is not used.
            const int cx = l.text[2] - '0', cy = l.text[3] - '0';
            Draw_Glyph(static_cast<int>(cx * 0.1 * w + 8 * j), static_cast<int>(cy * 0.1 * h), c);
            break;
        }
        case 'O': {
            // At width 640 a row holds 64 characters, so j = 64 opens the second. The lower bound
            // of 1 keeps the division valid on narrow screens.
            const int n = std::max(static_cast<int>(w) / 8 - 16, 1);
            Draw_GlyphScaled((j % n) * 8 + 4, static_cast<int>(0.4 * h + (j / n) * 12), c, 16, 8);
            break;
        }
        case 'Y':
            // Swapping the coordinates makes the line run down the screen.
            Draw_Glyph(y, x, c);
            break;
        case 'T':
        default:
            // Halving cancels the doubling in Draw_GlyphScaled, at the cost of a pixel for odd
            // coordinates.
            if (!l.slash && l.scale == 2)
                Draw_GlyphScaled(x / 2, y / 2, c, 16, 16);
            else
                Draw_Glyph(x, y, c);
            break;
    }
}

}  // namespace

// The low four bits of `c` pick the column and the next four the row: 65 is column 1, row 4, so s
// = 0.0625 and t = 0.25. The caller binds the texture and opens the batch.
void Draw_GlyphQuad(float x, float y, float w, float h, int c) {
    const float s = (c & 15) * kCellSize;
    const float t = ((c >> 4) & 15) * kCellSize;
    Batch_Rect(x, y, x + w, y + h, s, t, s + kCellSize, t + kCellSize);
}

void Draw_LoadCharsets() {
    Cvar_RegisterVariable(&scr_centertime);
    Cvar_RegisterVariable(&scr_printspeed);
    for (const char* name : {"gfx/wad/conchars", "gfx/wad/charset", "gfx/charset", "gfx/conchar"}) {
        charsets.main = GL_TextureFromImageFile(name, false, false);
        if (charsets.main) break;
    }
    // Loaded before the early return below, so it is tried whichever source the main charset comes
    // from.
    charsets.large = GL_TextureFromImageFile("gfx/newcharset", false, false);
    if (charsets.main) return;

    const lumpinfo_t* lump = W_GetLumpinfo("conchars");
    const std::uint8_t* data = W_GetLumpData("conchars");
    const int size = std::min(lump->size, kConcharsSide * kConcharsSide);
    // A lump shorter than the sheet leaves zeros behind, which the loop below makes transparent.
    std::memset(concharsrgb, 0, sizeof concharsrgb);
    std::memcpy(concharsrgb, data, static_cast<std::size_t>(std::max(size, 0)));
    for (std::uint8_t& pixel : concharsrgb)
        if (pixel == 0) pixel = kTransparentPaletteIndex;
    char identifier[kTextureIdentifierSize] = "charset";
    charsets.main = GL_LoadTexture(identifier, kConcharsSide, kConcharsSide, concharsrgb, false, true, 1);
}

void Draw_Glyph(int x, int y, int c) {
    c &= 255;
    if (c == ' ' || y < -7) return;
    float colour[4];
    GlState state;
    glGetFloatv(GL_CURRENT_COLOR, colour);
    state.TexEnv(GL_MODULATE);
    GL_Bind(charsets.main);
    // The value doubles as the shadow's opacity: 0.5 under a glyph of alpha 0.5 gives 0.25.
    const float shadow = con_3dfont.value;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    Batch_Begin(BatchPrimitive::Quads, BATCH_TEXCOORD | BATCH_COLOUR);
    if (shadow != 0) {
        // A drop shadow under the character, which fades with it.
        Batch_Colour(0, 0, 0, shadow * colour[3]);
        Draw_GlyphQuad(fx, fy, kCell, kCell, c);
        Batch_Colour(colour[0], colour[1], colour[2], colour[3]);
        // The shadow holds the requested position; the glyph itself shifts one pixel up and left.
        Draw_GlyphQuad(fx - 1, fy - 1, kCell, kCell, c);
    } else {
        Batch_Colour(colour[0], colour[1], colour[2], colour[3]);
        Draw_GlyphQuad(fx, fy, kCell, kCell, c);
    }
    Batch_End();
    Batch_Flush();
    glColor4fv(colour);
}

// x and y are in units of the scale, not pixels: x = 50 with width 16 draws at 100. Note that
// height comes before width.
void Draw_GlyphScaled(int x, int y, int c, int height, int width) {
    c &= 255;
    if (c == ' ' || y < -7) return;
    float colour[4];
    Batch_Flush();
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // Without the large charset the main one stands in.
    GL_Bind(charsets.large ? charsets.large : charsets.main);
    const float px = static_cast<float>(x * (width / 8));
    const float py = static_cast<float>(y * (height / 8));
    Batch_Begin(BatchPrimitive::Quads, BATCH_TEXCOORD | BATCH_COLOUR);
    Batch_Colour(colour[0], colour[1], colour[2], colour[3]);
    Draw_GlyphQuad(px, py, static_cast<float>(width), static_cast<float>(height), c);
    Batch_End();
    Batch_Flush();
    glColor4fv(colour);
}

void Draw_TextString(int x, int y, const char* text, int length) {
    DrawString(x, y, text, length, kCell, kCell, CharsetHalf::AsWritten);
}

void Draw_AltTextString(int x, int y, const char* text, int length) {
    DrawString(x, y, text, length, kCell, kCell, CharsetHalf::Alternate);
}

void Draw_TextStringScaled(int x, int y, const char* text, int length, int size) {
    // Integer steps of five: sizes up to 9 give 8-pixel cells, 10 to 14 give 16.
    const int cell = std::max(size / 5, 1) * kCell;
    DrawString(x, y, text, length, cell, cell, CharsetHalf::AsWritten);
}

void SCR_SetCenterText(const char* text) {
    if (!text) text = "";
    Com_StrCopyTo(scr_center.text, text);
    // The start time drives the fade and the typewriter, while time_left alone decides how long
    // the print stays.
    scr_center.start_time = static_cast<float>(cl.time);
    scr_center.time_left = scr_centertime.value;
    if (print_center_to_console.value != 0) Con_Write("%s\n", scr_center.text);
    scr_center.lines = 1;
    // Counts in the stored copy, the text that is actually drawn; an empty print still has one
    // line.
    for (const char* p = scr_center.text; *p; ++p)
        if (*p == '\n') ++scr_center.lines;
}

void SCR_DrawCenterPrint() {
    const char* text = scr_center.text;
    const int a = charsets.large && center_newfont.value != 0 ? 2 : 1;
    const bool blend = centerprint_blend.value != 0 && mod_prydon.value == 0;
    GlState state;
    if (blend) {
        state.TexEnv(GL_MODULATE).Enable(GL_BLEND);
    } else {
        state.Disable(GL_BLEND).TexEnv(GL_REPLACE);
    }

    const bool slash = text[0] == '/';
    const char style = slash ? text[1] : 0;
    const bool intermission = cl.intermission != INTERMISSION_NONE;
    const double elapsed = cl.time - scr_center.start_time;
    int allowed = kTypewriterAll;
    if (intermission || (slash && style == 'T'))
        allowed = std::max(static_cast<int>(elapsed * scr_printspeed.value), 0);

    const int skipped = slash ? StylePrefixLength(style) : 0;  // of every line
    const int max_line = slash && style == 'O' ? kCenterWrappedLineLength : kCenterLineLength;
    const center_layout_t layout{
        text, slash, slash ? style : '\0', a, static_cast<float>(scr.width), static_cast<float>(scr.height)};
    const float h = layout.height;
    int y = scr_center.lines > 4 ? 48 : static_cast<int>(h * 0.35f);
    y = static_cast<int>(y + centeryoffset.value);
    const float fade = centerfade.value;

    bool stop = false;
    const char* line = text;
    while (!stop) {
        int length = 0;
        while (line[length] && line[length] != '\n') ++length;
        const int shown = std::min(length, max_line);
        // Centres on the clipped length, prefix included: 20 characters at scale 1 on 640 pixels
        // start at 240.
        int x = (static_cast<int>(scr.width) - a * shown * 8) / 2;
        for (int j = 0; j < shown && !stop; ++j) {
            float alpha = 1;
            if (!intermission && fade != 0)
                alpha = elapsed < 1 ? static_cast<float>(elapsed) : static_cast<float>(2 - elapsed);
            glColor4f(1, 1, 1, alpha);
            const int c = static_cast<unsigned char>(line[j]);
            if (j >= skipped) DrawCenterGlyph(layout, j, x, y, c);
            x += a * 8;
            // Tested after drawing, so one character more than `allowed` gets through; prefix
            // characters use up the count too.
            if (allowed == 0)
                stop = true;
            else
                --allowed;
        }
        if (stop) break;
        y += a * 8;
        // Steps by the full length, so the part beyond max_line is dropped, not carried to the
        // next row.
        line += length;
        if (!*line) break;
        ++line;  // past the line end
    }
    Batch_Flush();
    glColor4f(1, 1, 1, 1);
}

void SCR_DrawCenterPrintIfDue() {
    // Meant for one call per frame, as each takes off a frame's time, even while another key
    // destination hides the print. During an intermission the print outlasts its timer.
    scr_center.time_left -= static_cast<float>(host_frameseconds);
    if ((scr_center.time_left > 0 || cl.intermission) && key_dest == KeyDest::Game) SCR_DrawCenterPrint();
}
