// The crosshair and sky scripts: reading them, drawing the crosshair, cycling the sky boxes.
#include "ui/crosshair.h"

#include "assets/image.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/files.h"
#include "core/strings.h"
#include "render/render.h"
#include "ui/screen.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

crosshair_state_t crosshair_script;
sky_script_state_t sky_script;

namespace {

constexpr int kBuiltinCrosshairSide = 32;
constexpr int kBuiltinCrosshairAlpha = 214;
// The plus: two 2-pixel bars, 10 pixels long, crossing at the centre.
constexpr int kPlusBarFirst = 11, kPlusBarLast = 20;
// Columns 15 and 16 of 0..31 straddle the middle, and the span 11..20 leaves 11 empty pixels on
// both sides.
constexpr int kPlusStemFirst = 15, kPlusStemLast = 16;
constexpr float kBuiltinCrosshairSize = 32;
constexpr int kScriptTokenSize = 256;
// The order is that of sky_script_entry_t::faces, which Sky_AdvanceScriptCycle copies out
// unchanged, so reordering here changes which side a picture lands on.
constexpr const char* kSkyFaceSuffixes[kSkyFaces] = {"rt", "bk", "lf", "ft", "up", "dn"};

// The whole text of the first script of `names` that opens and is not empty.
bool ReadScript(const char* const* names, int count, std::string& text) {
    for (int i = 0; i < count; ++i)
        if (Com_ReadWhole(names[i], text) && !text.empty()) return true;
    return false;
}

// Whitespace-separated tokens, cut to the token buffer.
class ScriptTokens {
public:
    // Keeps a reference, so the string must outlive the tokens and stay unchanged while they are
    // read.
    explicit ScriptTokens(const std::string& text) : text_(text) {}
    // The next token, or null at the end.
    const char* next() {
        while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
        if (at_ >= text_.size()) return nullptr;
        std::size_t length = 0;
        while (at_ < text_.size() && !IsSpace(text_[at_])) {
            // An over-long token is cut, not split: of 300 characters the first 255 are kept and
            // the rest are skipped with it.
            if (length + 1 < sizeof token_) token_[length++] = text_[at_];
            ++at_;
        }
        token_[length] = '\0';
        // Points into the one shared buffer, so the next call overwrites it; copy a token that
        // must last longer.
        return token_;
    }
    // A missing or non-numeric token gives 0, so callers cannot tell that from a written 0.
    float number() {
        const char* token = next();
        return token ? static_cast<float>(std::atof(token)) : 0;
    }

private:
    static bool IsSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    const std::string& text_;
    std::size_t at_ = 0;
    char token_[kScriptTokenSize];
};

bool Is(const char* token, const char* keyword) {
    return Com_StrCompareNoCase(token, keyword) == 0;
}

// The fields "set" may change, shared by both kinds of block.
struct settable_t {
    float *alpha, *xsize, *ysize, *red, *green, *blue;
};
// An unknown key changes nothing, but its value has already been taken from the tokens by the
// caller.
void SetField(const settable_t& fields, const char* key, float value) {
    if (Is(key, "alpha"))
        *fields.alpha = value;
    else if (Is(key, "xsize"))
        *fields.xsize = value;
    else if (Is(key, "ysize"))
        *fields.ysize = value;
    else if (Is(key, "red"))
        *fields.red = value;
    else if (Is(key, "green"))
        *fields.green = value;
    else if (Is(key, "blue"))
        *fields.blue = value;
}

// Reads every block of a script. `select` gives the entry of a block number (a scratch entry
// for numbers out of range); `keyword` handles the block's keywords other than "set" and "}".
template <typename Entry, typename Select, typename Keyword>
void ParseBlocks(const std::string& text, Select select, Keyword keyword) {
    ScriptTokens tokens(text);
    // Without a number before it, the first block is block 0; afterwards a bare "{" reopens the
    // last number, since closing a block does not reset it.
    int number = 0;
    bool inside = false;
    while (const char* token = tokens.next()) {
        if (!inside) {
            // Only the first character of a number counts: "7" selects 7 and "12" selects 1, while
            // a non-digit gives a number outside 0..9 for `select` to judge.
            if (std::strcmp(token, "{") == 0)
                inside = true;
            else
                number = token[0] - '0';
            continue;
        }
        Entry& entry = select(number);
        if (std::strcmp(token, "}") == 0) {
            inside = false;
        } else if (Is(token, "set")) {
            char key[kScriptTokenSize];
            const char* name = tokens.next();
            if (!name) break;
            // The name sits in the token buffer, which tokens.number() below overwrites, hence the
            // copy.
            Com_StrCopyTo(key, name);
            SetField({&entry.alpha, &entry.xsize, &entry.ysize, &entry.red, &entry.green, &entry.blue}, key,
                     tokens.number());
        } else {
            // Unknown keywords are left to the handler, which passes over them; their arguments
            // then arrive as tokens of the block too.
            keyword(number, entry, token, tokens);
        }
    }
}

void UploadBuiltinCrosshair() {
    static std::uint8_t pixels[kBuiltinCrosshairSide * kBuiltinCrosshairSide * 4];
    for (int y = 0; y < kBuiltinCrosshairSide; ++y) {
        for (int x = 0; x < kBuiltinCrosshairSide; ++x) {
            const bool stem =
                x >= kPlusStemFirst && x <= kPlusStemLast && y >= kPlusBarFirst && y <= kPlusBarLast;
            const bool bar =
                y >= kPlusStemFirst && y <= kPlusStemLast && x >= kPlusBarFirst && x <= kPlusBarLast;
            std::uint8_t* p = pixels + 4 * (y * kBuiltinCrosshairSide + x);
            // White everywhere, so the colour set in Crosshair_Draw tints the plus; only alpha
            // carries the shape.
            p[0] = p[1] = p[2] = 255;
            p[3] = stem || bar ? kBuiltinCrosshairAlpha : 0;
        }
    }
    char identifier[kTextureIdentifierSize] = "crosshair1";
    crosshair_script.builtin_texture =
        GL_LoadTexture(identifier, kBuiltinCrosshairSide, kBuiltinCrosshairSide, pixels, true, true, 4);
}

}  // namespace

