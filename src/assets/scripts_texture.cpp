/*
 * Parses texture scripts into a fixed table, loads the images and models an entry names, and works
 * out its current frame and texture coordinates. Parsing only stores names and numbers;
 * R_RscriptLoadEntry later turns them into texture numbers, model slots and stage links, so it has
 * to run before the frame lookup can return a loaded texture. Animation keeps its state in the
 * entry and follows the world clock, so users of the same entry share one frame. Scrolling and
 * waving keep no state: they are computed afresh from the real clock on each call.
 */
#include "assets/scripts_texture.h"

#include "assets/image.h"
#include "assets/model.h"
#include "assets/script_file.h"
#include "core/console.h"
#include "core/strings.h"

#include <cmath>
#include <cstring>
#include <string>

rscript_t rscripts[kMaxRscripts];
rscript_hooks_t rscript_hooks;

namespace {

constexpr char kRscriptFile[] = "scripts/textures.txt";
// The turbulence of a "turb" entry: its wave runs at a twentieth of the first value.
constexpr double kTurbFrequency = 0.05;
// Phase added per unit of coordinate, so points along a surface wave out of step.
constexpr double kTurbSpread = 0.1;

double WorldClock() {
    return rscript_hooks.world_clock ? rscript_hooks.world_clock() : 0.0;
}
double RealClock() {
    return rscript_hooks.real_clock ? rscript_hooks.real_clock() : 0.0;
}

// The flag keywords: set to 1, no argument.
struct flag_keyword {
    const char* word;
    std::int32_t rscript_t::*flag;
};
// islava and iswater set the same field, liquid, while water has its own.
constexpr flag_keyword kFlagKeywords[] = {
    {"water", &rscript_t::water},    {"nodraw", &rscript_t::nodraw}, {"fullbrights", &rscript_t::fullbrights},
    {"istele", &rscript_t::istele},  {"issky", &rscript_t::issky},   {"islava", &rscript_t::liquid},
    {"iswater", &rscript_t::liquid}, {"fsnow", &rscript_t::fsnow},   {"frain", &rscript_t::frain},
    {"flight", &rscript_t::flight},  {"ftele", &rscript_t::ftele},
};

void ReadSet(scriptfile_cursor& in, rscript_t& entry) {
    // A copy, not a reference: number() replaces the cursor's token, which word() returns. The
    // value is read before the key is tested, so an unknown key still uses up its value.
    const std::string key = in.word();
    const double value = in.number();
    if (ScriptFile_Is(key, "alpha"))
        entry.alpha = static_cast<float>(value);
    else if (ScriptFile_Is(key, "blendfunc"))
        entry.blendfunc = ScriptFile_Truncate(value);
    else if (ScriptFile_Is(key, "texscale"))
        entry.texscale = static_cast<float>(value);
    else if (ScriptFile_Is(key, "envmap"))
        entry.envmap = ScriptFile_Truncate(value);
    else if (ScriptFile_Is(key, "animtime"))
        entry.animtime = static_cast<float>(value);
}

// "anim": a count and that many frame names. Names past the table are read and dropped, so
// that they are not taken for keywords; a block's closing brace always ends the list.
void ReadAnim(scriptfile_cursor& in, rscript_t& entry) {
    const std::int32_t count = ScriptFile_Truncate(in.number());
    entry.useanim = 1;
    int kept = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const char* before = in.rest;
        if (!in.next()) break;
        if (in.token == "}") {
            in.rest = before;  // read again as the end of the block
            break;
        }
        if (kept < kRscriptMaxFrames) Com_StrCopyTo(entry.anim_names[kept++], in.token.c_str());
    }
    // The number of names stored, not the number announced: "anim 5 a b }" gives 2. A later anim
    // line in the block starts again at the first name.
    entry.anim_count = kept;
    if (count > kRscriptMaxFrames)
        Con_Write("Rscript %s: %i animation frames, only the first %i are kept\n", entry.name, count,
                  kRscriptMaxFrames);
}

