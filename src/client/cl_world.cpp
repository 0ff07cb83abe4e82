/*
 * Applies the settings in the first block of a map's entity text. Mod_ParseSkyKeys reads key and
 * value tokens in turn and acts on each pair at once, so a later key overrides an earlier one that
 * sets the same variable. Fog values go through SetFloatText into console variables, and a "wad"
 * list goes to LoadWadList.
 */
#include "client/cl_world.h"

#include "assets/wad.h"
#include "client/cl_main.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/strings.h"
#include "core/token.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kWadScanLimit = 4096;  // the part of a "wad" list that is read

// "fog" values and the others of the world keys go in as "%f" texts.
void SetFloatText(const char* name, double value) {
    if (Cvar_Lookup(name)) Cvar_Set(name, Com_Format("%f", value));
}

// Loads each file of the ';'-separated list from gl_themefolder, by the last part of its path.
void LoadWadList(const char* list) {
    // One byte over the scan limit, so an entry that fills the whole limit still has room for its
    // terminator.
    char entry[kWadScanLimit + 1];
    int length = 0;
    const int limit = Com_StrLen(list) < kWadScanLimit ? Com_StrLen(list) : kWadScanLimit;
    auto is_separator = [](char c) { return c == ';' || c == '/' || c == '\\' || c == ':'; };
    int at = 0;
    while (at < limit && is_separator(list[at])) ++at;
    auto load = [&]() {
        entry[length] = 0;
        length = 0;
        const char* name = entry;
        for (const char* p = entry; *p; ++p)
            if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
        // Empty entries, as between two semicolons or after a trailing slash, are skipped.
        if (!name[0]) return;
        // With gl_themefolder "themes", the entry "C:\maps\a.wad" becomes "themes/a.wad".
        const char* path = Com_Format("%s/%s", Cvar_TextOf("gl_themefolder"), name);
        Con_Write(" *Loading wad data '%s'  \n", path);
        W_LoadTextureWadFile(path, false);  // a map may name WAD files the player does not have
    };
    for (; at < limit; ++at) {
        if (list[at] == ';') {
            load();
            continue;
        }
        entry[length++] = list[at];
    }
    // The last entry usually has no ';' after it to trigger the load.
    if (length) load();
}

}  // namespace

void Mod_ParseSkyKeys(const char* entities) {
    if (!entities) return;
    const char* text = Com_NextToken(entities);
    if (!text || com_token[0] != '{') return;
    for (;;) {
        text = Com_NextToken(text);
        // Only a bare brace ends the block; a quoted "}" is an ordinary key.
        if (!text || (com_token[0] == '}' && !com_token_quoted)) return;
        char key[kTokenSize];
        // The key must be copied, since reading the value overwrites com_token.
        Com_StrCopyTo(key, com_token);
        for (int n = Com_StrLen(key); n > 0 && key[n - 1] == ' '; --n) key[n - 1] = 0;
        text = Com_NextToken(text);
        if (!text) return;
        // Points into com_token, so it is good only until the next token is read.
        const char* value = com_token;

        if (!Com_StrCompare(key, "sky") || !Com_StrCompare(key, "skyname") ||
            !Com_StrCompare(key, "_skybox") || !Com_StrCompare(key, "klsky")) {
            if (cl_hooks.set_sky_box) cl_hooks.set_sky_box(value);
        } else if (!Com_StrCompare(key, "fog")) {
            float density = 0, red = 0, green = 0, blue = 0;
            // Density is read only to step past it. Numbers missing from the text stay 0: "0.05
            // 0.3" sets red to 0.3 and green and blue to 0.
            std::sscanf(value, "%f %f %f %f", &density, &red, &green, &blue);
            SetFloatText("gl_fogred", red);
            SetFloatText("gl_fogblue", blue);
            SetFloatText("gl_foggreen", green);
        } else if (!Com_StrCompare(key, "_fog_color")) {
            float red = 0, green = 0, blue = 0;
            std::sscanf(value, "%f %f %f", &red, &green, &blue);
            // A value of 50 is stored as "0.500000".
            SetFloatText("gl_fogred", red * 0.01);
            SetFloatText("gl_foggreen", green * 0.01);
            SetFloatText("gl_fogblue", blue * 0.01);
        } else if (!Com_StrCompare(key, "_fog_end")) {
            SetFloatText("gl_fogend", std::atof(value));
        } else if (!Com_StrCompare(key, "_fog_start")) {
            SetFloatText("gl_fogstart", std::atof(value));
        } else if (!Com_StrCompare(key, "fog_red")) {
            SetFloatText("gl_fogred", std::atof(value));
        } else if (!Com_StrCompare(key, "fog_green")) {
            SetFloatText("gl_foggreen", std::atof(value));
        } else if (!Com_StrCompare(key, "fog_blue")) {
            SetFloatText("gl_fogblue", std::atof(value));
        } else if (!Com_StrCompare(key, "wad")) {
            char list[kTokenSize];
            // Copied out of com_token so that the list does not depend on that shared buffer while
            // files load.
            Com_StrCopyTo(list, value);
            LoadWadList(list);
        }
        // "fog_density" and every other key are left for the game logic.
    }
}