void Crosshair_LoadScript() {
    crosshair_script = crosshair_state_t{};
    // Must follow the reset, which would otherwise wipe the texture number stored by the upload.
    UploadBuiltinCrosshair();
    // Block 1 starts with the plus, so a script can resize or tint it without naming a file. Sizes
    // and alpha still start at 0, so a crosshair whose size or alpha the script leaves out stays
    // invisible.
    crosshair_script.defs[1].texture = crosshair_script.builtin_texture;

    char own[sizeof com_gamedir + 32];
    std::snprintf(own, sizeof own, "%s/scripts/crosshair.txt", com_gamedir);
    const char* const names[] = {own, "scripts/crosshair.txt"};
    std::string text;
    if (!ReadScript(names, 2, text)) {
        Con_Write(" &f9000 *Failed to load crosshair script &r\n");
        crosshair_script.loaded = false;
        return;
    }
    Con_Write(" *Loaded crosshair script\n");
    // Blocks numbered outside 0..9 are still read to their "}", but land here and are dropped on
    // return.
    crosshair_def_t ignored;
    ParseBlocks<crosshair_def_t>(
        text,
        [&](int n) -> crosshair_def_t& {
            return n >= 0 && n < kCrosshairCount ? crosshair_script.defs[n] : ignored;
        },
        [](int, crosshair_def_t& def, const char* token, ScriptTokens& tokens) {
            if (!Is(token, "file")) return;
            if (const char* name = tokens.next()) def.texture = GL_TextureFromImageFile(name, false, true);
        });
}

void Crosshair_Draw(int index) {
    if (index < 0 || index >= kCrosshairCount) return;
    crosshair_def_t def{
        crosshair_script.builtin_texture, kBuiltinCrosshairSize, kBuiltinCrosshairSize, 1, 1, 1, 1};
    if (crosshair_script.loaded) def = crosshair_script.defs[index];

    // The cast drops the fraction so the picture starts on a whole pixel: at width 800 and xsize
    // 15, 400 - 7.5 = 392.5 becomes 392.
    const float x0 = static_cast<float>(static_cast<int>((scr.width >> 1) - def.xsize * 0.5f));
    const float y0 = static_cast<float>(static_cast<int>((scr.height >> 1) - def.ysize * 0.5f));
    GlState state;
    glColor4f(def.red, def.green, def.blue, def.alpha);
    state.TexEnv(GL_MODULATE);
    GL_Bind(def.texture);
    Batch_Begin(BatchPrimitive::Quads, BATCH_TEXCOORD);
    Batch_TexCoord(0, 0);
    Batch_Vertex2(x0, y0);
    Batch_TexCoord(1, 0);
    Batch_Vertex2(x0 + def.xsize, y0);
    Batch_TexCoord(1, 1);
    Batch_Vertex2(x0 + def.xsize, y0 + def.ysize);
    Batch_TexCoord(0, 1);
    Batch_Vertex2(x0, y0 + def.ysize);
    Batch_End();
    Batch_Flush();
    glColor4f(1, 1, 1, 1);
}