void ReadKeyword(scriptfile_cursor& in, rscript_t& entry) {
    const std::string& token = in.token;
    for (const flag_keyword& flag : kFlagKeywords) {
        if (ScriptFile_Is(token, flag.word)) {
            entry.*flag.flag = 1;
            return;
        }
    }
    if (ScriptFile_Is(token, "turb")) {
        entry.useturb = 1;
        entry.turb_a = static_cast<float>(in.number());
        entry.turb_b = static_cast<float>(in.number());
    } else if (ScriptFile_Is(token, "turbvert")) {
        entry.useturbvert = 1;
        entry.turbvert_value = static_cast<float>(in.number());
        // Three more values belong to the keyword; they are read and dropped so that they are not
        // taken for keywords.
        for (int i = 0; i < 3; ++i) in.number();
    } else if (ScriptFile_Is(token, "grass")) {
        entry.usegrass = 1;
        Com_StrCopyTo(entry.grassmodel, in.word().c_str());
        entry.grassvalue = static_cast<float>(in.number());
    } else if (ScriptFile_Is(token, "grass2")) {
        entry.usegrass2 = 1;
        Com_StrCopyTo(entry.grass2model, in.word().c_str());
        entry.grass2value = static_cast<float>(in.number());
    } else if (ScriptFile_Is(token, "detail")) {
        entry.usedetail = 1;
        Com_StrCopyTo(entry.detailname, in.word().c_str());
        entry.detailvalue = static_cast<float>(in.number());
    } else if (ScriptFile_Is(token, "smokefire")) {
        entry.usesmokefire = 1;
        entry.smokefire_count = ScriptFile_Truncate(in.number());
        entry.smokefire_value = static_cast<float>(in.number());
    } else if (ScriptFile_Is(token, "scroll")) {
        entry.usescroll = 1;
        entry.scroll_s = static_cast<float>(in.number());
        entry.scroll_t = static_cast<float>(in.number());
    } else if (ScriptFile_Is(token, "stage")) {
        Com_StrCopyTo(entry.stage_name, in.word().c_str());
    } else if (ScriptFile_Is(token, "map")) {
        entry.usemap = 1;
        Com_StrCopyTo(entry.map, in.word().c_str());
    } else if (ScriptFile_Is(token, "anim")) {
        ReadAnim(in, entry);
    } else if (ScriptFile_Is(token, "set")) {
        ReadSet(in, entry);
    }
}

void ParseRscripts(const std::string& text) {
    // The defaults are set at the opening brace, before any keyword, so that a "set" line can
    // replace them. A texscale left at 0 would turn every coordinate into 0.
    const int dropped = ScriptFile_ReadBlocks(
        text, rscripts, [](rscript_t& entry) { entry.alpha = entry.texscale = entry.animtime = 1; },
        [](scriptfile_cursor& in, rscript_t& entry) { ReadKeyword(in, entry); });
    if (dropped > 0)
        Con_Write("%i texture scripts past the table of %i were dropped\n", dropped, kMaxRscripts - 1);
}

// The first entry from 0 on with this name (any case); 0 when none. The empty name is entry 0.
int FindEntry(const char* name) {
    // Unused entries have empty names too, but entry 0 is met first, so an empty stage name gives
    // 0 and ends a chain.
    for (int i = 0; i < kMaxRscripts; ++i)
        if (Com_StrCompareNoCase(rscripts[i].name, name) == 0) return i;
    return 0;
}

void LoadImages(rscript_t& entry) {
    if (!entry.map[0]) Com_StrCopyTo(entry.map, entry.name);
    for (int i = 0; i < entry.anim_count && i < kRscriptMaxFrames; ++i)
        entry.anim_textures[i] = GL_TextureFromImageFile(entry.anim_names[i], false, true);
    entry.texture = GL_TextureFromImageFile(entry.map, false, true);
    if (entry.usegrass) {
        entry.grassslot = entry.grassmodel[0] ? Mod_LoadByName(entry.grassmodel, false) : nullptr;
        // From here on a set usegrass means that grassslot is not null; once the flag is cleared,
        // a later load does not try the model again.
        if (!entry.grassslot) entry.usegrass = 0;
    }
    if (entry.usegrass2) {
        entry.grass2slot = entry.grass2model[0] ? Mod_LoadByName(entry.grass2model, false) : nullptr;
        if (!entry.grass2slot) entry.usegrass2 = 0;
    }
    if (entry.usedetail) {
        entry.detailtexture = GL_TextureFromImageFile(entry.detailname, false, true);
        if (!entry.detailtexture) entry.usedetail = 0;
    }
}