void Sky_LoadScript() {
    sky_script = sky_script_state_t{};
    // The level-name folder between the last two slashes stays empty.
    char own[sizeof com_gamedir + 32];
    std::snprintf(own, sizeof own, "%s/scripts/%s/skybox.txt", com_gamedir, "");
    const char* const names[] = {own, "scripts/skybox.txt"};
    std::string text;
    if (!ReadScript(names, 2, text)) {
        Con_Write(" &f9000 *Failed to load rskybox script.&r\n");
        return;
    }
    sky_script.loaded = true;
    Con_Write(" *Loaded skybox script\n");
    sky_script_entry_t ignored;
    ParseBlocks<sky_script_entry_t>(
        text,
        [&](int n) -> sky_script_entry_t& {
            return n >= 0 && n < kSkyScriptEntries ? sky_script.entries[n] : ignored;
        },
        [&](int, sky_script_entry_t& entry, const char* token, ScriptTokens& tokens) {
            if (Is(token, "delay")) {
                entry.delay = tokens.number();
                return;
            }
            if (!Is(token, "file")) return;
            const char* name = tokens.next();
            if (!name) return;
            for (int face = 0; face < kSkyFaces; ++face) {
                // A token has at most 255 characters; with "gfx/env/", a two-letter suffix and the
                // terminator that makes 266, within the 272 here.
                char path[kScriptTokenSize + 16];
                std::snprintf(path, sizeof path, "gfx/env/%s%s", name, kSkyFaceSuffixes[face]);
                entry.faces[face] = GL_TextureFromImageFile(path, false, false);
            }
            // The address tells a real entry from the scratch one, so out-of-range blocks do not
            // raise the count.
            if (&entry != &ignored) ++sky_script.count;
            // "file" resets tint and delay, so in a block it has to come before "delay" and the
            // "set" lines for red, green and blue, or their values are lost.
            entry.red = entry.green = entry.blue = 1;
            entry.delay = 0;
            Com_StrCopyTo(entry.name, name);
        });
}

void Sky_ResetScriptCycle() {
    // With both at 0, the first Sky_AdvanceScriptCycle call at a time above 0 makes a change at
    // once.
    sky_script.current = 0;
    sky_script.next_change = 0;
}

bool Sky_AdvanceScriptCycle(double time, int (&faces)[kSkyFaces]) {
    if (!sky_script.loaded) return false;
    if (sky_script.current < 0 || sky_script.current >= kSkyScriptEntries) {
        Con_Write("Debug: bad rskybox number\n");
        sky_script.current = 0;
    }
    if (!(sky_script.next_change < time)) return false;
    int next = sky_script.current + 1;
    // Delay 0 marks the end of the list: with entries 0 and 1 filled, count is 2, so 2 passes the
    // count test, but entry 2 has delay 0 and the cycle returns to 0.
    if (next > sky_script.count || next >= kSkyScriptEntries || sky_script.entries[next].delay == 0) next = 0;
    const sky_script_entry_t& entry = sky_script.entries[next];
    // `faces` is a reference to an array, so sizeof covers all six numbers, not a pointer.
    std::memcpy(faces, entry.faces, sizeof faces);
    sky_script.next_change = static_cast<float>(time + entry.delay);
    sky_script.current = next;
    return true;
}

void Sky_ApplyScriptColor() {
    const int current =
        sky_script.current >= 0 && sky_script.current < kSkyScriptEntries ? sky_script.current : 0;
    const sky_script_entry_t& entry = sky_script.entries[current];
    glColor3f(entry.red, entry.green, entry.blue);
}