// At clock 2, a coordinate of 0.5 with scroll 0.25, texscale 2 and no wave becomes (0.5 + 0.5) x 2
// = 2.
float ScriptCoordinate(float coordinate, int index, bool t_axis) {
    if (index <= 0 || index >= kMaxRscripts) return coordinate;
    const rscript_t& entry = rscripts[index];
    const double clock = RealClock();
    const double c = coordinate;
    const double scroll = entry.usescroll ? (t_axis ? entry.scroll_t : entry.scroll_s) * clock : 0.0;
    if (entry.useturb && entry.turb_b != 0) {
        // The product of two sines stays within 1, so the wave shifts the coordinate by at most 1
        // / |turb_b| before scaling: 0.125 for a divisor of 8.
        const double a = clock + c * kTurbSpread;
        return static_cast<float>(
            entry.texscale *
            (scroll + c + std::sin(a) * std::sin(entry.turb_a * kTurbFrequency * a) / entry.turb_b));
    }
    return static_cast<float>((scroll + c) * entry.texscale);
}

}  // namespace

void R_LoadRscripts() {
    std::string text;
    if (!ScriptFile_Load(kRscriptFile, text)) {
        Con_Write(" &f9000 *Failed to load Rscript &r\n");
        return;
    }
    Con_Write(" *Loaded Rscript\n");
    ParseRscripts(text);
}

int R_RscriptFind(const char* name) {
    if (!name) return 0;
    const int index = FindEntry(name);
    R_RscriptLoadEntry(index);
    return index;
}

void R_RscriptLoadEntry(int index) {
    if (index <= 0 || index >= kMaxRscripts || !rscripts[index].name[0]) return;

    // Link the chain first, ending it where a stage would lead back into it; then load the
    // stages from the last one back, as each entry loads its next stage before itself.
    int chain[kMaxRscripts];
    // The marks let each entry enter the chain once at most, so chain cannot run past its
    // kMaxRscripts places and the loop ends. For stages A, B, A the link from B becomes 0.
    bool in_chain[kMaxRscripts] = {};
    int length = 0;
    for (int a = index; a != 0 && rscripts[a].name[0];) {
        chain[length++] = a;
        in_chain[a] = true;
        rscript_t& entry = rscripts[a];
        int next = FindEntry(entry.stage_name);
        if (next != 0 && in_chain[next]) {
            Con_Write("Rscript %s: stage %s leads back into its own chain, which ends there\n", entry.name,
                      entry.stage_name);
            next = 0;
        }
        entry.next_stage = next;
        a = next;
    }
    for (int i = length - 1; i >= 0; --i) LoadImages(rscripts[chain[i]]);
}

int R_RscriptFrameTexture(int index) {
    if (index <= 0 || index >= kMaxRscripts) return 0;
    rscript_t& entry = rscripts[index];
    if (entry.anim_count <= 0) return entry.texture;
    const int count = entry.anim_count < kRscriptMaxFrames ? entry.anim_count : kRscriptMaxFrames;

    const double clock = WorldClock();
    // A clock behind the start time has gone back; without the reset the frame would stand still
    // until it caught up.
    if (clock < entry.anim_time) entry.anim_time = 0;
    const double elapsed = clock - entry.anim_time;
    // The start time moves by one period per call, however many periods passed, so frames
    // catch up over the following calls.
    if (entry.animtime > 0 && elapsed > entry.animtime) {
        // With 4 frames, animtime 0.5 and elapsed 1.6, frame 0 becomes trunc(3.2) = 3. The
        // remainder is taken in double, before the cast, so a large quotient cannot overflow the
        // integer.
        double frame = std::fmod(std::trunc(elapsed / entry.animtime + entry.anim_frame), count);
        // An infinite quotient, from a very small animtime, makes fmod return not-a-number, which
        // starts again at frame 0.
        if (!std::isfinite(frame) || frame < 0) frame = 0;
        entry.anim_frame = static_cast<std::int32_t>(frame);
        entry.anim_time += entry.animtime;
    }
    // Also covers the calls that did not advance, so the index below is in range for the current
    // count.
    if (entry.anim_frame < 0 || entry.anim_frame >= count) entry.anim_frame = 0;
    return entry.anim_textures[entry.anim_frame];
}

// Only the scroll speed differs between the two axes; the wave is the same function of either
// coordinate.
float R_RscriptTexS(float s, int index) {
    return ScriptCoordinate(s, index, false);
}

float R_RscriptTexT(float t, int index) {
    return ScriptCoordinate(t, index, true);
}
